/*
 * Saves documents into real files in a temporary folder, then checks the bytes on disk, the
 * modified mark, the notices, the conflict flags and the local history. The fixture gives the app
 * no event queue, so the outcome of a save is in place when save_document returns. The
 * SaveDocumentOffTheLoop tests use a queue instead and drain it by hand, which leaves a gap
 * between the start of a save and its result where edits and further requests can land. Documents
 * go straight into the window's set with disk facts recorded by the test, because a mismatch
 * between those and the file makes a conflict.
 */
#include "quorv-app/save/save_document.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/event_queue.h"
#include "quorv-app/app/routing.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-app/fields/field_commands.h"
#include "quorv-backend/io_error.h"
#include "quorv-core/editing/operation.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/testing/large_doc_text.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/panes/document_set.h"

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

namespace fs = std::filesystem;

// Gives an empty string for a file that can't be opened, so a missing file and an empty one look
// the same here.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts direct entries only, without descending into folders. A folder that can't be opened gives
// the end iterator and an error, so the count is 0.
std::size_t count_in(const fs::path& folder)
{
    std::error_code error;
    std::size_t count = 0;
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator();
         ++it)
        ++count;
    return count;
}

class SaveDocument : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::use_test_thread_as_event_loop();
        ::unsetenv("QUORV_DISABLE_LOCAL_HISTORY");
        // The local history lives beside this file's folder of backups, so setting the path here
        // puts it inside the temporary folder, where history() looks.
        window.state_file.path = (dir.path() / "state" / "state.json").string();
        auto config = std::make_shared<config::Config>();
        // Makes the cleanup visible: with trimming on, "new  " is written as "new" unless the
        // request is raw.
        config->files_trim_trailing_whitespace = true;
        window.config = config;
    }

    // The document starts from an empty rope, not from the file's content, so the typed text is
    // its whole text. Empty typed text leaves it unmodified. The result refers into the window's
    // set, so tests that open or close another tab afterwards find their document again by id.
    editor::Document& open(const fs::path& path, std::string_view typed)
    {
        editor::Document document = editor::doc_new(++window.docs.next_id, core::Rope{});
        document.path = path.string();
        // Records the file's present time and size as if it had just been read. A file changed
        // after this call no longer matches them.
        if (const Result<backend::BackendMetadata> metadata = backend::backend_metadata(path);
            metadata.ok()) {
            document.disk_mtime = metadata.value().modified;
            document.disk_size = metadata.value().size;
        }
        if (!typed.empty())
            type(document, typed);
        const std::size_t index = editor::docs_insert_open(window.docs, std::move(document));
        window.docs.active = index;
        return window.docs.docs[index];
    }

    static void type(editor::Document& document, std::string_view text)
    {
        core::doc_apply_transaction(document, *core::op_insert_text(document, text, {}),
                                    core::ForceMerge::No);
    }

    fs::path history() const { return dir.path() / "state" / "history"; }

    // Declared first and so destroyed last: the app and its window are gone before the folder's
    // destructor runs.
    quorv::testing::TempDir dir;
    // Without an event loop the save jobs run inline, their outcome applied at once.
    App app{nullptr};
    // Bound to a window owned through app, so app has to stay declared above it.
    WindowState& window = app_add_window(app);
};

TEST_F(SaveDocument, WritesANewFileCleansUpAndKeepsBothVersions)
{
    const fs::path path = dir.write("work/a.txt", "old\n");
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    editor::Document& document = open(path, "new  ");
    ASSERT_TRUE(save_document(window, document.id, {}));

    // The two trailing spaces were trimmed before the write.
    EXPECT_EQ(read_file(path), "new");
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // A different inode under the same path shows that the file was replaced rather than
    // overwritten in place.
    EXPECT_NE(after.st_ino, before.st_ino);
    // Only a.txt is left in the folder, so the replacement leaves no helper file behind.
    EXPECT_EQ(count_in(path.parent_path()), 1u);
    EXPECT_FALSE(core::doc_is_modified(document));
    EXPECT_TRUE(window.saving.empty());
    // One entry for the content found on disk, "old", and one for the content written.
    EXPECT_EQ(count_in(history()), 2u);

    // The cleanup is one undo step of its own; undoing it marks the document modified.
    ASSERT_TRUE(core::doc_undo(document));
    EXPECT_TRUE(core::doc_is_modified(document));
    // The undo brought the trailing spaces back, and raw keeps the cleanup from trimming them
    // again, so they reach the file.
    ASSERT_TRUE(save_document(window, document.id, {.quiet = true, .raw = true}));
    EXPECT_EQ(read_file(path), "new  ");
}

