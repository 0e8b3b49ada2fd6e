/*
 * Checks the editor area helpers at their edges: the smallest gutter and its rounding, line
 * endings, the length limit and a line past the end, and blame entries without a commit.
 */
#include "quorv-app/panes/editor_area_helpers.h"

#include "quorv-core/text/rope.h"

#include <gtest/gtest.h>

#include <string>

namespace quorv::app {
namespace {

TEST(EditorAreaHelpers, GutterHoldsAtLeastTwoDigits)
{
    // One digit is widened to two: 2 x 7.5 + 16 = 31.
    EXPECT_EQ(gutter_number_width(7.5F, 0), 31);
    EXPECT_EQ(gutter_number_width(7.5F, 9), gutter_number_width(7.5F, 99));
    EXPECT_EQ(gutter_number_width(7.5F, 100), 39);
    // Halves round away from zero: 3 x 7.5 + 16 = 38.5.
    EXPECT_EQ(gutter_number_width(7.5F, 999), 39);
}

TEST(EditorAreaHelpers, LineCharsStopAtTheEndingAndTheLimit)
{
    const std::string long_line(12'000, 'x');
    const core::DocText text(core::Rope("é1\r\n" + long_line + "\nlast"));
    // The leftover character shows that the call clears the vector before filling it.
    std::vector<char32_t> out{U'z'};
    line_chars_prefix(text, 0, out);
    EXPECT_EQ(out, (std::vector<char32_t>{U'é', U'1'}));
    line_chars_prefix(text, 1, out);
    EXPECT_EQ(out.size(), line_chars_limit);
    line_chars_prefix(text, 2, out);
    EXPECT_EQ(out, (std::vector<char32_t>{U'l', U'a', U's', U't'}));
    line_chars_prefix(text, 3, out);
    EXPECT_TRUE(out.empty());
}

TEST(EditorAreaHelpers, BlameRangeIgnoresUncommittedLines)
{
    // The uncommitted 900 would be the newest time if it counted.
    const BlameTime lines[] = {{50, false}, {-20, false}, {900, true}, {70, false}};
    EXPECT_EQ(blame_time_range(lines), (std::pair<std::int64_t, std::int64_t>(-20, 70)));
    const BlameTime pending[] = {{5, true}, {6, true}};
    EXPECT_EQ(blame_time_range(pending), (std::pair<std::int64_t, std::int64_t>(0, 0)));
}

} // namespace
} // namespace quorv::app
