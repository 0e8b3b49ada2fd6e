/*
 * Checks display widths, the mapping between columns and chars, and small line helpers against
 * literal expected values. The tests share no state; chars turns a literal into the char vector
 * that the width functions are given, and the slice helpers read UTF-8 strings through
 * RopeSlice::borrowed.
 */
#include "quorv-core/text/width.h"

#include "quorv-core/text/lines.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

std::vector<char32_t> chars(std::u32string_view text)
{
    // Iterators do not convert to char32_t, so the braces pick the range constructor and copy the
    // text.
    return {text.begin(), text.end()};
}

TEST(Width, MeasuresSequences)
{
    struct Case {
        const char* name;
        std::u32string text;
        std::uint64_t width;
    };
    // Width depends on neighbours: VS16 widens U+2764 to 2 columns but leaves a letter or a space
    // at 1, and three emoji joined by ZWJ take 2 in total.
    const std::vector<Case> cases = {
        {"keycap", U"1\uFE0F\u20E3", 2},
        {"bare keycap", U"#\u20E3", 2},
        {"heart with VS16", U"\u2764\uFE0F", 2},
        {"letter with VS16", U"a\uFE0F", 1},
        {"VS16 after a space", U" \uFE0F", 1},
        {"thumbs up with skin tone", U"\U0001F44D\U0001F3FD", 2},
        {"index up with skin tone", U"\u261D\U0001F3FD", 2},
        {"lone skin tone", U"\U0001F3FD", 2},
        {"family", U"\U0001F468\u200D\U0001F469\u200D\U0001F467", 2},
        {"flag", U"\U0001F1E9\U0001F1EA", 2},
        {"tag flag", U"\U0001F3F4\U000E0067\U000E0062\U000E007F", 2},
        {"combining accent", U"e\u0301", 1},
        {"wide ideographs", U"\u4E00\u4E8C", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chars_display_width(chars(c.text), 4), c.width);
    }
    // From column 3 the tab adds 1 to reach 4; from column 4 it adds a whole stop and reaches 8.
    EXPECT_EQ(chars_display_width(chars(U"abc\t"), 4), 4u);
    EXPECT_EQ(chars_display_width(chars(U"abcd\t"), 4), 8u);
    EXPECT_EQ(cluster_display_width("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB", 0, 4), 2u);
}

TEST(Width, MapsColumnsAndChars)
{
    // Two ideographs of 3 bytes and 2 columns each, so columns 2 and 3 both give char 1, and
    // column 9, past the end, gives the char count.
    const std::string wide = "\xE4\xB8\x80\xE4\xBA\x8C";
    const RopeSlice view = RopeSlice::borrowed(wide);
    EXPECT_EQ(slice_char_at_column(view, 0, 4), 0u);
    EXPECT_EQ(slice_char_at_column(view, 1, 4), 0u);
    EXPECT_EQ(slice_char_at_column(view, 2, 4), 1u);
    EXPECT_EQ(slice_char_at_column(view, 3, 4), 1u);
    EXPECT_EQ(slice_char_at_column(view, 9, 4), 2u);
    EXPECT_EQ(slice_display_column(view, 1, 4), 2u);
    // One entry more than there are chars: the last, 5, is the total width.
    EXPECT_EQ(chars_column_offsets(chars(U"a\tb"), 4), (std::vector<std::uint64_t>{0, 1, 4, 5}));

    std::vector<LineColumnSpan> spans;
    line_column_span(DocText(Rope("ab")), LineIndex(0), 2, 4, false, 4, spans);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].start, CharIndex(2));
    EXPECT_EQ(spans[0].end, CharIndex(2));
    EXPECT_TRUE(spans[0].short_line);
}

TEST(Lines, SliceAndStringHelpers)
{
    std::string out;
    // The literal is split because a hex escape would take the c as another digit.
    const std::string text = "ab\xE2\x82\xAC"
                             "c";
    // The euro sign needs 3 bytes after the first 2, so a cap of 4 drops it whole.
    string_push_slice_capped(out, RopeSlice::borrowed(text), 4);
    EXPECT_EQ(out, "ab");
    out.clear();
    string_push_slice_capped(out, RopeSlice::borrowed(text), 5);
    EXPECT_EQ(out, "ab\xE2\x82\xAC");

    EXPECT_TRUE(text_is_blank_line(""));
    EXPECT_TRUE(text_is_blank_line(" \t\n"));
    EXPECT_TRUE(text_is_blank_line("\r\n\r\n"));
    EXPECT_FALSE(text_is_blank_line("\n \n"));
    EXPECT_FALSE(text_is_blank_line("x"));

    std::string escapes;
    push_utf16_escapes(escapes, 0xE9, EscapeCase::Upper);
    // Above 0xFFFF a surrogate pair is needed: 0xF600 remains after subtracting 0x10000, giving
    // D83D and DE00.
    push_utf16_escapes(escapes, 0x1F600, EscapeCase::Upper);
    push_utf16_escapes(escapes, 0xE9, EscapeCase::Lower);
    EXPECT_EQ(escapes, "\\u00E9\\uD83D\\uDE00\\u00e9");

    EXPECT_EQ(slice_leading_blank_count(RopeSlice::borrowed(" \tx ")), 2u);
    EXPECT_TRUE(slice_first_non_blank_char(RopeSlice::borrowed(" \t")));
    EXPECT_TRUE(slice_starts_with(RopeSlice::borrowed("abc"), "ab"));
    EXPECT_FALSE(slice_starts_with(RopeSlice::borrowed("a"), "ab"));
}

} // namespace
} // namespace quorv::core
