/*
 * Checks the geometry and state rules of tool panels, window chrome, panes, hit-testing and
 * partial repaints by calling the functions directly and comparing their results. The ToolPanels
 * and WindowChrome tests build their inputs by hand, while the PanelWindow tests start from a
 * computed 1280 by 800 layout and write hit records, presses and focus straight into the window.
 * Several tests change one object step by step, so an expectation can depend on the lines before
 * it.
 */
#include "quorv-app/app/window_state.h"
#include "quorv-app/panes/drop_target.h"
#include "quorv-app/shell/frame_host.h"
#include "quorv-app/panes/panes.h"
#include "quorv-app/app/target_hit.h"
#include "quorv-app/panes/tool_panels.h"
#include "quorv-app/panes/window_chrome.h"
#include "quorv-app/app/window_queries.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

// Two gaps of 1 leave 401 - 2 = 399 to share. A weight of 1 out of 4 gives 99.75, cut to 99, and
// the last part runs from 210 to the end at 411, so it takes the lost fractions.
TEST(ToolPanels, SplitByWeightsGivesTheLastPartTheRest)
{
    const std::vector<float> weights{1, 1, 2};
    const std::vector<Rect> parts = split_rect_by_weights({0, 10, 50, 401}, weights, true);
    ASSERT_EQ(parts.size(), 3U);
    EXPECT_EQ(parts[0], (Rect{0, 10, 50, 99}));
    EXPECT_EQ(parts[1], (Rect{0, 110, 50, 99}));
    EXPECT_EQ(parts[2], (Rect{0, 210, 50, 201}));

    // A zero, a negative and a NaN weight together count as no weight. The 32 wide area less two
    // gaps leaves 30, so each part is 10 wide and the last starts at 22.
    const std::vector<float> broken{0, -1, std::nanf("")};
    const std::vector<Rect> even = split_rect_by_weights({0, 0, 32, 10}, broken, false);
    EXPECT_EQ(even[0].width, 10) << "weights that sum to nothing share evenly";
    EXPECT_EQ(even[2], (Rect{22, 0, 10, 10}));
    EXPECT_TRUE(split_rect_by_weights({0, 0, 1, 1}, {}, true).empty());
}

// The column keeps to the panel's right edge and begins below the panel's header. The cases pin
// its width at both ends: 100 for panels of 300 and 301, 144 for one of 600.
TEST(ToolPanels, SessionListColumnWidth)
{
    const struct {
        float panel_width;
        float column;
    } cases[] = {{300, 100}, {301, 100}, {600, 144}};
    for (const auto& c : cases) {
        const std::optional<Rect> column = term_session_list_rect({10, 46, c.panel_width, 300}, 1);
        ASSERT_TRUE(column);
        EXPECT_EQ(column->width, c.column) << c.panel_width;
        EXPECT_EQ(column->right(), 10 + c.panel_width);
        EXPECT_EQ(column->y, 46 + 36);
    }
    // At progress 0.5 half of the 100 wide column has come in, so it starts at 300 - 50 = 250.
    EXPECT_EQ(term_session_list_rect({0, 6, 300, 300}, 0.5F)->x, 250) << "slides in";
    // The header is 40 high for a panel at y 6, against 36 for the panels at y 46 above.
    EXPECT_EQ(term_session_list_rect({0, 6, 300, 300}, 1)->y, 46) << "taller header at the top";
    // A panel that is too narrow, one that is too short and a progress of 0 each give no column.
    EXPECT_FALSE(term_session_list_rect({0, 0, 2, 300}, 1));
    EXPECT_FALSE(term_session_list_rect({0, 0, 300, 30}, 1));
    EXPECT_FALSE(term_session_list_rect({0, 0, 300, 300}, 0));
}

