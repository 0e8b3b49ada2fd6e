/*
 * Drives tab commands and modifier changes on a window with three documents, and checks which path
 * is active afterwards. The fixture inserts the documents by hand and starts on the first; a test
 * that needs an order of use makes one by activating tabs in turn. In the switcher test the held
 * modifiers are reported before the command, and a report of none ends the switch, so the calls
 * must keep that order.
 */
#include "quorv-app/workspace/tab_switch.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/refresh.h"
#include "quorv-app/commands/command_run.h"
#include "quorv-app/input/key_input.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-editor/panes/document_set.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

class TabSwitchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::use_test_thread_as_event_loop();
        window.clock = &clock;
        for (const char* path : {"/t/a", "/t/b", "/t/c"}) {
            editor::Document doc = editor::doc_new(++window.docs.next_id, core::Rope("x"));
            doc.path = path;
            window.docs.active = editor::docs_insert_open(window.docs, std::move(doc));
        }
        // Each insertion made its own document active, so this puts every test back at /t/a.
        window.docs.active = 0;
    }

    std::string active() const
    {
        return window.docs.docs[*window.docs.active].path.value_or("untitled");
    }

    // Changes the tab without a command. The refresh must follow each change, or the window would
    // not see the tabs in between.
    void use(std::size_t index)
    {
        window.docs.active = index;
        refresh_window_state(window);
    }

    // Declared before app and so destroyed after it, because the window keeps a pointer to this
    // clock.
    testing::TestClock clock;
    App app{nullptr};
    WindowState& window = app_add_window(app);
};

TEST_F(TabSwitchTest, StepAndNumberCommandsMoveThroughTheTabs)
{
    struct Case {
        CommandId command;
        bool taken;
        const char* shown;
    };
    // The cases share one window, each starting where the last ended: a, b, c, round to a, then
    // back round to c. With three tabs there is no ninth, so that command is refused and a stays.
    const Case cases[] = {
        {CommandId::NextTab, true, "/t/b"},    {CommandId::NextTab, true, "/t/c"},
        {CommandId::NextTab, true, "/t/a"},    {CommandId::PreviousTab, true, "/t/c"},
        {CommandId::FocusTab2, true, "/t/b"},  {CommandId::FocusTab1, true, "/t/a"},
        {CommandId::FocusTab9, false, "/t/a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.command));
        EXPECT_EQ(command_run(window, c.command), c.taken);
        EXPECT_EQ(active(), c.shown);
        EXPECT_EQ(window.focus, FocusArea::Editor);
    }
}

TEST_F(TabSwitchTest, SwitcherStepsInOrderOfUseWhileControlIsHeldAndEndsOnRelease)
{
    // Used in the order c, a, b: b is the most recent.
    use(2);
    use(0);
    use(1);
    window_modifiers_changed(window, modifier::control);
    // The order is b, a, c and stays fixed while control is held: the steps reach a, then c, then
    // wrap to b, and one step back wraps to c.
    EXPECT_TRUE(command_run(window, CommandId::SwitchTab));
    EXPECT_EQ(active(), "/t/a");
    EXPECT_TRUE(command_run(window, CommandId::SwitchTab));
    EXPECT_EQ(active(), "/t/c");
    EXPECT_TRUE(command_run(window, CommandId::SwitchTab));
    EXPECT_EQ(active(), "/t/b");
    EXPECT_TRUE(command_run(window, CommandId::SwitchTabBack));
    EXPECT_EQ(active(), "/t/c");
    window_modifiers_changed(window, 0);
    EXPECT_FALSE(window.tab_switcher.has_value());

    // c is now the most recent: a new switch goes back to b, the one used before it.
    window_modifiers_changed(window, modifier::control);
    EXPECT_TRUE(command_run(window, CommandId::SwitchTab));
    EXPECT_EQ(active(), "/t/b");
    // The least recently used one comes first backwards.
    window_modifiers_changed(window, 0);
    window_modifiers_changed(window, modifier::control | modifier::shift);
    // The switch to b has ended, which makes the order b, c, a; one step back from b wraps to a.
    EXPECT_TRUE(command_run(window, CommandId::SwitchTabBack));
    EXPECT_EQ(active(), "/t/a");
}

TEST_F(TabSwitchTest, NewFileOpensAnUntitledTabWithTheKeyboard)
{
    // Starts away from the editor, so that the focus check below shows the command moved it.
    window.focus = FocusArea::FileTree;
    EXPECT_TRUE(command_run(window, CommandId::NewFile));
    // Stops the test on a mismatch, since docs[3] is read below.
    ASSERT_EQ(window.docs.open_count, 4u);
    EXPECT_EQ(*window.docs.active, 3u);
    EXPECT_FALSE(window.docs.docs[3].path.has_value());
    EXPECT_EQ(window.focus, FocusArea::Editor);
    EXPECT_TRUE(command_run(window, CommandId::NewFile));
    EXPECT_EQ(window.docs.open_count, 5u);
}

} // namespace
} // namespace quorv::app
