/*
 * Checks wrapping, cutting and content keys with a measure that counts bytes, which makes the wrap
 * points predictable without a font. The tests call the functions directly and share nothing but
 * that stateless measure. Line counts are asserted before lines are read, so a wrong count ends
 * the test instead of reading past the list.
 */
#include "quorv-app/cards/card_text.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

/// Every byte is 1 px wide, so widths read as byte counts.
const MeasureText k_bytes = [](std::string_view text) {
    return static_cast<float>(text.size());
};

TEST(CardText, ParagraphsWrapAndLoseTheirCarriageReturns)
{
    const CardTextLines lines = wrap_card_text("first line\r\n\r\nsecond part", 100, 10, k_bytes);
    ASSERT_EQ(lines.lines.size(), 3U);
    EXPECT_EQ(lines.lines[0], "first line");
    EXPECT_EQ(lines.lines[1], "") << "a blank paragraph is one empty line";
    EXPECT_EQ(lines.lines[2], "second part");
    EXPECT_FALSE(lines.cut);
}

TEST(CardText, WrappingStopsAtTheLineLimitAndMarksTheCut)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t limit;
        std::size_t lines;
        bool cut;
    };
    // Width 2 fits one two-letter word per line. Six words therefore run past the second line,
    // while "a\nb" ends exactly on it and is not cut.
    const Case cases[] = {
        {"a long paragraph", "aa bb cc dd ee ff", 2, 2, true},
        {"paragraphs past the limit", "a\nb\nc", 2, 2, true},
        {"exactly at the limit", "a\nb", 2, 2, false},
        {"no lines allowed", "a", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CardTextLines lines = wrap_card_text(c.text, 2, c.limit, k_bytes);
        ASSERT_EQ(lines.lines.size(), c.lines);
        EXPECT_EQ(lines.cut, c.cut);
        if (c.cut) {
            EXPECT_TRUE(lines.lines.back().ends_with("\xE2\x80\xA6"));
        }
    }
}

TEST(CardText, OutsideTextIsCappedAndItsControlsShownVisibly)
{
    // A right-to-left override and an escape would reorder or hide the text around them.
    const CardTextLines safe = wrap_card_text("a\xE2\x80\xAE"
                                              "b\x1B[0m",
                                              100, 5, k_bytes);
    ASSERT_EQ(safe.lines.size(), 1U);
    // Only the absence of the raw bytes is checked, not what is shown in their place.
    EXPECT_EQ(safe.lines[0].find("\xE2\x80\xAE"), std::string::npos);
    EXPECT_EQ(safe.lines[0].find('\x1B'), std::string::npos);

    // The cap falls inside a two-byte character: the cut keeps whole characters.
    const std::string text = std::string(card_text_cap - 1, 'x') + "\xC3\xA9" + "tail";
    EXPECT_EQ(card_text_prefix(text).size(), card_text_cap - 1);
    // The width is far above the 4095 bytes kept, so the cut can only come from the byte cap.
    const CardTextLines capped = wrap_card_text(text, 1e6F, 5, k_bytes);
    EXPECT_TRUE(capped.cut);
    ASSERT_EQ(capped.lines.size(), 1U);
    EXPECT_EQ(capped.lines[0], std::string(card_text_cap - 1, 'x') + "\xE2\x80\xA6");
}

TEST(CardText, ContentKeysSeparateFieldsAndContents)
{
    const std::uint64_t ab_c = card_key_add(card_key_add(card_key_start, "ab"), "c");
    // Both keys take in the letters a, b, c in that order; only the place of the first separator
    // differs.
    const std::uint64_t a_bc = card_key_add(card_key_add(card_key_start, "a"), "bc");
    EXPECT_NE(ab_c, a_bc);
    EXPECT_EQ(ab_c, card_key_add(card_key_add(card_key_start, "ab"), "c"));
    EXPECT_NE(card_key_add_number(card_key_start, 1), card_key_add_number(card_key_start, 2));
}

} // namespace
} // namespace quorv::app