// The steps build on each other: placements, then the selection, then the flip.
TEST(ToolPanels, ItemsFollowTheirPlacementAndTheSwap)
{
    ToolPanels panels;
    panels.default_side = 1;
    panels.docked_views = {3, 4};
    panels.live_search_view = true;
    EXPECT_EQ(tool_panel_side_of(panels, 3), 1) << "no placement: the default side";
    // Item 3 has its own entry and goes to side 0. Item 4 has none and takes side 1 from the entry
    // that ends the list, so the order of the entries matters.
    panels.placements = {{3, 0}, {255, 1}};
    EXPECT_EQ(tool_panel_side_of(panels, 3), 0);
    EXPECT_EQ(tool_panel_side_of(panels, 4), 1) << "unplaced: the last placement's side";
    panels.outline_side = 0;
    // Whole vectors are compared, so the order of the items on a side is checked as well as their
    // presence.
    EXPECT_EQ(tool_panel_items_on_side(panels, 0), (std::vector<std::uint8_t>{254, 3}));
    EXPECT_EQ(tool_panel_items_on_side(panels, 1), (std::vector<std::uint8_t>{255, 4}));
    EXPECT_EQ(tool_panel_item_on_side(panels, 0), 254);
    EXPECT_EQ(tool_panel_item_on_side(panels, 1), 253);
    // With these two set, side 1 answers with item 4 where it answered 253 before.
    panels.selected_item = 4;
    panels.places_visible = true;
    EXPECT_EQ(tool_panel_item_on_side(panels, 1), 4);
    // The flip mirrors the answers while the placements stay as set: item 3 moves from side 0 to
    // 1, and side 1 now gives the 254 that side 0 gave.
    panels.flip = true;
    EXPECT_EQ(tool_panel_side_of(panels, 3), 1);
    EXPECT_EQ(tool_panel_item_on_side(panels, 1), 254);
}

// The manual clock moves only when told to, so the spring is sampled at chosen moments. The
// context at the end sets neither clock nor platform_window, and there the panel is fully open at
// once.
TEST(ToolPanels, OpeningRunsTheWidthSpringAndMovingCrossesOver)
{
    core::ManualClock clock;
    AnimationContext context;
    context.clock = &clock;
    context.platform_window = true;
    ToolPanels panels;
    tool_panel_set_open(context, panels.sides[0], true);
    ASSERT_TRUE(panels.sides[0].width.start);
    EXPECT_FLOAT_EQ(tool_panel_side_progress(context, panels, 0).second, 0);
    // Copied before the second call, so that a restarted spring would show as a different start
    // time.
    const core::MonoTime started = *panels.sides[0].width.start;
    tool_panel_set_open(context, panels.sides[0], true);
    EXPECT_EQ(*panels.sides[0].width.start, started) << "already open: nothing happens";

    panels.sides[0].moving = true;
    clock.advance_millis(20);
    const auto [early_side, early] = tool_panel_side_progress(context, panels, 0);
    const float v = anim_value_now(context, panels.sides[0].width);
    // The expectations below hold only in the first half of the move. There the panel is still on
    // the other side with 1 - 2v of its width: v = 0.1 would give 0.8.
    ASSERT_LT(v, 0.5F);
    EXPECT_EQ(early_side, 1) << "the first half collapses it on the old side";
    EXPECT_FLOAT_EQ(early, 1 - 2 * v);
    // By 820 ms the spring has arrived, so the panel stands on its own side at full width.
    clock.advance_millis(800);
    EXPECT_EQ(tool_panel_side_progress(context, panels, 0), (std::pair<std::uint8_t, float>{0, 1}));

    AnimationContext off;
    ToolPanels resting;
    tool_panel_set_open(off, resting.sides[1], true);
    EXPECT_EQ(tool_panel_side_progress(off, resting, 1).second, 1);
}