TEST_F(SaveDocument, AnOutsideChangeRefusesTheSave)
{
    const fs::path path = dir.write("b.txt", "disk\n");
    editor::Document& document = open(path, "mine ");
    // The file grows from 5 to 14 bytes, so the recorded size is wrong even where the clock is too
    // coarse to show a new time.
    std::ofstream(path, std::ios::app) << "appended\n";
    // True means only that the save started. The outside change is found while it runs, so callers
    // can't take the result as proof of a write.
    EXPECT_TRUE(save_document(window, document.id, {}));
    EXPECT_EQ(read_file(path), "disk\nappended\n");
    EXPECT_TRUE(core::doc_is_modified(document));
    EXPECT_TRUE(document.disk_conflict);
    ASSERT_EQ(window.notices.stack.size(), 1u);
    EXPECT_NE(window.notices.stack[0].text.find("b.txt"), std::string::npos);
    // Until the conflict is resolved every save is refused at once.
    EXPECT_FALSE(save_document(window, document.id, {}));
    EXPECT_EQ(read_file(path), "disk\nappended\n");
}

TEST_F(SaveDocument, DisabledHistoryWritesNothing)
{
    ::setenv("QUORV_DISABLE_LOCAL_HISTORY", "", 1);
    const fs::path path = dir.write("c.txt", "one\n");
    editor::Document& document = open(path, "two ");
    ASSERT_TRUE(save_document(window, document.id, {}));
    ::unsetenv("QUORV_DISABLE_LOCAL_HISTORY");
    // Switching the history off must not affect the save itself.
    EXPECT_FALSE(core::doc_is_modified(document));
    // Not even the folder is created.
    EXPECT_FALSE(fs::exists(history()));
}

TEST_F(SaveDocument, ARefusedWriteOffersTheAdministratorRetry)
{
    const fs::path folder = dir.path() / "locked";
    const fs::path path = dir.write("locked/d.txt", "kept\n");
    editor::Document& document = open(path, "change");
    // Without a state file there is no history folder, which leaves the document's own file as the
    // thing the child tries to write.
    window.state_file.path.reset();
    ::chmod(path.c_str(), 0444);
    ::chmod(folder.c_str(), 0555);
    ::chmod(dir.path().c_str(), 0755);
    // Root writes anyway: the save runs in a child as an unprivileged user.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child works on a copy of the fixture, so its notices never reach the parent and only the
    // exit status reports back. It leaves through _exit, which runs no destructors, so the copied
    // fixture doesn't tear down the folder the parent still uses.
    if (child == 0) {
        // The group is dropped before the user, since a process that has given up root may no
        // longer change its group. Status 3 tells a failed drop from status 1, a missing offer.
        // When the tests don't run as root, nothing is dropped.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        (void)save_document(window, document.id, {});
        const bool offered =
            window.notices.stack.size() == 1 && window.notices.stack[0].action &&
            window.notices.stack[0].action->kind == NoticeAction::Kind::SaveAsAdministrator;
        ::_exit(offered && core::doc_is_modified(document) ? 0 : 1);
    }
    int status = 0;
    // The child must end before the folder's mode is restored below, or its write could succeed.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(folder.c_str(), 0755);
    // The exit status has a meaning only for a child that ended normally, not for one killed by a
    // signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(path), "kept\n");

    // No user can write to a read-only file system: nothing to retry.
    EXPECT_TRUE(save_failure_offers_administrator(
        document, backend::IoError(backend::IoErrorKind::PermissionDenied)));
    // The document is the same in both calls, so the kind of error alone decides.
    EXPECT_FALSE(save_failure_offers_administrator(
        document, backend::IoError(backend::IoErrorKind::ReadOnlyFilesystem)));
}

