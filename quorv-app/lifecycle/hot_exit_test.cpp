/*
 * Runs the backup cycle of one window against files in a temporary folder and compares the
 * folder's contents and the outdated check with what the documents need. The fixture's run helper
 * chains prepare, record and write in that order, so a test can change a document, run again and
 * look at the result. Other cases call the preparation alone to inspect a batch, hold the folder
 * locks themselves or hand in made-up failures. The restore case carries the text through the
 * folder into a second application with its own window and backup state.
 */
#include "quorv-app/lifecycle/hot_exit.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-core/editing/operation.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/panes/document_set.h"

#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

// Edits through a transaction, so that the document counts as modified and an existing backup of
// it goes out of date. The operation's result is dereferenced unchecked, so the text must be one
// that yields an edit.
void type_into(editor::Document& document, std::string_view text)
{
    core::doc_apply_transaction(document, *core::op_insert_text(document, text, {}),
                                core::ForceMerge::No);
}

// Lists the backup files by name and leaves out the lock file, which would otherwise upset the
// counts. A folder that cannot be opened gives an empty set instead of an exception, because the
// iterator is built with an error code.
std::set<std::string> files_in(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().filename() != "lock")
            names.insert(entry.path().filename().string());
    }
    return names;
}

class HotExit : public ::testing::Test {
protected:
    void SetUp() override { testing::use_test_thread_as_event_loop(); }

    /// A new modified document in the window; returns its index.
    std::size_t add_document(std::optional<std::string> path, std::string_view text)
    {
        // The counter is raised before use, so no two documents of the window share an id. Backup
        // records are keyed by this id, not by the index returned here.
        editor::Document document = editor::doc_new(++window.docs.next_id, core::Rope{});
        document.path = std::move(path);
        type_into(document, text);
        return editor::docs_insert_open(window.docs, std::move(document));
    }

    /// A background run as the idle step makes it, written at once.
    BackupFailures run(BackupRun kind = BackupRun::Scheduled)
    {
        // Failures are only returned, not applied, so the records still name a failed write;
        // callers check that the list is empty.
        BackupBatch batch = backup_prepare_batch(window, backups, root, kind);
        backup_record_batch(backups, batch);
        return backup_write_batch(batch);
    }

    std::filesystem::path folder() const { return editor::backup_session_dir(root, std::nullopt); }

    // The order of these members matters: the root is derived from the temporary folder and the
    // window refers into the app. Destruction runs backwards, so the backups go first and release
    // their lock while the folder object still exists.
    quorv::testing::TempDir dir;
    std::filesystem::path root = dir.path() / "backups";
    App app{nullptr};
    WindowState& window = app_add_window(app);
    WindowBackups backups;
};

