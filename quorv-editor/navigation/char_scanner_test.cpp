/*
 * Builds scanners from valid and malformed UTF-8 and checks their characters and zeroed starting
 * state, then checks that a scanner over borrowed characters reads the caller's storage.
 */
#include "quorv-editor/navigation/char_scanner.h"

#include <optional>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

TEST(CharScanner, StartsAtTheFirstChar)
{
    struct Case {
        std::string_view text;
        std::u32string_view chars;
    };
    // The last text ends in a three-byte sequence cut after two bytes, and expects one U+FFFD for
    // each of the two.
    const Case cases[] = {
        {"", U""},
        {"a.b", U"a.b"},
        {"\xC3\xA9\xF0\x9F\x98\x80", U"\u00E9\U0001F600"},
        {"x\xFFy", U"x\uFFFDy"},
        {"k\xE2\x82", U"k\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        std::optional<CharScanner> original = char_scanner_new(c.text);
        // A scanner that owns its chars stays valid once copied and the original is gone.
        CharScanner scanner = *original;
        original.reset();
        EXPECT_EQ(scanner.chars(), c.chars) << c.text;
        EXPECT_EQ(scanner.position, 0u);
        EXPECT_FALSE(scanner.lookahead[0] || scanner.lookahead[1]);
        EXPECT_EQ(scanner.line, 0u);
        EXPECT_EQ(scanner.column, 0u);
    }

    const std::u32string shared = U"a.b[0]";
    CharScanner borrowed = char_scanner_new(CharSource{shared});
    // Equal pointers show that the characters were not copied.
    EXPECT_EQ(borrowed.chars().data(), shared.data());
    EXPECT_EQ(borrowed.chars().size(), shared.size());
    EXPECT_EQ(borrowed.position, 0u);
}

} // namespace
} // namespace quorv::editor