TEST_F(SaveDocument, SaveAsTakesTheNewPathAndClosesAnUnmodifiedTabOfIt)
{
    const fs::path old_path = dir.write("notes.txt", "one\n");
    const fs::path target = dir.write("copy.md", "other\n");
    // Nothing is typed, so this tab is unmodified and may be closed by the save. With unsaved
    // changes it would refuse the save, as the next test shows.
    editor::Document& other = open(target, "");
    // Taken now, because the next open may move the documents and the tab itself is closed later.
    const std::uint64_t other_id = other.id;
    editor::Document& document = open(old_path, "two ");
    const std::uint64_t id = document.id;
    SaveRequest request;
    request.save_as = target.string();
    ASSERT_TRUE(save_document(window, id, request));

    // A Markdown target keeps trailing spaces: the configuration never trims Markdown.
    EXPECT_EQ(read_file(target), "two ");
    EXPECT_EQ(read_file(old_path), "one\n");
    EXPECT_FALSE(editor::docs_find_id(window.docs, other_id).has_value());
    const editor::Document& saved = window.docs.docs[*editor::docs_find_id(window.docs, id)];
    EXPECT_EQ(saved.path, target.string());
    // The language follows the new path's extension once the file is written.
    EXPECT_EQ(saved.language.id, "markdown");
    EXPECT_FALSE(core::doc_is_modified(saved));
    // The active tab is held as an index, which closing another tab can shift, so the id is
    // compared.
    EXPECT_EQ(window.docs.docs[*window.docs.active].id, id);
}

TEST_F(SaveDocument, SaveAsOntoAModifiedTabOrAFailingWriteKeepsEverything)
{
    const fs::path old_path = dir.write("a.py", "x = 1\n");
    const fs::path busy = dir.write("b.py", "y = 2\n");
    // The typed text makes this tab modified, which is what blocks a save onto its file.
    editor::Document& other = open(busy, "edited ");
    (void)other;
    editor::Document& document = open(old_path, "z");
    const std::uint64_t id = document.id;
    const std::string language = document.language.id;
    SaveRequest onto_busy;
    onto_busy.save_as = busy.string();
    // False, unlike the failing write further down: the busy tab is known before a job starts, so
    // the request is refused at once.
    EXPECT_FALSE(save_document(window, id, onto_busy));
    EXPECT_EQ(read_file(busy), "y = 2\n");
    ASSERT_EQ(window.notices.stack.size(), 1u);
    EXPECT_NE(window.notices.stack[0].text.find("b.py"), std::string::npos);

    // A folder in the way: the write fails and the tab keeps its path and language.
    fs::create_directories(dir.path() / "c.md");
    SaveRequest nowhere;
    nowhere.save_as = (dir.path() / "c.md").string();
    // The save starts and fails only when writing, so the call still returns true.
    EXPECT_TRUE(save_document(window, id, nowhere));
    const editor::Document& kept = window.docs.docs[*editor::docs_find_id(window.docs, id)];
    EXPECT_EQ(kept.path, old_path.string());
    EXPECT_EQ(kept.language.id, language);
    EXPECT_TRUE(core::doc_is_modified(kept));
    EXPECT_TRUE(fs::is_directory(dir.path() / "c.md"));
}

TEST_F(SaveDocument, SaveAsPromptStartsAtTheFileAndResolvesRelativeNames)
{
    const fs::path path = dir.write("src/main.txt", "");
    editor::Document& document = open(path, "body");
    const std::uint64_t id = document.id;
    save_as_prompt_open(window);
    ASSERT_TRUE(window.prompt.field.has_value());
    EXPECT_EQ(window.prompt.kind.tag, PromptTag::SaveAs);
    EXPECT_EQ(window.prompt.field->text, path.string());
    // The file name without its extension is selected.
    EXPECT_EQ(std::string(field_selected_text(*window.prompt.field)), "main");
    prompt_close(window);
    // The name resolves against the document's folder, giving src/renamed.txt. The typed text is
    // passed in, so the prompt may already be closed.
    save_as_prompt_submit(window, "renamed.txt");
    EXPECT_EQ(read_file(dir.path() / "src" / "renamed.txt"), "body");
    EXPECT_EQ(window.docs.docs[*editor::docs_find_id(window.docs, id)].path,
              (dir.path() / "src" / "renamed.txt").string());
}

