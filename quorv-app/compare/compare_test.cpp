/*
 * Checks a comparison from its line listing up to the commands that open it and edit through it.
 * The first test builds a view from two short texts and replays its copy edits on plain strings,
 * with no window involved. The fixture tests open documents in a window, run a command and look at
 * the resulting texts, tab count and notices. Commands act on the active tab, so the order of
 * steps matters: a scenario switches back to the document before it compares again. Documents are
 * found again by id after a command that may have opened a tab.
 */
#include "quorv-app/app/app.h"
#include "quorv-app/compare/compare_commands.h"
#include "quorv-app/compare/document_tools.h"
#include "quorv-app/save/save_document.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-core/editing/operation.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/panes/document_set.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

namespace fs = std::filesystem;

std::string text_of(const editor::Document& doc)
{
    return core::text_slice_to_string(doc.text, CharIndex(0), core::text_len_chars(doc.text));
}

// The sides differ in two places: b against B on the second line, and d, which only the right side
// has. So one hunk has lines on both sides and the other has an empty left range.
TEST(CompareView, ListsBothSidesAndCopiesAChangeEitherWay)
{
    CompareSide left{"a\nb\nc\n", "left", std::nullopt, std::nullopt};
    CompareSide right{"a\nB\nc\nd\n", "right", std::nullopt, std::nullopt};
    const CompareView view(left, right);
    EXPECT_EQ(view.combined_text().to_string(), "  a\n- b\n+ B\n  c\n+ d");
    EXPECT_EQ(view.row_count(), 5u);
    EXPECT_EQ(view.first_change_line(), 1u);
    ASSERT_EQ(view.hunks().size(), 2u);
    EXPECT_EQ(view.hunk_near_line(0), 0u);
    EXPECT_EQ(view.hunk_near_line(3), 1u);

    struct Case {
        std::size_t hunk;
        int to;
        std::string result;
    };
    // Copying hunk 1 to the right deletes d there, because the left has nothing in that place;
    // copying it to the left inserts d after c. Hunk 0 is a replacement in both directions.
    for (const Case& c : {Case{0, 1, "a\nb\nc\nd\n"}, Case{1, 1, "a\nB\nc\n"},
                          Case{0, 0, "a\nB\nc\n"}, Case{1, 0, "a\nb\nc\nd\n"}}) {
        SCOPED_TRACE(::testing::Message() << c.hunk << " to " << c.to);
        const std::optional<std::vector<core::Edit>> edits = compare_copy_edits(view, c.hunk, c.to);
        ASSERT_TRUE(edits);
        // The edits' offsets refer to the receiving side's text, so they are replayed on that
        // side.
        std::string text = view.side(c.to).text;
        for (const core::Edit& edit : *edits) {
            // The sides are ASCII: chars are bytes.
            ASSERT_EQ(text.substr(edit.start.value(), edit.removed.size()), edit.removed);
            text.replace(edit.start.value(), edit.removed.size(), edit.inserted);
        }
        EXPECT_EQ(text, c.result);
    }
    // The two hunks have indices 0 and 1, so 2 gives no edits.
    EXPECT_FALSE(compare_copy_edits(view, 2, 1));
}

class CompareCommands : public ::testing::Test {
protected:
    void SetUp() override { testing::use_test_thread_as_event_loop(); }

    // Opens a document and makes it the active tab. The text goes in through a transaction, not as
    // the starting rope, so it counts as an edit. The reference points into the document set, so
    // the tests keep the id for use after later commands.
    editor::Document& open(const fs::path& path, std::string_view text)
    {
        editor::Document document = editor::doc_new(++window.docs.next_id, core::Rope{});
        document.path = path.string();
        core::doc_apply_transaction(document, *core::op_insert_text(document, text, {}),
                                    core::ForceMerge::No);
        const std::size_t index = editor::docs_insert_open(window.docs, std::move(document));
        window.docs.active = index;
        return window.docs.docs[index];
    }

