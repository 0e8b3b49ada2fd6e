/*
 * Drives a rename through the same entry point as the keys, on a one-line document, and checks the
 * text, the selection and whether the rename still runs. The name stands at 4..9, 12..17 and
 * 29..34, with "count2" between as a near match that must stay untouched. Steps within a test
 * build on each other, so their order matters.
 */
#include "quorv-app/editor_commands/inline_rename.h"

#include "quorv-app/commands/command_run.h"
#include "quorv-app/editor_commands/command_test_support.h"
#include "quorv-app/editor_commands/editor_actions.h"
#include "quorv-core/editing/cursors.h"
#include "quorv-core/editing/dispatch.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using core::ActionKind;
using core::EditorAction;
using testing::open_text;
using testing::text_of;

// Serves deletions too, because this form carries the step that tells a word deletion from a char
// one.
EditorAction act(ActionKind kind, core::StepUnit step = core::StepUnit::Char)
{
    return EditorAction::motion(kind, core::Select::Move, step);
}

EditorAction paste(std::string text)
{
    EditorAction action = EditorAction::of(ActionKind::PasteText);
    action.text = std::move(text);
    return action;
}

/// A window renaming `count` from the caret in "int count = count + count2 * count;".
struct RenameFixture {
    // Members are initialised in this order: the window needs the app, and the document needs the
    // window.
    App app{nullptr};
    WindowState& window = app_add_window(app);
    editor::Document& doc = open_text(window, "int count = count + count2 * count;");

    RenameFixture()
    {
        // Char 14 lies in the second occurrence, 12..17, so that one becomes the primary.
        doc.selection = core::SelRange::caret(CharIndex(14));
        // An ASSERT cannot be used in a constructor, as it returns from the function.
        EXPECT_TRUE(inline_rename_start_at_caret(window));
    }
    void apply(EditorAction action) { editor_apply_action(window, std::move(action)); }
};

TEST(InlineRename, TypingChangesEveryOccurrenceAtOnce)
{
    RenameFixture f;
    ASSERT_TRUE(f.window.editing.rename);
    EXPECT_EQ(f.window.editing.rename->ranges.size(), 3U) << "count2 is another name";
    EXPECT_EQ(f.doc.selection, (core::SelRange{CharIndex(12), CharIndex(17)}))
        << "the primary occurrence is selected";

    f.apply(EditorAction::insert("n"));
    EXPECT_EQ(text_of(f.doc), "int n = n + count2 * n;");
    f.apply(EditorAction::insert("um"));
    EXPECT_EQ(text_of(f.doc), "int num = num + count2 * num;");
    // Text with a line break or a tab is ignored; Tab and Shift+Tab do nothing.
    f.apply(paste("a\nb"));
    f.apply(EditorAction::of(ActionKind::Tab));
    EXPECT_EQ(text_of(f.doc), "int num = num + count2 * num;");
    // Moving inside the occurrence keeps the rename; a word deletion stays inside it.
    f.apply(act(ActionKind::Left));
    // The caret stands between "u" and "m", so this removes the "u". The word deletion after it
    // takes the "m" and stops at the end of the name.
    f.apply(EditorAction::of(ActionKind::DeleteLeft));
    EXPECT_EQ(text_of(f.doc), "int nm = nm + count2 * nm;");
    f.apply(act(ActionKind::DeleteRight, core::StepUnit::Word));
    EXPECT_EQ(text_of(f.doc), "int n = n + count2 * n;");
    EXPECT_TRUE(f.window.editing.rename);

    // Enter commits the rename and inserts no line break.
    f.apply(EditorAction::of(ActionKind::Newline));
    EXPECT_EQ(text_of(f.doc), "int n = n + count2 * n;");
    EXPECT_FALSE(f.window.editing.rename);
    f.apply(EditorAction::insert("x"));
    EXPECT_EQ(text_of(f.doc), "int n = nx + count2 * n;") << "typing is ordinary again";
}

