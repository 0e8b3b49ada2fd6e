/*
 * The fixture builds an app with one window holding a single document, and the test drives the
 * pane commands against it. It checks the current pane, the focus, the redraw flag and the
 * editor-area records after each step.
 */
#include "quorv-app/workspace/pane_commands.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-editor/panes/panes.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

class WindowPanes : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::use_test_thread_as_event_loop();
        editor::docs_insert_open(window.docs, editor::doc_new(1, core::Rope("one")));
        window.docs.active = 0;
    }

    std::uint32_t split()
    {
        return editor::pane_split_with_document(window.docs, 0, false, 1, window.docs.current_pane)
            .second;
    }

    // Declared before the app, which is constructed from it; the window in turn comes from the
    // app, so the order of these members matters.
    std::shared_ptr<AppEventQueue> queue =
        std::make_shared<AppEventQueue>(std::make_shared<testing::TestLoopWaker>());
    App app{queue};
    WindowState& window = app_add_window(app);
};

TEST_F(WindowPanes, CommandsChangeTheWindowsPanes)
{
    const std::uint32_t first = window.docs.current_pane;
    panes_toggle_expanded(window);
    EXPECT_FALSE(window.docs.split_active);

    const std::uint32_t second = split();
    window.focus = FocusArea::FindField;
    window.redraw = false;
    // With two panes, either direction reaches the other one: Next goes from second to first, and
    // Previous goes back to second.
    panes_focus_neighbour(window, editor::PaneDirection::Next);
    EXPECT_EQ(window.docs.current_pane, first);
    EXPECT_EQ(window.focus, FocusArea::Editor);
    EXPECT_TRUE(window.redraw);
    panes_focus_neighbour(window, editor::PaneDirection::Previous);
    EXPECT_EQ(window.docs.current_pane, second);

    panes_toggle_expanded(window);
    EXPECT_TRUE(window.docs.split_active);
    // No frame is drawn here, so the records are filled by hand to see that joining keeps just the
    // current pane's.
    window.frame.editor_panes.resize(2);
    window.frame.editor_panes[0].pane = first;
    window.frame.editor_panes[1].pane = second;
    panes_join_all(window);
    EXPECT_FALSE(window.docs.split_active);
    EXPECT_TRUE(window.docs.pane_tabs.empty());
    ASSERT_EQ(window.frame.editor_panes.size(), 1U);
    EXPECT_EQ(window.frame.editor_panes[0].pane, second);
}

} // namespace
} // namespace quorv::app