    editor::Document& active() { return window.docs.docs[*window.docs.active]; }
    editor::Document& by_id(std::uint64_t id)
    {
        // The id must belong to a document in the set, since the lookup's result is dereferenced
        // directly.
        return window.docs.docs[*editor::docs_find_id(window.docs, id)];
    }
    /// The short message shown last (taken, so the next one is seen as new).
    std::string take_notice()
    {
        std::string text = window.notices.status ? window.notices.status->text : std::string();
        window.notices.status.reset();
        return text;
    }

    quorv::testing::TempDir dir;
    // Without an event loop the compare jobs run inline, their outcome applied at once.
    App app{nullptr};
    // Refers to a window of app, so app has to be declared first: members are initialised in
    // declaration order.
    WindowState& window = app_add_window(app);
};

TEST_F(CompareCommands, SavedVersionOpensOneReusedTabOrSaysItMatches)
{
    const fs::path path = dir.write("same.txt", "one\n");
    editor::Document& document = open(path, "one\n");
    const std::uint64_t id = document.id;
    // File and document hold the same text, so no tab opens and the notice names the file instead.
    cmd_compare_with_saved(window);
    EXPECT_EQ(window.docs.open_count, 1u);
    EXPECT_NE(take_notice().find("same.txt"), std::string::npos);

    core::doc_apply_transaction(by_id(id), *core::op_insert_text(by_id(id), "zero\n", {}),
                                core::ForceMerge::No);
    cmd_compare_with_saved(window);
    ASSERT_EQ(window.docs.open_count, 2u);
    ASSERT_NE(active().diff_view, nullptr);
    EXPECT_NE(active().special_title->find("same.txt"), std::string::npos);
    // Saving the compare tab itself does nothing and reports nothing.
    EXPECT_FALSE(save_active_document(window, {}));
    EXPECT_TRUE(window.notices.stack.empty());
    // Back to the document, as the compare tab is active now; the second comparison has the same
    // title and reuses that tab.
    window.docs.active = *editor::docs_find_id(window.docs, id);
    cmd_compare_with_saved(window);
    EXPECT_EQ(window.docs.open_count, 2u);

    // An untitled document and a tab without text are refused with a notice each.
    window.docs.active = *editor::docs_find_id(window.docs, id);
    by_id(id).path.reset();
    cmd_compare_with_saved(window);
    EXPECT_EQ(window.docs.open_count, 2u);
    EXPECT_FALSE(take_notice().empty());
    window.docs.active = 1;
    cmd_compare_with_saved(window);
    EXPECT_FALSE(take_notice().empty());
}

TEST_F(CompareCommands, ClipboardTextIsComparedWithTheSelectionOrTheWholeText)
{
    editor::Document& document = open(dir.path() / "sel.txt", "a\nb\nc\n");
    const std::uint64_t id = document.id;
    window.editing.clipboard.own_text = "";
    cmd_compare_with_clipboard(window);
    EXPECT_EQ(window.docs.open_count, 1u);
    EXPECT_FALSE(take_notice().empty());

    // Lines 2 and 3 selected up to the start of line 4: the label names lines 2–3.
    window.editing.clipboard.own_text = "b\nX\n";
    // In "a\nb\nc\n" the characters from 2 up to 6 are "b\nc\n"; 6 is also the end of the text.
    by_id(id).selection = {CharIndex(2), CharIndex(6)};
    cmd_compare_with_clipboard(window);
    ASSERT_EQ(window.docs.open_count, 2u);
    const auto* view = dynamic_cast<const CompareView*>(active().diff_view.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->side(0).text, "b\nc\n");
    EXPECT_NE(view->side(0).label.find("2"), std::string::npos);
    EXPECT_NE(view->side(0).label.find("3"), std::string::npos);
    // The side shows only part of the document, so it is not bound to it and cannot take copied
    // hunks.
    EXPECT_FALSE(view->side(0).binding);

    // Exactly 16 MiB is compared; one byte more is refused.
    window.docs.active = *editor::docs_find_id(window.docs, id);
    by_id(id).selection = core::SelRange::caret(CharIndex(0));
    // 16u << 20 is 16,777,216 bytes and the y makes one more; pop_back below returns to exactly
    // the limit.
    window.editing.clipboard.own_text = std::string(16u << 20, 'x') + "y";
    cmd_compare_with_clipboard(window);
    EXPECT_FALSE(take_notice().empty());
    EXPECT_EQ(window.docs.open_count, 2u);
    window.editing.clipboard.own_text->pop_back();
    cmd_compare_with_clipboard(window);
    // The same title: the clipboard's compare tab is reused.
    EXPECT_EQ(window.docs.open_count, 2u);
    // Read again, because the reused tab now shows a new comparison.
    view = dynamic_cast<const CompareView*>(active().diff_view.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->side(1).text.size(), 16u << 20);
}

