/*
 * Drives a removal from the request to its effect on the window, using real files in a temporary
 * folder. Jobs are held rather than run, so a test can look at the state between the request and
 * the work, then call finish() to run the job and deliver its message. Failures are looked for in
 * the notice stack and summaries in the status notice.
 */
#include "quorv-app/workspace/removal.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/routing.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-i18n/localization.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

namespace fs = std::filesystem;

// The workspace root is "ws" inside the temporary folder, which leaves room beside it for files
// that must not be removed. The queue is declared before the app, which is built from it, and the
// window is a reference into that app.
class Removal : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::use_test_thread_as_event_loop();
        window.jobs = &held;
        window.docs.workspace = editor::Workspace{(dir.path() / "ws").string(), {}};
    }

    // Returns the id rather than the index, since an index may name another tab once some have
    // closed.
    std::uint64_t open(const fs::path& path)
    {
        const std::size_t index = editor::docs_open_path(window.docs, path.string());
        return window.docs.docs[index].id;
    }

    bool is_open(std::uint64_t id) const
    {
        return editor::docs_find_id(window.docs, id).has_value();
    }

    // Runs the held removal job and applies its outcome as the event loop would.
    void finish()
    {
        // Exactly one job must be waiting, and running it must leave exactly one event to apply:
        // the whole batch travels together.
        ASSERT_EQ(held.size(), 1U);
        held.run_job(0);
        EXPECT_EQ(app_drain_events(app), 1U);
    }

    quorv::testing::TempDir dir;
    std::shared_ptr<AppEventQueue> queue =
        std::make_shared<AppEventQueue>(std::make_shared<testing::TestLoopWaker>());
    App app{queue};
    WindowState& window = app_add_window(app);
    testing::HeldJobs held;
};

TEST_F(Removal, DeletingAFolderClosesCleanTabsBelowIt)
{
    const fs::path clean = dir.write("ws/folder/clean.txt", "a");
    const fs::path edited = dir.write("ws/folder/sub/edited.txt", "b");
    // Shares the text prefix "folder" with the removed folder but is not inside it, so it shows
    // that paths are compared by component.
    const fs::path beside = dir.write("ws/folder-2.txt", "c");
    const std::uint64_t clean_id = open(clean);
    const std::uint64_t edited_id = open(edited);
    const std::uint64_t beside_id = open(beside);
    editor::Document& doc = window.docs.docs[*editor::docs_find_id(window.docs, edited_id)];
    // Unsaved changes: the saved point is no longer where the history stands.
    ++doc.history.saved_seq;
    ASSERT_TRUE(core::doc_is_modified(doc));
    window.recent.paths = {clean.string(), beside.string()};
    // The edited file is listed here and the clean one above, so each recent list has one entry to
    // lose and one to keep.
    window.recent.timed = {{edited.string(), 1}, {beside.string(), 2}};

    start_removal(window, {(dir.path() / "ws/folder").string()}, editor::RemovalKind::Delete);
    // Nothing is removed on the event loop: the job waits on the pool.
    EXPECT_EQ(held.place(0), JobPlace::Pool);
    EXPECT_TRUE(fs::exists(clean));
    finish();

    EXPECT_FALSE(fs::exists(dir.path() / "ws/folder"));
    EXPECT_FALSE(is_open(clean_id));
    // The file is gone from disk, but the tab with unsaved changes survives.
    EXPECT_TRUE(is_open(edited_id));
    EXPECT_TRUE(is_open(beside_id));
    EXPECT_EQ(window.recent.paths, std::vector<std::string>{beside.string()});
    ASSERT_EQ(window.recent.timed.size(), 1U);
    EXPECT_EQ(window.recent.timed[0].first, beside.string());
    ASSERT_TRUE(window.notices.status);
    EXPECT_EQ(window.notices.status->text,
              i18n::format_localized_message_current("common-deleted-item", {{"name", "folder"}}));
    // The parent of the removed folder waits to be listed again.
    EXPECT_NE(std::find(window.tree.queued.begin(), window.tree.queued.end(),
                        (dir.path() / "ws").string()),
              window.tree.queued.end());
}

TEST_F(Removal, TrashReportsEachFailureAndCountsTheRest)
{
    const fs::path a = dir.write("ws/a.txt", "");
    const fs::path b = dir.write("ws/b.txt", "");
    const fs::path c = dir.write("ws/c.txt", "");
    // Stands in for the desktop trash: it refuses b.txt and simply removes the others. It captures
    // locals by reference, which holds because the job runs inside this test.
    const editor::TrashFunction trash = [&](const fs::path& path) -> Result<void> {
        if (path == b)
            return Failure::text("refused");
        fs::remove(path);
        return {};
    };
    start_removal(window, {a.string(), b.string(), c.string()}, editor::RemovalKind::Trash, trash);
    finish();
    ASSERT_EQ(window.notices.stack.size(), 1U);
    EXPECT_EQ(window.notices.stack[0].kind, NoticeKind::Error);
    EXPECT_EQ(window.notices.stack[0].text,
              i18n::format_localized_message_current("common-trash-failed",
                                                     {{"name", "b.txt"}, {"error", "refused"}}));
    // Two of the three paths went, so the summary counts 2 while the refused one has its own error
    // notice.
    ASSERT_TRUE(window.notices.status);
    EXPECT_EQ(window.notices.status->text,
              i18n::format_localized_message_current("common-trash-moved-items", {{"count", 2}}));
    EXPECT_TRUE(fs::exists(b));
}

TEST_F(Removal, PathsOutsideTheWorkspaceStay)
{
    const fs::path outside = dir.write("outside.txt", "keep");
    // The second path begins with the workspace root as text, but its ".." leads out again, so it
    // is refused like the first.
    start_removal(window, {outside.string(), (dir.path() / "ws/../other.txt").string()},
                  editor::RemovalKind::Delete);
    finish();
    EXPECT_TRUE(fs::exists(outside));
    // One notice for each refused path, and no summary because nothing was removed.
    EXPECT_EQ(window.notices.stack.size(), 2U);
    EXPECT_FALSE(window.notices.status);
}

TEST(RemovalConfirm, RemotePathsMakeATrashRequestPermanent)
{
    const std::vector<std::string> local{"/w/a", "/w/b"};
    // The remote path comes second, so the check has to look beyond the first entry.
    const std::vector<std::string> mixed{"/w/a", "/dev/null/quorv-remote:host/w/b"};
    EXPECT_FALSE(removal_is_permanent(local, editor::RemovalKind::Trash));
    EXPECT_TRUE(removal_is_permanent(local, editor::RemovalKind::Delete));
    EXPECT_TRUE(removal_is_permanent(mixed, editor::RemovalKind::Trash));
}

} // namespace
} // namespace quorv::app
