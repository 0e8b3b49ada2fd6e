/*
 * Tests the pause rule and the focus rule as plain functions with made-up times, then the saving
 * itself on real files in a temporary directory. The fixture builds an app without an event loop,
 * so a save has finished when `auto_save_documents` returns and the file can be read back at once.
 * The file tests open a document with typed text, call the auto-save functions directly, and look
 * at the disk, the modified state and the window's notices.
 */
#include "quorv-app/lifecycle/auto_save.h"

#include "quorv-app/app/app.h"
#include "quorv-app/view/frame_timing.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-core/editing/operation.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/panes/document_set.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using std::chrono::milliseconds;

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Inserts the text as a transaction of its own, which raises the document's version and leaves it
// modified. The operation is dereferenced unchecked, so it must succeed.
void type(editor::Document& document, std::string_view text)
{
    core::doc_apply_transaction(document, *core::op_insert_text(document, text, {}),
                                core::ForceMerge::No);
}

TEST(AutoSave, SavesOnceWhenTheEditsHaveRestedForOneSecond)
{
    AutoSaveState state;
    core::MonoTime now{100, 0};
    DocumentVersions edits = {{1, 1}};
    core::MonoTime last = now;
    // Typing on: every change starts the second again, so nothing is saved.
    for (std::uint64_t version = 1; version <= 20; ++version) {
        // A new version makes a different list, so the wait restarts although only 300 ms have
        // passed since the previous call.
        edits = {{1, version}};
        const AutoSaveDue due = auto_save_after_delay(state, edits, now);
        EXPECT_TRUE(due.documents.empty());
        ASSERT_TRUE(due.deadline);
        EXPECT_EQ(*due.deadline, mono_after(now, milliseconds(1000)));
        // `now` moves on once more after the final edit, so the edit's own time is kept: 19 steps
        // of 300 ms after 100 s make 105.7 s, while `now` ends at 106 s.
        last = now;
        now = mono_after(now, milliseconds(300));
    }
    // 999 ms after the last edit: still waiting, at the same deadline.
    AutoSaveDue due = auto_save_after_delay(state, edits, mono_after(last, milliseconds(999)));
    EXPECT_TRUE(due.documents.empty());
    EXPECT_EQ(due.deadline, mono_after(last, milliseconds(1000)));
    due = auto_save_after_delay(state, edits, mono_after(last, milliseconds(1000)));
    EXPECT_EQ(due.documents, std::vector<std::uint64_t>{1});
    EXPECT_FALSE(due.deadline);
    // The same list is not handed over again, however long it stays.
    due = auto_save_after_delay(state, edits, mono_after(last, milliseconds(5000)));
    EXPECT_TRUE(due.documents.empty());
    EXPECT_FALSE(due.deadline);
}

TEST(AutoSave, FocusLeavingTheEditorForItsOwnFieldsDoesNotCount)
{
    struct Case {
        std::optional<FocusArea> previous;
        FocusArea current;
        bool left;
    };
    // The focus has to start in the editor to count as leaving it; an unknown previous area, as at
    // the first look, does not.
    const Case cases[] = {
        {FocusArea::Editor, FocusArea::Terminal, true},
        {FocusArea::Editor, FocusArea::PickerQuery, true},
        {FocusArea::Editor, FocusArea::FindField, false},
        {FocusArea::Editor, FocusArea::ReplaceField, false},
        {FocusArea::Editor, FocusArea::Prompt, false},
        {FocusArea::Editor, FocusArea::Editor, false},
        {FocusArea::Terminal, FocusArea::PickerQuery, false},
        {std::nullopt, FocusArea::Terminal, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.current));
        EXPECT_EQ(focus_left_editor(c.previous, c.current), c.left);
    }
}

class AutoSaveFiles : public ::testing::Test {
protected:
    // `auto_save_documents` asserts that it runs on the event loop's thread, so the test thread
    // has to take that role first.
    void SetUp() override { testing::use_test_thread_as_event_loop(); }

    // The document starts from an empty rope, whatever the file holds, and the typed text is its
    // whole content. The file must exist already for its modification time to be recorded.
    editor::Document& open(const std::filesystem::path& path, std::string_view typed)
    {
        editor::Document document = editor::doc_new(++window.docs.next_id, core::Rope{});
        document.path = path.string();
        if (const Result<backend::BackendMetadata> metadata = backend::backend_metadata(path);
            metadata.ok())
            document.disk_mtime = metadata.value().modified;
        type(document, typed);
        const std::size_t index = editor::docs_insert_open(window.docs, std::move(document));
        return window.docs.docs[index];
    }

    // Members are destroyed in reverse order, so the app goes before the directory its documents
    // lie in. `window` refers into `app` and must be declared after it.
    quorv::testing::TempDir dir;
    // Without an event loop the save jobs run inline, their outcome applied at once.
    App app{nullptr};
    WindowState& window = app_add_window(app);
    AutoSaveState state;
};

TEST_F(AutoSaveFiles, WritesTheTextAndMarksTheDocumentSaved)
{
    const std::filesystem::path path = dir.write("a.txt", "");
    editor::Document& document = open(path, "typed");
    EXPECT_EQ(auto_save_candidates(window), (DocumentVersions{{document.id, document.version}}));
    auto_save_documents(window, state, {document.id});
    EXPECT_EQ(read_file(path), "typed");
    EXPECT_FALSE(core::doc_is_modified(document));
    EXPECT_TRUE(window.saving.empty());
    EXPECT_TRUE(auto_save_candidates(window).empty());

    // An open dialog holds the save back.
    type(document, "!");
    // An engaged prompt field is enough to make `auto_save_documents` return before it looks at
    // the list.
    window.prompt.field.emplace();
    auto_save_documents(window, state, {document.id});
    EXPECT_EQ(read_file(path), "typed");
    EXPECT_TRUE(core::doc_is_modified(document));
}

TEST_F(AutoSaveFiles, AFileDeletedOnDiskIsNotBroughtBackAndReportedOnce)
{
    const std::filesystem::path path = dir.write("gone.txt", "old");
    editor::Document& document = open(path, "new");
    std::filesystem::remove(path);
    // The document stays modified after the first pass, so its mark as already warned about
    // survives and the second pass adds no notice.
    for (int i = 0; i < 2; ++i)
        auto_save_documents(window, state, {document.id});
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(core::doc_is_modified(document));
    EXPECT_EQ(window.notices.stack.size(), 1u);
    // Gone from the screen, the warning still is not repeated at the next focus change.
    window.notices = {};
    auto_save_documents(window, state, {document.id});
    EXPECT_TRUE(window.notices.stack.empty());
}

TEST_F(AutoSaveFiles, LeavingATabForAnotherSavesTheOneLeft)
{
    const std::filesystem::path first = dir.write("first.txt", "");
    open(first, "one");
    open(dir.write("second.txt", ""), "two");
    window.docs.active = 0;
    // The first call has no earlier tab to compare with and just remembers this one; the second
    // finds the same tab still active.
    EXPECT_FALSE(auto_save_tab_left(state, window));
    EXPECT_FALSE(auto_save_tab_left(state, window));
    window.docs.active = 1;
    const std::optional<std::uint64_t> left = auto_save_tab_left(state, window);
    ASSERT_EQ(left, window.docs.docs[0].id);
    auto_save_documents(window, state, {*left});
    EXPECT_EQ(read_file(first), "one");
    // The call above already stored the second tab as the previous one, so the departure is not
    // reported twice.
    EXPECT_FALSE(auto_save_tab_left(state, window));
}

} // namespace
} // namespace quorv::app
