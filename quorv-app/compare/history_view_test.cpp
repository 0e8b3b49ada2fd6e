/*
 * Drives the local history from saving through the menus to the restored text or the compare tab,
 * on a real file in a temporary folder. The fixture makes the test thread serve as the event loop,
 * and the tests look at the menu or the text straight after each command or choice. Rows are
 * chosen by index, so the tests depend on the order of the versions and of the actions.
 */
#include "quorv-app/compare/history_view.h"

#include "quorv-app/app/app.h"
#include "quorv-app/compare/compare_view.h"
#include "quorv-app/definitions/choice_menu.h"
#include "quorv-app/save/save_document.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-core/editing/operation.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/panes/document_set.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

std::string document_text(const editor::Document& doc)
{
    return core::text_slice_to_string(doc.text, CharIndex(0), core::text_len_chars(doc.text));
}

class HistoryView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before any command, since saving and listing hand work to jobs whose results
        // return as window messages.
        testing::use_test_thread_as_event_loop();
        ::unsetenv("QUORV_DISABLE_LOCAL_HISTORY");
        // Keeps what the window stores inside the temporary folder, away from the user's own
        // state.
        window.state_file.path = (dir.path() / "state" / "state.json").string();
        const std::filesystem::path path = dir.write("notes.txt", "");
        editor::Document doc = editor::doc_new(++window.docs.next_id, core::Rope{});
        doc.path = path.string();
        doc.disk_mtime = backend::backend_metadata(path).value().modified;
        // Read before the document is moved into the set below.
        id = doc.id;
        window.docs.active = editor::docs_insert_open(window.docs, std::move(doc));
    }

    // Finds the document by id on each call, as opening a compare tab changes the active tab and
    // may change the indices.
    editor::Document& document()
    {
        return window.docs.docs[*editor::docs_find_id(window.docs, id)];
    }

    // Inserts at the selection and saves, so calls in a row append: "first" and then " second"
    // leave "first second" in the file.
    void type_and_save(std::string_view text)
    {
        core::doc_apply_transaction(document(), *core::op_insert_text(document(), text, {}),
                                    core::ForceMerge::No);
        ASSERT_TRUE(save_document(window, id, {.quiet = true, .raw = true}));
    }

    quorv::testing::TempDir dir;
    // Declared before `window`, whose initializer adds a window to it, and after `dir`, so that
    // the folder outlives the app.
    App app{nullptr};
    WindowState& window = app_add_window(app);
    std::uint64_t id = 0;
};

TEST_F(HistoryView, RestoringAnOlderVersionIsOneUndoableEdit)
{
    // Clears any earlier notice, so that the one expected below can only come from this command.
    window.notices.status.reset();
    cmd_local_history(window);
    EXPECT_FALSE(window.choice_menu);
    EXPECT_TRUE(window.notices.status);

    type_and_save("first");
    type_and_save(" second");
    cmd_local_history(window);
    ASSERT_TRUE(window.choice_menu);
    // The empty file before the first save, "first" and "first second", newest first.
    ASSERT_EQ(window.choice_menu->rows.size(), 3u);
    // Row 1 is "first", the second newest version.
    choice_menu_choose(window, 1);
    ASSERT_TRUE(window.choice_menu);
    ASSERT_EQ(window.choice_menu->rows.size(), 3u);
    // In the action menu, row 1 is the restore. The three rows are compare, restore and compare
    // with another version.
    choice_menu_choose(window, 1);
    EXPECT_EQ(document_text(document()), "first");
    ASSERT_TRUE(core::doc_undo(document()));
    EXPECT_EQ(document_text(document()), "first second");
}

TEST_F(HistoryView, ComparingWithTheCurrentTextBindsTheDocumentSide)
{
    type_and_save("one\n");
    type_and_save("two\n");
    cmd_local_history(window);
    ASSERT_TRUE(window.choice_menu);
    // Row 1 is the version holding "one\n", and row 0 of the next menu compares it with the
    // current text.
    choice_menu_choose(window, 1);
    choice_menu_choose(window, 0);
    // The compare tab has become the active one, so the view is taken from there and not from the
    // document.
    const editor::Document& tab = window.docs.docs[*window.docs.active];
    const auto* view = dynamic_cast<const CompareView*>(tab.diff_view.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->side(0).text, "one\n");
    EXPECT_EQ(view->side(1).text, "one\ntwo\n");
    ASSERT_TRUE(view->side(1).binding);
    EXPECT_EQ(view->side(1).binding->document, id);
    EXPECT_NE(tab.special_title->find(" \u2194 notes.txt"), std::string::npos);
}

// The date and hour depend on the local time zone, so only the milliseconds, the size and the
// length of the time part are checked.
TEST(HistoryEntryLabel, EndsInTheSize)
{
    const std::string label = history_entry_label(1'700'000'000'123'000'000ULL, 1500);
    EXPECT_NE(label.find(".123  \u00B7  "), std::string::npos) << label;
    EXPECT_NE(label.find("1.5"), std::string::npos) << label;
    // Both sides contain the label's size, so this asks that "1.5" starts right after a prefix as
    // long as the sample one. That is 29 bytes: 23 for the time, four spaces and two for the dot
    // in UTF-8.
    EXPECT_EQ(label.size(), std::string("2023-11-14 22:13:20.123  \u00B7  ").size() +
                                (label.size() - label.find("1.5")));
}

} // namespace
} // namespace quorv::app