TEST(HotExitDelay, GrowsWithTheLargestTextUpToThirtySeconds)
{
    using std::chrono::milliseconds;
    EXPECT_EQ(backup_delay(0), milliseconds(1000));
    // Exactly 4 MiB, so nothing exceeds the threshold yet.
    EXPECT_EQ(backup_delay(4'194'304), milliseconds(1000));
    // 12 MiB is 8 MiB over the threshold, which adds one second.
    EXPECT_EQ(backup_delay(12'582'912), milliseconds(2000));
    // 236 MiB is 232 MiB over, and 232 / 8 = 29 extra seconds reach the limit exactly.
    EXPECT_EQ(backup_delay(236ull << 20), milliseconds(30'000));
    // The largest 64-bit size must hit the cap too, without overflowing on the way.
    EXPECT_EQ(backup_delay(~0ull), milliseconds(30'000));
}

TEST_F(HotExit, FilesFollowTheDocumentsAcrossRunsAndRenames)
{
    const std::size_t untitled = add_document(std::nullopt, "draft");
    const std::size_t named = add_document("/project/a.txt", "changed");
    EXPECT_TRUE(backups_outdated(window, backups, root));
    EXPECT_TRUE(run().empty());
    EXPECT_FALSE(backups_outdated(window, backups, root));
    const std::set<std::string> first = files_in(folder());
    ASSERT_EQ(first.size(), 2u);

    // The untitled document keeps its file name across rewrites.
    type_into(window.docs.docs[untitled], " more");
    EXPECT_TRUE(backups_outdated(window, backups, root));
    EXPECT_TRUE(run().empty());
    EXPECT_EQ(files_in(folder()), first);

    // A new path writes the new file and removes the old one.
    editor::doc_set_path(window.docs.docs[named], "/project/b.txt");
    EXPECT_TRUE(run().empty());
    const std::set<std::string> renamed = files_in(folder());
    EXPECT_EQ(renamed.size(), 2u);
    // The count alone would also fit if nothing had happened; the differing names show that the
    // old file was replaced.
    EXPECT_NE(renamed, first);

    // A saved document no longer needs its file; a closed one neither.
    core::doc_mark_saved(window.docs.docs[named]);
    EXPECT_TRUE(backups_outdated(window, backups, root));
    EXPECT_TRUE(run().empty());
    EXPECT_EQ(files_in(folder()).size(), 1u);
    // The document is taken out by hand, so the open count is set again and the active entry,
    // which could now point past the end, is cleared.
    window.docs.docs.erase(window.docs.docs.begin() + std::ptrdiff_t(untitled));
    window.docs.open_count = window.docs.docs.size();
    window.docs.active.reset();
    EXPECT_TRUE(backups_outdated(window, backups, root));
    EXPECT_TRUE(run().empty());
    EXPECT_TRUE(files_in(folder()).empty());
    EXPECT_FALSE(backups_outdated(window, backups, root));
}

TEST_F(HotExit, ExitRunRewritesOnlyWhatChanged)
{
    add_document("/project/a.txt", "kept");
    EXPECT_TRUE(run().empty());
    // Preparing enters nothing in the records, so the second preparation below starts from the
    // same state as this one.
    const BackupBatch batch = backup_prepare_batch(window, backups, root, BackupRun::Exit);
    EXPECT_TRUE(batch.writes.empty());
    EXPECT_EQ(batch.unchanged.size(), 1u);

    // Only the documents the caller keeps are written; the others lose their files.
    const BackupBatch narrowed = backup_prepare_batch(window, backups, root, BackupRun::Exit,
                                                      [](std::uint64_t) { return false; });
    EXPECT_TRUE(narrowed.writes.empty());
    // The filter turned the only document down, so its recorded file is listed for removal
    // although the text is still unsaved.
    EXPECT_EQ(narrowed.removals.size(), 1u);
}

TEST_F(HotExit, SecondHolderOfTheFolderWritesNothingAndSaysSoOnce)
{
    std::filesystem::create_directories(folder());
    std::optional<editor::BackupLock> other = editor::backup_lock_acquire(folder());
    ASSERT_TRUE(other);
    // From here the window's session folder is the one for this workspace, so the lock taken next
    // is the one the runs meet.
    window.docs.workspace = editor::Workspace{"/somewhere", {}};
    const std::filesystem::path workspace_folder =
        editor::backup_session_dir(root, std::filesystem::path("/somewhere"));
    std::optional<editor::BackupLock> held = editor::backup_lock_acquire(workspace_folder);
    ASSERT_TRUE(held);
    add_document("/somewhere/a.txt", "x");
    // The second pass tries the lock again and fails again, which must not add another notice.
    for (int i = 0; i < 2; ++i) {
        const BackupBatch batch = backup_prepare_batch(window, backups, root, BackupRun::Scheduled);
        EXPECT_TRUE(batch.writes.empty());
    }
    EXPECT_EQ(window.notices.stack.size(), 1u) << "the locked folder is reported when installed";
    editor::lock_file_release(std::move(*held));
    editor::lock_file_release(std::move(*other));
    const BackupBatch batch = backup_prepare_batch(window, backups, root, BackupRun::Scheduled);
    EXPECT_EQ(batch.writes.size(), 1u) << "the lock is taken again once it is free";
}

TEST_F(HotExit, FailuresForgetTheRecordAndAreShownOnce)
{
    const std::size_t index = add_document("/project/a.txt", "x");
    const std::uint64_t id = window.docs.docs[index].id;
    // The batch is recorded but never written; the failure below is made up, so no full disk is
    // needed.
    BackupBatch batch = backup_prepare_batch(window, backups, root, BackupRun::Scheduled);
    backup_record_batch(backups, batch);
    backup_apply_failures(window, backups, {{id, "disk full"}});
    EXPECT_FALSE(backups.records.contains(id));
    EXPECT_TRUE(backups_outdated(window, backups, root)) << "written again next time";
    // The record is already gone at this point, so a repeated failure has to cope with a missing
    // one.
    backup_apply_failures(window, backups, {{id, "disk full"}});
    ASSERT_EQ(window.notices.stack.size(), 1u);
    EXPECT_NE(window.notices.stack.front().text.find("disk full"), std::string::npos);
}

TEST_F(HotExit, RestoreBringsTheTextBackAndNamesFilesChangedMeanwhile)
{
    const std::filesystem::path changed = dir.write("changed.txt", "on disk\n");
    const std::filesystem::path same = dir.write("same.txt", "on disk\n");
    for (const std::filesystem::path& path : {changed, same}) {
        editor::Document document = editor::doc_new(++window.docs.next_id, core::Rope{});
        document.path = path.string();
        // A made-up time that differs from the file's real one, so the restore must see this file
        // as changed on disk.
        document.disk_mtime = backend::FileTime{1, 0};
        type_into(document, "unsaved " + path.filename().string());
        if (path == same) {
            // The unchanged file gets its real modification time instead, and so must not be
            // reported as a conflict.
            const Result<backend::BackendMetadata> metadata = backend::backend_metadata(path);
            ASSERT_TRUE(metadata.ok());
            document.disk_mtime = metadata.value().modified;
        }
        editor::docs_insert_open(window.docs, std::move(document));
    }
    add_document(std::nullopt, "untitled text");
    // No document has a record yet, so the exit run writes all three.
    EXPECT_TRUE(run(BackupRun::Exit).empty());
    {
        // The lock goes, as when the process ends.
        const WindowBackups gone = std::move(backups);
    }

    App next{nullptr};
    WindowState& restored = app_add_window(next);
    // Starts empty, so everything checked below comes from the folder and not from the first
    // window's records.
    WindowBackups restored_backups;
    const BackupRestoreOutcome outcome = restore_hot_exit_backups(restored, restored_backups, root);
    EXPECT_EQ(outcome.restored, 3u);
    // Conflicts carry the title, here the bare file name, not the full path.
    ASSERT_EQ(outcome.conflicts, std::vector<std::string>{"changed.txt"});
    ASSERT_EQ(restored.notices.stack.size(), 1u);
    EXPECT_NE(restored.notices.stack.front().text.find("changed.txt"), std::string::npos);
    std::set<std::string> texts;
    for (const editor::Document& document : restored.docs.docs)
        texts.insert(document.text.find_rope()->to_string());
    EXPECT_TRUE(texts.contains("unsaved same.txt"));
    EXPECT_TRUE(texts.contains("untitled text"));
    EXPECT_FALSE(backups_outdated(restored, restored_backups, root))
        << "restored documents count as backed up";
    // The lock could be taken only because the first state's lock was released in the block above.
    EXPECT_TRUE(restored_backups.lock);
}

} // namespace
} // namespace quorv::app
