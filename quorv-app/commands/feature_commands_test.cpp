/*
 * Runs commands through command_run on a window without a native counterpart and checks the state
 * they leave behind: folded lines, selections, sidebar and focus. Each test gets a fresh fixture
 * with one open document, whose indentation forms the nested blocks that the fold steps rely on.
 */
#include "quorv-app/app/app.h"
#include "quorv-app/commands/command_run.h"
#include "quorv-app/editor_commands/caret.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-core/editing/cursors.h"
#include "quorv-core/text/rope.h"
#include "quorv-editor/panes/document_set.h"

#include <set>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

// Commands the picker lists with a key, whose features exist below the window.
class FeatureCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::use_test_thread_as_event_loop();
        window.clock = &clock;
        editor::Document doc =
            editor::doc_new(++window.docs.next_id, core::Rope("a\n  b\n    c\n  d\ne\n  f\n"));
        window.docs.active = editor::docs_insert_open(window.docs, std::move(doc));
        window.focus = FocusArea::Editor;
    }

    editor::Document& doc() { return window.docs.docs[*window.docs.active]; }

    void caret_at(std::uint64_t offset)
    {
        // Equal ends make an empty selection, that is, a plain caret.
        editor_set_selection(window, CharIndex(offset), CharIndex(offset));
    }

    std::set<std::uint64_t> folded()
    {
        std::set<std::uint64_t> headers;
        for (const core::FoldEntry& entry : doc().fold_layout.entries)
            headers.insert(entry.header_line);
        return headers;
    }

    // The window keeps a pointer to the clock, so the clock is declared before the app and
    // destroyed after it. The window reference comes last because it is obtained from the app.
    testing::TestClock clock;
    App app{nullptr};
    WindowState& window = app_add_window(app);
};

TEST_F(FeatureCommandsTest, FoldCommandsWorkAroundTheCaretLine)
{
    // Blocks: "a" lines 0-3 (depth 1), "b" lines 1-2 (depth 2), "e" lines 4-5 (depth 1).
    struct Step {
        CommandId command;
        std::uint64_t caret;
        std::set<std::uint64_t> folded;
    };
    const Step steps[] = {
        {CommandId::Fold, 8, {1}},
        // The caret on the folded block's header: the next block out folds.
        {CommandId::Fold, 4, {0, 1}},
        {CommandId::Unfold, 0, {1}},
        {CommandId::UnfoldAll, 0, {}},
        {CommandId::FoldAll, 0, {0, 1, 4}},
        {CommandId::UnfoldAll, 0, {}},
        {CommandId::FoldLevel1, 8, {4}},
        {CommandId::UnfoldAll, 0, {}},
        {CommandId::FoldRecursively, 0, {0, 1}},
        {CommandId::UnfoldRecursively, 0, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(static_cast<int>(step.command));
        caret_at(step.caret);
        EXPECT_TRUE(command_run(window, step.command));
        EXPECT_EQ(folded(), step.folded);
    }
}

TEST_F(FeatureCommandsTest, ColumnSelectGrowsABlockOfCarets)
{
    caret_at(0);
    EXPECT_TRUE(command_run(window, CommandId::ColumnSelectDown));
    EXPECT_TRUE(command_run(window, CommandId::ColumnSelectRight));
    EXPECT_EQ(core::cursor_collect_selections(doc()).ranges.size(), 2u);
    EXPECT_TRUE(doc().block_selection.has_value());
}

TEST_F(FeatureCommandsTest, ToggleSidebarHidesAndShowsIt)
{
    ASSERT_TRUE(window.layout_inputs.sidebar_shown);
    // Focus starts inside the sidebar so that hiding it has to hand the focus back to the editor.
    window.focus = FocusArea::FileTree;
    EXPECT_TRUE(command_run(window, CommandId::ToggleSidebar));
    EXPECT_FALSE(window.layout_inputs.sidebar_shown);
    EXPECT_EQ(window.focus, FocusArea::Editor);
    EXPECT_TRUE(command_run(window, CommandId::ToggleSidebar));
    EXPECT_TRUE(window.layout_inputs.sidebar_shown);
}

} // namespace
} // namespace quorv::app