TEST(InlineRename, DeletionsNeverLeaveTheOccurrence)
{
    RenameFixture f;
    f.apply(act(ActionKind::Home));
    // Home went to the line's first char, outside the occurrence: the next action ends it.
    f.apply(EditorAction::insert("y"));
    EXPECT_FALSE(f.window.editing.rename);
    EXPECT_EQ(text_of(f.doc), "yint count = count + count2 * count;");

    RenameFixture g;
    g.apply(act(ActionKind::Left)); // caret at the occurrence's start
    g.apply(EditorAction::of(ActionKind::DeleteLeft));
    EXPECT_EQ(text_of(g.doc), "int count = count + count2 * count;") << "nothing outside";
    g.apply(EditorAction::of(ActionKind::DeleteAllRight));
    EXPECT_EQ(text_of(g.doc), "int  =  + count2 * ;");
    // The occurrences are now empty, at 4, 7 and 19, yet still linked, so typing fills all three.
    g.apply(EditorAction::insert("k"));
    EXPECT_EQ(text_of(g.doc), "int k = k + count2 * k;");
}

TEST(InlineRename, WhileTheServerAnswersEditsAreDroppedAndMotionsWork)
{
    RenameFixture f;
    // Set by hand to stand for a request that waits for its answer.
    f.window.editing.rename->in_flight = true;
    f.apply(EditorAction::insert("z"));
    EXPECT_EQ(text_of(f.doc), "int count = count + count2 * count;");
    f.apply(act(ActionKind::Right));
    // The motion was passed on and collapsed the selection 12..17 to its right end.
    EXPECT_EQ(f.doc.selection, core::SelRange::caret(CharIndex(17)));
}

TEST(InlineRename, AnOutsideEditEndsIt)
{
    RenameFixture f;
    core::cursors_set_primary(f.doc, CharIndex(0), CharIndex(0));
    // Clears the fixture's rename so that the checks below see only the renames they start.
    f.window.editing.rename.reset();
    EXPECT_FALSE(inline_rename_start(f.window, {}, 0)) << "no occurrence";
    // The ranges are taken as given, without a search, so two of the three occurrences are enough.
    ASSERT_TRUE(inline_rename_start(f.window, {{4, 9}, {12, 17}}, 0));
    // An edit that does not come through the rename (a reload, another pane's typing).
    core::doc_apply_action(f.doc, EditorAction::insert("q"), 1, 4, {});
    // "q" replaced the selected name and left the caret at 5, still inside the stored 4..9, so it
    // is the version that ends the rename.
    inline_rename_revalidate(f.window);
    EXPECT_FALSE(f.window.editing.rename);
}

TEST(InlineRename, CancelPutsTheNameAndTheCaretBack)
{
    RenameFixture f;
    f.apply(EditorAction::insert("n"));
    // Empties the occurrences, so the cancel has to refill ranges of no length.
    f.apply(EditorAction::of(ActionKind::DeleteLeft));
    EXPECT_EQ(text_of(f.doc), "int  =  + count2 * ;");
    inline_rename_cancel(f.window);
    EXPECT_FALSE(f.window.editing.rename);
    EXPECT_EQ(text_of(f.doc), "int count = count + count2 * count;");
    // This is the caret from before the start, not the selection 12..17 that starting made.
    EXPECT_EQ(f.doc.selection, core::SelRange::caret(CharIndex(14)));
    EXPECT_TRUE(core::cursors_extra(f.doc).empty());
}

TEST(InlineRename, OtherCommandsKeepTheNewNameAndThenRun)
{
    RenameFixture f;
    f.window.focus = FocusArea::Editor;
    f.apply(EditorAction::insert("n"));
    // The caret moves from 9 to 8, the start of the shortened name, which still counts as inside.
    EXPECT_TRUE(command_run(f.window, CommandId::CursorLeft));
    EXPECT_TRUE(f.window.editing.rename) << "moving within the name goes on renaming";
    // Unlike Enter, this command both ends the rename and runs, copying the line with the new
    // name.
    EXPECT_TRUE(command_run(f.window, CommandId::CopyLinesDown));
    EXPECT_FALSE(f.window.editing.rename);
    EXPECT_EQ(text_of(f.doc), "int n = n + count2 * n;\nint n = n + count2 * n;");
}

} // namespace
} // namespace quorv::app