// A window radius of 16 less an inset of 3 gives 13. At an inset of 10 the remaining 6 is below
// half the window's radius, so 8 is used. Corners away from the window's curve, or in a square
// window, get 10.
TEST(WindowChrome, PanelCornersFollowTheWindowCorner)
{
    const Rect window{0, 0, 1000, 800};
    const std::array<float, 4> square{};
    const std::array<float, 4> round{16, 16, 16, 16};
    using Radii = std::array<float, 4>;
    // The radii run clockwise from the top left: the third case differs between top and bottom,
    // the last between left and right.
    const struct {
        Rect panel;
        std::array<float, 4> window_radius;
        Radii radii;
    } cases[] = {
        {{3, 3, 994, 794}, square, {10, 10, 10, 10}},
        {{3, 3, 994, 794}, round, {13, 13, 13, 13}},
        // The top corners sit below the window's curve.
        {{3, 20, 994, 777}, round, {10, 10, 13, 13}},
        // At least half the window's radius.
        {{10, 10, 980, 780}, round, {8, 8, 8, 8}},
        // A fraction past the window edge counts as on it; more does not.
        {{-0.4F, -0.4F, 1000.8F, 800.8F}, round, {16, 16, 16, 16}},
        {{-1, 3, 998, 794}, round, {10, 13, 13, 10}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(panel_corner_radii(c.panel, window, c.window_radius), c.radii)
            << c.panel.x << "," << c.panel.y;
}

TEST(WindowChrome, LogTabsStartWhereTheActiveTabStillFits)
{
    // Parentheses make ten widths of 100; braces would make a list of two values.
    const std::vector<float> widths(10, 100);
    EXPECT_EQ(log_panel_first_tab(widths, 9, 420), 6U) << "four tabs and three gaps fit in 420";
    EXPECT_EQ(log_panel_first_tab(widths, 9, 50), 9U) << "the active tab is always shown";
    EXPECT_EQ(log_panel_first_tab(widths, 2, 10000), 0U);
    EXPECT_EQ(log_panel_first_tab(widths, 40, 100), 9U) << "an index past the end is the last tab";
}

// GoogleTest builds a new fixture for each test, so what one test writes into the window does not
// reach the next.
class PanelWindow : public ::testing::Test {
protected:
    PanelWindow()
    {
        window.layout_inputs.width = 1280;
        window.layout_inputs.height = 800;
        window.layout = compute_window_layout(window.layout_inputs);
    }
    WindowState window;
};

// Half of 301 is rounded up to 151. The right half therefore starts at 401 - 151 = 250 and shares
// one column with the left half, which ends at 251. A pane id that is not in the frame gives no
// rectangle.
TEST_F(PanelWindow, DropZonesAreHalvesOfThePane)
{
    window.frame.panes.panes = {{{100, 50, 301, 200}, {}, {}, 4}};
    EXPECT_EQ(pane_drop_zone_rect(window, 4, DropTarget::Axis::LeftRight, true),
              (Rect{100, 50, 151, 200}));
    EXPECT_EQ(pane_drop_zone_rect(window, 4, DropTarget::Axis::LeftRight, false),
              (Rect{250, 50, 151, 200}));
    EXPECT_EQ(pane_drop_zone_rect(window, 4, DropTarget::Axis::TopBottom, false),
              (Rect{100, 150, 301, 100}));
    EXPECT_EQ(pane_drop_zone_rect(window, 4, DropTarget::Axis::WholePane, false),
              (Rect{100, 50, 301, 200}));
    EXPECT_FALSE(pane_drop_zone_rect(window, 5, DropTarget::Axis::WholePane, false));
}

// The upper strip ends at 692, 8 short of the pane's right edge. The lower pane is smaller than
// its strip's insets and height, so the strip's width and the content's height stop at 0 instead
// of going negative.
TEST_F(PanelWindow, PaneStripsUseTheTopBarRowAtTheTop)
{
    const PaneRect top = pane_rect_for(window.layout, 1, {300, 6, 400, 600});
    // The strip keeps to the window's tab row (which starts at 310 here).
    EXPECT_EQ(top.top_bar, (Rect{310, 6, 382, 40}));
    EXPECT_EQ(top.content, (Rect{300, 46, 400, 560}));
    const PaneRect lower = pane_rect_for(window.layout, 2, {300, 300, 10, 30});
    EXPECT_EQ(lower.top_bar, (Rect{307, 300, 0, 40}));
    EXPECT_EQ(lower.content, (Rect{300, 340, 10, 0}));
    EXPECT_EQ(other_pane_ids(std::vector<PaneRect>{top, lower}, 1), std::vector<std::uint32_t>{2});
}

TEST_F(PanelWindow, HitTestingGivesWayToDialogsDragsAndPresses)
{
    // The two squares overlap from 15 to 30, so (12, 12) lies in the first alone and (16, 16) in
    // both.
    window.frame.hits.targets.push_back({{10, 10, 20, 20}, ui_target(UiTag::SidebarToggle), 0});
    window.frame.hits.targets.push_back({{15, 15, 20, 20}, ui_target(UiTag::WindowButton), 1});
    EXPECT_EQ(hit_test_ui_target(window, 12, 12).tag, UiTag::SidebarToggle);
    EXPECT_EQ(hit_test_ui_target(window, 16, 16).tag, UiTag::WindowButton) << "topmost wins";
    EXPECT_EQ(hit_test_ui_target(window, 30, 12).tag, UiTag::None) << "right edge excluded";

    window.frame.press = {PressState::Kind::Scrollbar, 12};
    const UiTarget bar = hit_test_ui_target(window, 500, 500);
    EXPECT_EQ(bar.tag, UiTag::Scrollbar);
    EXPECT_EQ(bar.b1, 12) << "a dragged scrollbar keeps the pointer";
    // Each blocking state is cleared before the next is set, so the empty answers can be put down
    // to one cause at a time.
    window.frame.press = {};
    window.frame.panes.tab_drag = true;
    EXPECT_EQ(hit_test_ui_target(window, 12, 12).tag, UiTag::None);
    window.frame.panes.tab_drag = false;
    window.frame.modal_open = true;
    EXPECT_EQ(hit_test_ui_target(window, 12, 12).tag, UiTag::None);
}

TEST_F(PanelWindow, HoverAloneRepaintsOnlyTheElementsItMovedBetween)
{
    window.frame.damage = {};
    // Cleared so that a pending whole repaint does not hide the partial damage under test.
    window.frame.damage.whole = false;
    const Rect toggle{14, 12, 28, 28};
    window.frame.hits.targets.push_back({toggle, ui_target(UiTag::SidebarToggle), 0});
    set_hover_target(window, ui_target(UiTag::SidebarToggle));
    EXPECT_TRUE(frame_redraw_wanted(window));
    const std::optional<vorn::render::DamageRegion> damage = frame_damage_take(window, 2);
    ASSERT_TRUE(damage);
    ASSERT_EQ(damage->count, 1U);
    // At scale 2 the toggle spans 28 to 84 across and 24 to 80 down. The device rectangle holds
    // edges, not a width and height.
    EXPECT_EQ(damage->rects[0], (vorn::render::DeviceRect{28, 24, 84, 80}));
    EXPECT_FALSE(frame_redraw_wanted(window));

    set_hover_target(window, UiTarget{});
    window.redraw = true;
    EXPECT_FALSE(frame_damage_take(window, 1)) << "another change repaints everything";

    window.redraw = false;
    // Only the sidebar toggle has a hit record here, so there is no rectangle to limit the repaint
    // to.
    set_hover_target(window, ui_target(UiTag::PickerRow));
    EXPECT_FALSE(frame_damage_take(window, 1)) << "an element without a record: everything";
}

TEST_F(PanelWindow, WindowQueries)
{
    EXPECT_FALSE(active_editable_doc(window));
    editor::docs_insert_open(window.docs, editor::doc_new(3, core::Rope{}));
    // An index into the open documents, not the document's id, which is 3.
    window.docs.active = 0;
    ASSERT_TRUE(active_editable_doc(window));
    EXPECT_EQ(active_editable_doc(window)->id, 3U);
    window.focus = FocusArea::FindField;
    EXPECT_FALSE(active_editable_doc(window)) << "a field has the keyboard";
    window.focus = FocusArea::Editor;
    window.docs.docs[0].read_only = true;
    EXPECT_FALSE(active_editable_doc(window));

    // The document is still read-only here, which does not stop it from being plain text.
    EXPECT_TRUE(tab_is_plain_text(window.docs.docs[0]));
    window.docs.docs[0].terminal_tab = true;
    EXPECT_FALSE(tab_is_plain_text(window.docs.docs[0]));

    // The pointer at x 50 is just past the hover card, which spans 0 to 50, but inside the kind 3
    // card added next, which spans 40 to 60.
    window.frame.pointer = {{}, 50, 50, true};
    window.frame.hits.hover_card = Rect{0, 0, 50, 60};
    EXPECT_FALSE(pointer_in_tooltip_card(window)) << "half-open on the right";
    window.frame.hits.cards.push_back({{40, 40, 20, 20}, 3});
    EXPECT_TRUE(pointer_over_card_kind(window, 3));
    EXPECT_FALSE(pointer_over_card_kind(window, 2));
    // No card of kind 2 was recorded, so this answer comes from the selection alone.
    window.frame.selection = TextSelection{2, 9, 4, 4, 1, true, {}};
    EXPECT_TRUE(pointer_over_card_kind(window, 2)) << "a running selection drag keeps the card";
}

} // namespace
} // namespace quorv::app