TEST_F(CompareCommands, HunkCopiesUndoAndRedoFromTheCompareTab)
{
    const fs::path path = dir.write("doc.txt", "a\nb\nc\nd\n");
    editor::Document& document = open(path, "a\nX\nc\nY\n");
    const std::uint64_t id = document.id;
    // The document is the left side and the file the right, with two changes: X against b and Y
    // against d.
    cmd_compare_with_saved(window);
    ASSERT_NE(active().diff_view, nullptr);
    const std::uint64_t tab = active().id;

    // Undo in a tab without copies does nothing and is still taken by the compare tab.
    EXPECT_TRUE(document_tool_command(window, CommandId::Undo));
    ASSERT_TRUE(document_tool_command(window, CommandId::DiffCopyToLeft));
    EXPECT_EQ(text_of(by_id(id)), "a\nb\nc\nY\n");
    // The comparison was made again after the first copy, so only Y against d is left for this
    // one.
    ASSERT_TRUE(document_tool_command(window, CommandId::DiffCopyToLeft));
    EXPECT_EQ(text_of(by_id(id)), "a\nb\nc\nd\n");
    EXPECT_TRUE(dynamic_cast<const CompareView*>(by_id(tab).diff_view.get())->hunks().empty());

    // Undo goes backwards: the copy of d is taken back first, then that of b. Redo makes them
    // again in their first order.
    ASSERT_TRUE(document_tool_command(window, CommandId::Undo));
    EXPECT_EQ(text_of(by_id(id)), "a\nb\nc\nY\n");
    ASSERT_TRUE(document_tool_command(window, CommandId::Undo));
    EXPECT_EQ(text_of(by_id(id)), "a\nX\nc\nY\n");
    ASSERT_TRUE(document_tool_command(window, CommandId::Redo));
    ASSERT_TRUE(document_tool_command(window, CommandId::Redo));
    EXPECT_EQ(text_of(by_id(id)), "a\nb\nc\nd\n");

    // Typed in the file's own tab: the compare tab refuses once and then has nothing left.
    ASSERT_TRUE(document_tool_command(window, CommandId::Undo));
    core::doc_apply_transaction(by_id(id), *core::op_insert_text(by_id(id), "!", {}),
                                core::ForceMerge::No);
    const std::string typed = text_of(by_id(id));
    // Drops any earlier notice, so the next check can only see the refusal's.
    take_notice();
    ASSERT_TRUE(document_tool_command(window, CommandId::Undo));
    EXPECT_FALSE(take_notice().empty());
    ASSERT_TRUE(document_tool_command(window, CommandId::Undo));
    EXPECT_EQ(text_of(by_id(id)), typed);
    EXPECT_TRUE(window.compare.undo.empty());

    // Outside a compare tab Undo belongs to the editor.
    window.docs.active = *editor::docs_find_id(window.docs, id);
    EXPECT_FALSE(document_tool_command(window, CommandId::Undo));
}

} // namespace
} // namespace quorv::app