TEST_F(SaveDocument, TabsOfTheSavedFileAreCheckedAgainstTheDisk)
{
    const fs::path path = dir.write("shared.txt", "disk\n");
    editor::Document& first = open(path, "");
    const std::uint64_t first_id = first.id;
    // A second record of the same file with unsaved edits and a recorded state older than
    // the disk's.
    editor::Document second = editor::doc_new(++window.docs.next_id, core::Rope{});
    second.path = path.string();
    // Matches neither the 5 bytes on disk before the save nor the 4 bytes of the trimmed "more"
    // after it, so the check finds a conflict either way.
    second.disk_size = 1;
    type(second, "edit");
    const std::uint64_t second_id = second.id;
    editor::docs_insert_open(window.docs, std::move(second));
    // Looked up again, as inserting the second record may have moved the first.
    editor::Document& saved = window.docs.docs[*editor::docs_find_id(window.docs, first_id)];
    type(saved, "more ");
    ASSERT_TRUE(save_document(window, first_id, {}));
    // The saving tab's own write must not count as an outside change, while the stale second
    // record must be flagged.
    EXPECT_FALSE(window.docs.docs[*editor::docs_find_id(window.docs, first_id)].disk_conflict);
    EXPECT_TRUE(window.docs.docs[*editor::docs_find_id(window.docs, second_id)].disk_conflict);
    EXPECT_TRUE(window.disk_sync.status_generations.empty());
}

// The order of the take calls fixes the order of the turns, whichever thread waits on them.
TEST(SaveTurns, TurnsRunInTheOrderTakenAndADroppedTurnPassesOn)
{
    auto turns = std::make_shared<SaveTurns>();
    SaveTurns::Turn first = SaveTurns::take(turns);
    SaveTurns::Turn dropped = SaveTurns::take(turns);
    SaveTurns::Turn third = SaveTurns::take(turns);
    std::vector<int> order;
    std::mutex lock;
    // Starts while the first turn is still held, so wait has to block. If it didn't, 3 could be
    // pushed before 1.
    std::thread late([&, turn = std::move(third)]() mutable {
        turn.wait();
        const std::lock_guard guard(lock);
        order.push_back(3);
    });
    {
        const std::lock_guard guard(lock);
        order.push_back(1);
    }
    first.finish();
    {
        // Neither waited on nor finished: its destruction at the end of this block alone must pass
        // the turn on, or the join below would hang.
        SaveTurns::Turn gone = std::move(dropped);
    }
    // Ends the thread, so order can be read without the lock.
    late.join();
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

/// Counts the loop's wake-ups so the test waits for a job's result with a deadline.
class CountingWaker final : public LoopWaker {
public:
    // May run on a job's thread, so the count changes under the lock. The waiter is notified after
    // the lock is released and doesn't wake just to block on it.
    bool wake() override
    {
        {
            const std::lock_guard lock(m_lock);
            ++m_wakes;
        }
        m_changed.notify_all();
        return true;
    }

    // A wake that came before the call is not lost, because the count is tested before sleeping.
    // False means that 20 seconds passed without one.
    bool wait_for_wake()
    {
        std::unique_lock lock(m_lock);
        const bool woken =
            m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_wakes > 0; });
        // Folds several wakes into one: after three, this returns once and the next call waits for
        // a new one. Callers therefore drain the queue after each return and test their own
        // condition again.
        m_wakes = 0;
        return woken;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_wakes = 0;
};

