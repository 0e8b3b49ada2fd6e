#include "quorv-app/pointer/splitter_drag.h"

#include "quorv-app/pointer/mouse_target.h"
#include "quorv-app/pointer/pointer_input.h"
#include "quorv-app/testing/pointer_window.h"
#include "quorv-editor/panes/panes.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

class SplitterDrag : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_fonts = vorn::render::testing::dejavu_font_system();
        if (!m_fonts)
            GTEST_SKIP() << "DejaVu fonts are not installed";
        m_painted = std::make_unique<testing::PointerWindow>(
            m_fonts, std::vector<std::pair<std::string, std::string>>{{"a.txt", "one\ntwo\n"}});
    }

    WindowState& window() { return m_painted->window; }

    /// Splits the current pane in two (side by side or stacked) and paints the result.
    void split(std::uint8_t orientation)
    {
        editor::DocumentSet& docs = window().docs;
        ASSERT_TRUE(editor::pane_split_with_document(docs, orientation, false,
                                                     docs.docs[*docs.active].id, docs.current_pane)
                        .first);
        refresh_window_state(window());
        m_painted->paint();
    }

    /// Makes the window `width` px wide and lays it out again.
    void resize(float width)
    {
        window().layout_inputs.width = width;
        refresh_window_state(window());
        m_painted->paint();
    }

    float ratio() const { return m_painted->window.docs.pane_layout.ratio; }

    const PaneSplitter& splitter() { return window().frame.panes.splitters.at(0); }

    /// Presses on the divider's line, drags along its axis to `to` and releases.
    void drag_divider(float to)
    {
        const Rect line = splitter().rect;
        const bool stacked = splitter().orientation == 1;
        const float x = line.x + (stacked ? 40 : 0);
        const float y = line.y + (stacked ? 0 : 200);
        pointer_dispatch(window(), x, y);
        pointer_press_dispatch(window(), PointerButton::Left, x, y);
        EXPECT_EQ(window().frame.drag.kind, DragKind::PaneDivider);
        pointer_dispatch(window(), stacked ? x : to, stacked ? to : y);
        pointer_release(window(), PointerButton::Left);
        EXPECT_EQ(window().frame.drag.kind, DragKind::None);
        m_painted->paint();
    }

    vorn::render::FontSystemRef m_fonts;
    std::unique_ptr<testing::PointerWindow> m_painted;
};

// The divider is grabbed within 3 px of its line, and the split follows the pointer: the ratio
// in the pane tree and the panes laid out from it.
TEST_F(SplitterDrag, DividerSetsTheRatioOfTheSplit)
{
    split(0);
    ASSERT_EQ(window().frame.panes.panes.size(), 2u);
    const Rect line = splitter().rect;
    const Rect area = splitter().split;
    for (const float dx : {-3.0F, 0.0F, 3.5F}) {
        SCOPED_TRACE(dx);
        EXPECT_EQ(mouse_target_hit_test(window(), line.x + dx, 300).kind, MouseKind::PaneSplitter);
    }
    EXPECT_NE(mouse_target_hit_test(window(), line.x + 4.5F, 300).kind, MouseKind::PaneSplitter);

    drag_divider(area.x + 300);
    EXPECT_FLOAT_EQ(ratio(), 300 / area.width);
    EXPECT_EQ(window().frame.panes.panes[0].area.width, 300);
    EXPECT_EQ(window().frame.panes.panes[1].area.x, area.x + 301);
    EXPECT_EQ(window().frame.press.kind, PressState::Kind::None);
}

// Each pane keeps 160 px: a split 330 px wide lets the divider move only between 160 and 170
// px, and one narrower than 320 px does not move at all.
TEST_F(SplitterDrag, DividerKeepsTheSmallestPanes)
{
    resize(639);
    split(0);
    ASSERT_EQ(splitter().split.width, 330);
    const float left = splitter().split.x;
    drag_divider(left + 20);
    EXPECT_FLOAT_EQ(ratio(), 160.0F / 330);
    drag_divider(left + 320);
    EXPECT_FLOAT_EQ(ratio(), 170.0F / 330);

    resize(628);
    ASSERT_LT(splitter().split.width, 320);
    drag_divider(left + 200);
    EXPECT_FLOAT_EQ(ratio(), 170.0F / 330);
}

// Stacked panes split along y.
TEST_F(SplitterDrag, StackedDividerMovesAlongY)
{
    split(1);
    const Rect area = splitter().split;
    drag_divider(area.y + 250);
    EXPECT_FLOAT_EQ(ratio(), 250 / area.height);
    EXPECT_EQ(window().frame.panes.panes[1].area.y, area.y + 251);
}

// The bottom tool panel grows as its splitter moves up, not below 96 px and not past the room
// the layout has for it.
TEST_F(SplitterDrag, ToolPanelSizeFollowsItsSplitter)
{
    window().layout_inputs.tool_panels[0].open = true;
    refresh_window_state(window());
    m_painted->paint();
    const Rect before = window().layout.tool_panels[0];
    const Rect splitter = window().layout.tool_splitters[0];
    ASSERT_GT(before.height, 0);
    const float x = splitter.x + 100;
    const float y = splitter.y + 2;
    ASSERT_EQ(mouse_target_hit_test(window(), x, y).kind, MouseKind::SidePanelResize);

    pointer_press_dispatch(window(), PointerButton::Left, x, y);
    pointer_dispatch(window(), x, y - 50);
    EXPECT_EQ(window().layout.tool_panels[0].height, before.height + 50);
    pointer_dispatch(window(), x, y + before.height);
    EXPECT_EQ(window().layout.tool_panels[0].height, 96);
    pointer_dispatch(window(), x, 0);
    const float tallest = window().layout.tool_panels[0].height;
    EXPECT_LT(tallest, before.height + splitter.y);
    EXPECT_EQ(window().layout_inputs.tool_panels[0].size, tallest);
    pointer_release(window(), PointerButton::Left);
}

} // namespace
} // namespace quorv::app
