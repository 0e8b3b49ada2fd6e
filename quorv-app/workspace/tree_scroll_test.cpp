/*
 * Checks the scroll offset case by case from a table, with rows 24 px high.
 */
#include "quorv-app/workspace/tree_scroll.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorv::app {
namespace {

TEST(TreeScroll, BringsTheRowAndSomeAncestorsIntoView)
{
    struct Case {
        const char* what;
        float visible;
        float scroll;
        std::uint64_t row;
        std::uint64_t depth;
        bool center;
        float expected;
    };
    // Row 20 spans 480 to 504, so 504 - 240 = 264 brings it in from below and 480 - 120 = 360
    // centres it. Row 10 starts at 240, less three ancestors (72) is 168.
    const Case cases[] = {
        {"in view with its ancestors", 240, 0, 5, 3, false, 0},
        {"below: least movement", 240, 0, 20, 0, false, 264},
        {"above: three ancestors kept", 240, 480, 10, 3, false, 168},
        // 0.4 x 240 / 24 = 4 rows at most, even for a deep row.
        {"margin capped by the height", 240, 480, 10, 9, false, 144},
        {"margin capped at seven rows", 2400, 480, 10, 9, false, 72},
        {"centred", 240, 0, 20, 0, true, 360},
        {"never negative", 240, 100, 1, 5, false, 0},
        {"no margin without room", std::numeric_limits<float>::quiet_NaN(), 48, 1, 3, false, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Exact comparison works because these results are whole numbers that a float holds
        // exactly.
        EXPECT_EQ(tree_scroll_row_into_view(c.visible, c.scroll, c.row, c.depth, c.center),
                  c.expected);
    }
}

} // namespace
} // namespace quorv::app