TEST(SaveDocumentOffTheLoop, EditsDuringTheSaveKeepTheDocumentModifiedWithItsUndo)
{
    testing::use_test_thread_as_event_loop();
    quorv::testing::TempDir dir;
    const fs::path path = dir.write("e.txt", "");
    auto waker = std::make_shared<CountingWaker>();
    // With a queue, the save runs on a job and its result waits until this thread drains it.
    App app(std::make_shared<AppEventQueue>(waker));
    WindowState& window = app_add_window(app);
    ASSERT_TRUE(window.sender);

    editor::Document doc = editor::doc_new(++window.docs.next_id, core::Rope{});
    doc.path = path.string();
    doc.disk_mtime = backend::backend_metadata(path).value().modified;
    core::doc_apply_transaction(doc, *core::op_insert_text(doc, "saved", {}), core::ForceMerge::No);
    const std::uint64_t id = doc.id;
    editor::docs_insert_open(window.docs, std::move(doc));

    const SaveRequest request{.quiet = true, .raw = true, .keep_deleted = false};
    // Loops because a wake doesn't mean that the save is over, and because a drain may start a
    // queued save. A failed assertion leaves only this lambda, not the test.
    auto settle = [&] {
        while (!window.saving.empty()) {
            ASSERT_TRUE(waker->wait_for_wake());
            app_drain_events(app);
        }
    };
    ASSERT_TRUE(save_document(window, id, request));
    editor::Document& document = window.docs.docs[*editor::docs_find_id(window.docs, id)];
    // Typed while the file is written: the result only arrives with the next drain.
    core::doc_apply_transaction(document, *core::op_insert_text(document, " later", {}),
                                core::ForceMerge::No);
    settle();
    EXPECT_EQ(read_file(path), "saved");
    EXPECT_TRUE(core::doc_is_modified(document));
    // Undoing " later" returns to the history position that was written, so the document counts as
    // saved again.
    ASSERT_TRUE(core::doc_undo(document));
    EXPECT_FALSE(core::doc_is_modified(document));
    EXPECT_EQ(core::text_slice_to_string(document.text, CharIndex(0),
                                         core::text_len_chars(document.text)),
              "saved");
    // Brings " later" back, so that the next save has something to write.
    ASSERT_TRUE(core::doc_redo(document));

    // A request while a save runs is queued and runs after it, as the document is still
    // modified then.
    ASSERT_TRUE(save_document(window, id, request));
    core::doc_apply_transaction(document, *core::op_insert_text(document, "!", {}),
                                core::ForceMerge::No);
    // The running save holds "saved later" without the "!". It leaves the document modified, so
    // the queued request runs and writes "saved later!".
    EXPECT_TRUE(save_document(window, id, request));
    EXPECT_EQ(window.queued_saves.size(), 1u);
    settle();
    EXPECT_TRUE(window.queued_saves.empty());
    EXPECT_EQ(read_file(path), "saved later!");
    EXPECT_FALSE(core::doc_is_modified(document));
}

TEST(SaveDocumentOffTheLoop, ALargeTextTypedIntoDuringItsSaveStaysModified)
{
    testing::use_test_thread_as_event_loop();
    quorv::testing::TempDir dir;
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "line " + std::to_string(i) + "\n";
    const fs::path path = dir.write("large.log", text);
    auto waker = std::make_shared<CountingWaker>();
    App app(std::make_shared<AppEventQueue>(waker));
    WindowState& window = app_add_window(app);

    editor::Document doc = editor::doc_new(++window.docs.next_id, core::Rope{});
    // Set directly instead of typed, so the text matches the file of 48890 bytes and the undo
    // history is still empty. The insertion of "top" below becomes the first undo step.
    doc.text = quorv::testing::large_doc_text(text);
    doc.path = path.string();
    const backend::BackendMetadata metadata = backend::backend_metadata(path).value();
    doc.disk_mtime = metadata.modified;
    doc.disk_size = metadata.size;
    core::doc_apply_transaction(doc, *core::op_insert_text(doc, "top\n", {}), core::ForceMerge::No);
    const std::uint64_t id = doc.id;
    editor::docs_insert_open(window.docs, std::move(doc));
    editor::Document& document = window.docs.docs[*editor::docs_find_id(window.docs, id)];

    ASSERT_TRUE(save_document(window, id, {}));
    // Typed after the save took its text, so "more" must not appear in the file.
    core::doc_apply_transaction(document, *core::op_insert_text(document, "more\n", {}),
                                core::ForceMerge::No);
    while (!window.saving.empty()) {
        ASSERT_TRUE(waker->wait_for_wake());
        app_drain_events(app);
    }
    // The message reads the first notice only on failure, when the stack can't be empty.
    ASSERT_TRUE(window.notices.stack.empty() || window.notices.stack[0].kind != NoticeKind::Error)
        << window.notices.stack[0].text;
    EXPECT_EQ(read_file(path), "top\n" + text);
    EXPECT_TRUE(core::doc_is_modified(document));
    // The first undo removes "more" and lands on the written position. The second removes "top"
    // and goes behind it, so the document is modified again although its text is that of the file
    // before the save.
    ASSERT_TRUE(core::doc_undo(document));
    EXPECT_FALSE(core::doc_is_modified(document));
    ASSERT_TRUE(core::doc_undo(document));
    EXPECT_TRUE(core::doc_is_modified(document));
}

} // namespace
} // namespace quorv::app
