/*
 * Checks the position conversions against tables of texts, positions and offsets, running the
 * tables once per encoding. The cases centre on what makes the encodings or the clamping differ:
 * line breaks of each kind, a character that takes two UTF-16 units, and positions past a line or
 * past the text. Range tests follow for clamping, order and re-encoding.
 */
#include "quorv-lsp/client/positions.h"

#include <gtest/gtest.h>

namespace quorv::lsp {
namespace {

constexpr PositionEncoding both[] = {PositionEncoding::Utf16, PositionEncoding::Utf32};

std::string name(PositionEncoding encoding)
{
    return encoding == PositionEncoding::Utf16 ? "utf-16" : "utf-32";
}

// One table for both encodings: the columns differ only after a character outside the BMP.
TEST(PositionEncodings, ServerPositionsClampIntoTheirLine)
{
    // The position's column is read in the encoding under test, so one position can have two
    // expected offsets.
    struct Case {
        std::string text;
        LspPosition position;
        std::size_t utf16_offset;
        std::size_t utf32_offset;
    };
    // Three characters but four UTF-16 units: y is at character 2 and at unit 3.
    const std::string emoji = "x\U0001F600y";
    const std::vector<Case> cases = {
        {"ab\r\ncd", {0, 5}, 2, 2}, // past the line's end: before its CR LF
        {"ab\r\ncd", {1, 0}, 4, 4},
        {"ab\r\ncd", {7, 0}, 6, 6}, // past the last line: the end of the text
        {"a\rb", {1, 0}, 2, 2},     // a lone CR breaks the line
        {"a\rb", {0, 9}, 1, 1},
        {emoji, {0, 1}, 1, 1},
        {emoji, {0, 2}, 1, 2}, // utf-16: inside the surrogate pair, so before it
        {emoji, {0, 3}, 2, 3},
        {emoji, {0, 4}, 3, 3},
        {"\U0001F600\n\U0001F600z", {1, 2}, 3, 4},
        {"", {3, 3}, 0, 0},
    };
    for (PositionEncoding encoding : both) {
        for (const Case& c : cases) {
            // Both loops share one assertion, so the trace is what tells which encoding and case
            // failed.
            SCOPED_TRACE(name(encoding) + " " + c.text + " " + std::to_string(c.position.line) +
                         ":" + std::to_string(c.position.character));
            core::Rope rope(c.text);
            std::size_t expected =
                encoding == PositionEncoding::Utf16 ? c.utf16_offset : c.utf32_offset;
            EXPECT_EQ(lsp_position_to_offset(encoding, rope, c.position.line, c.position.character)
                          .value(),
                      expected);
        }
    }
}

TEST(PositionEncodings, OffsetsBecomePositionsOrNothing)
{
    // Here the offset is the same for both encodings and the expected column differs; nullopt
    // stands for a refused offset.
    struct Case {
        std::string text;
        std::size_t offset;
        std::optional<LspPosition> utf16;
        std::optional<LspPosition> utf32;
    };
    const std::string emoji = "x\U0001F600y";
    const std::vector<Case> cases = {
        {"ab\r\ncd", 3, std::nullopt, std::nullopt}, // between CR and LF
        {"ab\r\ncd", 2, LspPosition{0, 2}, LspPosition{0, 2}},
        {"ab\r\ncd", 4, LspPosition{1, 0}, LspPosition{1, 0}},
        {"ab\r\ncd", 6, LspPosition{1, 2}, LspPosition{1, 2}},
        {"ab\r\ncd", 7, std::nullopt, std::nullopt},
        {"a\rb", 2, LspPosition{1, 0}, LspPosition{1, 0}},
        {emoji, 2, LspPosition{0, 3}, LspPosition{0, 2}},
        {"", 0, LspPosition{0, 0}, LspPosition{0, 0}},
    };
    for (PositionEncoding encoding : both) {
        for (const Case& c : cases) {
            SCOPED_TRACE(name(encoding) + " " + c.text + " @" + std::to_string(c.offset));
            // Offset 2 in the emoji text is column 3 in UTF-16 (1 for x, 2 for the emoji) and
            // column 2 in UTF-32.
            auto expected = encoding == PositionEncoding::Utf16 ? c.utf16 : c.utf32;
            EXPECT_EQ(offset_to_lsp_position(core::Rope(c.text), CharIndex(c.offset), encoding),
                      expected);
        }
    }
}

TEST(PositionEncodings, RangesNeverReachOverALineBreak)
{
    core::Rope rope("ab\r\ncd\nef");
    for (PositionEncoding encoding : both) {
        SCOPED_TRACE(name(encoding));
        EXPECT_EQ(lsp_range_to_char_range(rope, {{0, 0}, {0, 99}}, encoding),
                  std::pair(CharIndex(0), CharIndex(2)));
        EXPECT_EQ(lsp_range_to_char_range(rope, {{1, 1}, {1, 99}}, encoding),
                  std::pair(CharIndex(5), CharIndex(6)));
        // Column 4 clamps to 2, which is still after column 1, so the range is refused.
        EXPECT_FALSE(lsp_range_to_char_range(rope, {{0, 4}, {0, 1}}, encoding));
    }
}

TEST(PositionEncodings, RangesMoveBetweenEncodings)
{
    core::Rope rope("x\U0001F600y");
    // UTF-16 column 3 lies after x and the surrogate pair, which is character offset 2 and so
    // UTF-32 column 2.
    EXPECT_EQ(lsp_range_reencode({{0, 1}, {0, 3}}, PositionEncoding::Utf16, rope,
                                 PositionEncoding::Utf32),
              (LspRange{{0, 1}, {0, 2}}));
    // Column 9 is past the three characters of the line, yet it survives, since equal encodings
    // return the range without clamping.
    EXPECT_EQ(lsp_range_reencode({{0, 1}, {0, 9}}, PositionEncoding::Utf32, rope,
                                 PositionEncoding::Utf32),
              (LspRange{{0, 1}, {0, 9}}));
    EXPECT_FALSE(lsp_range_reencode({{0, 3}, {0, 1}}, PositionEncoding::Utf16, rope,
                                    PositionEncoding::Utf32));
}

} // namespace
} // namespace quorv::lsp
