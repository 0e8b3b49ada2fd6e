/*
 * Checks the scanners on short literal texts, comparing returned offsets with positions counted by
 * hand. Number and escape cases are tables scanned from offset 0, so the expected length is also
 * the expected end. The comment, fence, heredoc and literal cases also cover terminators that are
 * absent or rejected.
 */
#include "welk-hl/vm/engine.h"

#include <gtest/gtest.h>

namespace welk::hl::detail {
namespace {

std::uint32_t size(std::string_view text)
{
    return static_cast<std::uint32_t>(text.size());
}

TEST(WelkScanners, NumberEnds)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"0x1F_FF+", "0x1F_FF"},
        {"1.5e-3;", "1.5e-3"},
        {"1.e5 ", "1.e5"},
        {"1.x", "1"},
        {"1e", "1"},
        {"0b101_1", "0b101_1"},
        {"0o17 ", "0o17"},
        {".5e+2)", ".5e+2"},
        {"12_345.6_7", "12_345.6_7"},
        {"7.e", "7"},
    };
    for (const auto& [text, number] : cases)
        EXPECT_EQ(number_end(text, size(text), 0), number.size()) << text;
}

TEST(WelkScanners, EscapeEnds)
{
    // The trailing z shows where the escape must stop. The last row has all flags off, so \x41
    // shrinks to the two bytes \x.
    const struct {
        std::string_view text;
        std::uint8_t flags;
        std::size_t length;
    } cases[] = {
        {"\\x41z", 1, 4},        {"\\xz", 1, 2},        {"\\u00e9z", 2, 6}, {"\\U0001F600z", 4, 10},
        {"\\u{1F_600}z", 8, 10}, {"\\u{}z", 8, 2},      {"\\101z", 16, 4},  {"\\nz", 0, 2},
        {"\\\r\nz", 0, 3},       {"\\\xc3\xa9z", 0, 3}, {"\\", 0, 1},       {"\\x41", 0, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escape_end(c.text, size(c.text), 0, c.flags), c.length) << c.text;
}

TEST(WelkScanners, NestedCommentsCloseAtTheirOwnDepth)
{
    const std::string_view text = "/* a /* b */ c */ d";
    EXPECT_EQ(nested_comment_end(text, size(text), 2, "/*", "*/"), 17U);
    // The single close ends the inner comment, so depth stays at 1 and the scan runs to the end.
    const std::string_view open = "/* a /* b */";
    EXPECT_EQ(nested_comment_end(open, size(open), 2, "/*", "*/"), open.size());
}

TEST(WelkScanners, FindersOfTerminators)
{
    // The line at 5 has three backticks but also an x, so it is passed over for the one at 13.
    const std::string_view fences = "code\n  ``` x\n````\t\nafter";
    const LineRange fence = find_fence_close(fences, 0, size(fences), '`', 3, 3);
    EXPECT_EQ(fence.start, 13U);
    EXPECT_EQ(fence.end, 18U);
    EXPECT_EQ(find_fence_close(fences, 0, size(fences), '`', 5, 3).start, size(fences));

    const std::string_view heredoc = "line\n\tEOF\nEOF\n";
    // Without the tab flag the indented tag at 5 is no match, and the line at 10 is found.
    EXPECT_EQ(find_heredoc_end(heredoc, 0, size(heredoc), "EOF", 0).start, 10U);
    EXPECT_EQ(find_heredoc_end(heredoc, 0, size(heredoc), "EOF", 2).start, 5U);
    const std::string_view prefixed = "EOFX\nEOF;\n";
    const LineRange p = find_heredoc_end(prefixed, 0, size(prefixed), "EOF", 4);
    EXPECT_EQ(p.start, 5U);
    EXPECT_EQ(p.end, 8U);

    const std::string_view text = "abc END ENDx end";
    EXPECT_EQ(find_literal(text, 0, size(text), "end", true, nullptr).position, 4U);
    ClassSet blank;
    blank.add(' ');
    // ENDx at 8 fails on its following x. The folded search below goes on to 13, where the match
    // touches the end of the text.
    const Found followed = find_literal(text, 5, size(text), "END", false, &blank);
    EXPECT_FALSE(followed.found);
    EXPECT_EQ(find_literal(text, 5, size(text), "end", true, &blank).position, 13U);
}

} // namespace
} // namespace welk::hl::detail
