/*
 * Checks the pane split in both directions, the find box and the side column against pixel values
 * worked out by hand. The rectangles hold whole numbers, so exact comparison of floats is sound
 * here.
 */
#include "quorv-app/commands/terminal_geometry.h"

#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

std::vector<float> widths(const std::vector<Rect>& rects)
{
    std::vector<float> out;
    for (const Rect& r : rects)
        out.push_back(r.width);
    return out;
}

TEST(TerminalGeometry, SideBySidePanesShareTheRoomByWeight)
{
    const Rect rect{10, 50, 302, 100};
    // 302 minus two gaps leaves 300. Each pane starts 101 after the one before: 10, 111, 212.
    const std::vector<Rect> equal =
        terminal_split_rects(rect, std::vector<float>{1, 1, 1}, 3, false);
    EXPECT_EQ(widths(equal), (std::vector<float>{100, 100, 100}));
    EXPECT_EQ(equal[1].x, 111);
    EXPECT_EQ(equal[2].x, 212);

    // One gap leaves 200, shared 1 to 3 as 50 and 150.
    const Rect two{0, 0, 201, 10};
    EXPECT_EQ(widths(terminal_split_rects(two, std::vector<float>{1, 3}, 2, false)),
              (std::vector<float>{50, 150}));
    // Weights that add up to nothing share equally; no panes at all still give one.
    EXPECT_EQ(widths(terminal_split_rects(two, std::vector<float>{0, 0}, 2, false)),
              (std::vector<float>{100, 100}));
    EXPECT_EQ(widths(terminal_split_rects(two, {}, 0, false)), (std::vector<float>{201}));
}

TEST(TerminalGeometry, StackedPanesPutEachHeaderAtTheEndOfTheShareAbove)
{
    EXPECT_EQ(terminal_pane_header(30), 40);
    EXPECT_EQ(terminal_pane_header(100), 36);
    const std::vector<Rect> panes =
        terminal_split_rects(Rect{0, 100, 50, 237}, std::vector<float>{1, 1}, 2, true);
    ASSERT_EQ(panes.size(), 2U);
    // Header 36, room 200: 100 each with one pixel between.
    EXPECT_EQ(panes[0].y, 100);
    EXPECT_EQ(panes[0].height, 136);
    // The second pane's content starts at 100 + 36 + 100 + 1 = 237, and its header lies above
    // that.
    EXPECT_EQ(panes[1].y, 237 - 36);
    EXPECT_EQ(panes[1].height, 36 + 100);
}

TEST(TerminalGeometry, FindBoxSitsInTheActivePaneOfTheActiveSession)
{
    TerminalAreaGeometry area;
    // The second session has pane 2 as its own and pane 3 as a split; active split 1 makes pane 3
    // the active one.
    area.sessions = {TerminalSessionPanes{{1, 1}, {}, 0},
                     TerminalSessionPanes{{2, 1}, {{3, 1}}, 1}};
    area.group_sides = {0};
    area.active_group = 0;
    area.active_session = 1;
    area.side_panels = {Rect{0, 600, 801, 300}, Rect{}};
    area.row_height = 20;
    // A split's id leads to the index of the session that holds it.
    EXPECT_EQ(terminal_session_group_of(area.sessions, 3), std::optional<std::size_t>(1));
    EXPECT_EQ(terminal_session_group_of(area.sessions, 9), std::nullopt);
    EXPECT_EQ(terminal_find_box_rect(area), std::nullopt);

    area.find_session = 3;
    const Rect pane = terminal_active_pane_rect(area);
    // Side 0 with panel position 0 splits side by side: 801 minus one gap gives 400 each, so the
    // second pane starts at 401.
    EXPECT_EQ(pane.x, 401);
    EXPECT_EQ(pane.width, 400);
    const std::optional<Rect> box = terminal_find_box_rect(area);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->width, 376);
    EXPECT_EQ(box->x, 401 + 400 - 12 - 376);
    // The box is centred in a row of 20 below the 36 pixel header: (20 - 26) / 2 is -3, so it
    // starts slightly above the row.
    EXPECT_EQ(box->y, 600 + 36 - 3);

    // The session of another group's find, and a pane too narrow for a box.
    area.find_session = 1;
    EXPECT_EQ(terminal_find_box_rect(area), std::nullopt);
    // Pane 2 belongs to the active session too, so the box still shows, in the active pane and not
    // in pane 2.
    area.find_session = 2;
    // 41 minus one gap leaves 20 per pane, less than the 24 pixels of margin, so the box is
    // present with width 0.
    area.side_panels[0].width = 41;
    ASSERT_TRUE(terminal_find_box_rect(area).has_value());
    EXPECT_EQ(terminal_find_box_rect(area)->width, 0);
}

TEST(TerminalGeometry, OpenSideColumnNarrowsTheView)
{
    TerminalAreaGeometry area;
    area.side_column_open = 1;
    // A third of 600 is 200, capped at 144.
    EXPECT_EQ(terminal_content_rect(area, Rect{10, 0, 600, 100}).width, 600 - 144);
    // A third of 301 is rounded down to 100, below the cap.
    EXPECT_EQ(terminal_content_rect(area, Rect{10, 0, 301, 100}).width, 301 - 100);
    area.side_column_open = 0;
    EXPECT_EQ(terminal_content_rect(area, Rect{10, 0, 600, 100}).width, 600);
}

} // namespace
} // namespace quorv::app
