/*
 * Checks how open documents follow their files: re-reads of unmodified text, conflicts under
 * unsaved edits, full reloads, and reopening with another encoding. The fixture's window has no
 * event loop, so a check or reload has finished and its result is applied when the call returns.
 * Tests that need something to happen between request and result build a second App with an event
 * queue, hold its jobs and drain the events by hand. One table-driven test skips the jobs and puts
 * results straight on the channel, so that it can choose their generation and the saving state
 * itself.
 */
#include "quorv-app/disk_sync/disk_sync.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/routing.h"
#include "quorv-app/disk_sync/reopen_encoding.h"
#include "quorv-app/save/save_document.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-backend/fs/backend.h"
#include "quorv-core/editing/operation.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/load/load.h"
#include "quorv-editor/load/load_disk_state.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-editor/save/encoding_choice.h"
#include "quorv-i18n/localization.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

namespace fs = std::filesystem;

std::string text_of(const editor::Document& doc)
{
    return core::text_slice_to_string(doc.text, CharIndex(0), core::text_len_chars(doc.text));
}

// The temporary stream closes at the end of the statement, so the added bytes are in the file
// before the next check looks at it.
void append_to(const fs::path& path, std::string_view text)
{
    std::ofstream(path, std::ios::app) << text;
}

/// Moves the file's modification time forward, as a later write would.
void bump_time(const fs::path& path, int seconds = 5)
{
    // The step is counted from the file's own time, not from the clock, so the time changes even
    // when two writes fall within one tick of the file system.
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(seconds));
}

// Finds the row of an encoding in `encoding_choices`, the form in which `reopen_request` takes it.
// An encoding without a row fails the test but still returns 0, so the test body runs on with the
// first choice.
std::size_t choice_index(const search::TextEncoding& encoding)
{
    const std::span<const editor::EncodingChoice> choices = editor::encoding_choices();
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].encoding == encoding)
            return i;
    ADD_FAILURE() << "no such choice";
    return 0;
}

class DiskSync : public ::testing::Test {
protected:
    void SetUp() override { testing::use_test_thread_as_event_loop(); }

    /// An open, unmodified document of the file as it is on disk, made the active tab.
    editor::Document& open(const fs::path& path)
    {
        // The bytes are decoded as UTF-8 whatever they hold, so the encoding tests start from a
        // text that may be decoded wrongly and then reopen it.
        editor::LoadResult loaded = editor::doc_load_text(path, editor::AllowBinary::Yes,
                                                          search::TextEncoding::utf8(), nullptr);
        EXPECT_TRUE(loaded.ok());
        // Takes a fresh id from the window's counter, so opening one path several times gives
        // separate documents. The text must be held as a rope; a large text has none to copy here.
        editor::Document document =
            editor::doc_new(++window.docs.next_id, *loaded->text.find_rope());
        document.path = path.string();
        document.encoding = loaded->encoding;
        // The recorded time and size are the baseline for status checks. They come from the load
        // itself, so a check right after opening finds no difference.
        document.disk_mtime = loaded->modified;
        document.disk_size = loaded->file_size;
        const std::size_t index = editor::docs_insert_open(window.docs, std::move(document));
        window.docs.active = index;
        return window.docs.docs[index];
    }

    // Looks the document up again by id, which must belong to an open document. Tests use this
    // after opening more tabs or applying results instead of relying on an older reference.
    editor::Document& doc(std::uint64_t id)
    {
        return window.docs.docs[*editor::docs_find_id(window.docs, id)];
    }

    // Inserts at the document's selection as an ordinary edit, which adds an undo step and makes
    // the document modified. A newly opened document has its caret at the start, so typing "x"
    // into "one\n" gives "xone\n".
    static void type(editor::Document& document, std::string_view text)
    {
        core::doc_apply_transaction(document, *core::op_insert_text(document, text, {}),
                                    core::ForceMerge::No);
    }

    // The status notice wins over the stack; without one, the newest stacked notice counts. An
    // empty string means that nothing was announced.
    std::string last_notice() const
    {
        if (window.notices.status)
            return window.notices.status->text;
        return window.notices.stack.empty() ? std::string() : window.notices.stack.back().text;
    }

    // Returns the oldest warning still on the stack, or an empty string. Other kinds of notice are
    // skipped, so a plain message does not pass for a conflict.
    std::string warning() const
    {
        for (const Notice& notice : window.notices.stack)
            if (notice.kind == NoticeKind::Warning)
                return notice.text;
        return {};
    }

    // Declared first and so destroyed last: the folder outlives the app and the window that work
    // on its files.
    quorv::testing::TempDir dir;
    // Without an event loop the disk jobs run inline and their results apply at once.
    App app{nullptr};
    // Refers to a window owned by `app`, so it has to stay declared after it.
    WindowState& window = app_add_window(app);
};

// Builds the state a save would leave: the buffer and the file both hold "xone\n" and the document
// is marked saved, with one undo step behind it. Then only the file's time moves.
TEST_F(DiskSync, ATouchedFileIsReadAgainWithoutConflictAndKeepsItsHistory)
{
    const fs::path path = dir.write("a.txt", "one\n");
    editor::Document& document = open(path);
    type(document, "x");
    dir.write("a.txt", "xone\n");
    document.disk_mtime = editor::disk_state_of(path)->modified;
    // The length of "xone\n" in bytes. With the size equal, the time is the only thing that
    // differs at the check.
    document.disk_size = 5;
    core::doc_mark_saved(document);
    bump_time(path);
    disk_check_paths(window, {path.string()});
    EXPECT_EQ(text_of(doc(document.id)), "xone\n");
    EXPECT_FALSE(doc(document.id).disk_conflict);
    EXPECT_EQ(doc(document.id).disk_mtime, editor::disk_state_of(path)->modified);
    // The same text: the undo steps stay.
    EXPECT_TRUE(core::history_can_undo(doc(document.id).history));
    EXPECT_NE(last_notice().find("a.txt"), std::string::npos);
    EXPECT_TRUE(warning().empty());
}

// Two unmodified documents grow in the same way; they differ only in where the caret stands, at
// the end of the text or at its start.
TEST_F(DiskSync, AGrowingFileAppendsAndTheCaretOnTheLastLineFollows)
{
    const fs::path path = dir.write("log.txt", "1\n2\n");
    const fs::path other_path = dir.write("other.txt", "a\nb\n");
    editor::Document& follows = open(path);
    follows.selection = core::SelRange::caret(core::text_len_chars(follows.text));
    // The id is taken before the second document is inserted, because the insert may move the
    // first one in memory.
    const std::uint64_t follows_id = follows.id;
    editor::Document& stays = open(other_path);
    stays.selection = core::SelRange::caret(CharIndex(0));
    const std::uint64_t stays_id = stays.id;
    for (int round = 0; round < 3; ++round) {
        append_to(path, "more\n");
        append_to(other_path, "more\n");
        // Each append sets the time to the present, so the step grows by a second per round: 1, 2,
        // then 3. Rounds that run within the same instant still get a later time than the one
        // before.
        bump_time(path, round + 1);
        bump_time(other_path, round + 1);
        disk_check_paths(window, {path.string(), other_path.string()});
    }
    EXPECT_EQ(text_of(doc(follows_id)), "1\n2\nmore\nmore\nmore\n");
    // The text began with 4 characters and took 5 more in each of three rounds, so the caret has
    // moved from 4 to 19.
    EXPECT_EQ(doc(follows_id).selection.head, core::text_len_chars(doc(follows_id).text));
    EXPECT_EQ(text_of(doc(stays_id)), "a\nb\nmore\nmore\nmore\n");
    EXPECT_EQ(doc(stays_id).selection.head, CharIndex(0));
    // Growth is no news: nothing is announced.
    EXPECT_TRUE(last_notice().empty());
}

// Follows one document through conflict, reload and undo. The disk text gains a line while the
// buffer holds the unsaved "mine ".
TEST_F(DiskSync, AChangeUnderEditsIsAConflictThatReloadTakesAsOneUndoStep)
{
    const fs::path path = dir.write("c.txt", "alpha\nbeta\n");
    editor::Document& document = open(path);
    const std::uint64_t id = document.id;
    type(document, "mine ");
    dir.write("c.txt", "alpha\nbeta\ngamma\n");
    bump_time(path);
    disk_check_open_documents(window);
    EXPECT_TRUE(doc(id).disk_conflict);
    EXPECT_EQ(text_of(doc(id)), "mine alpha\nbeta\n");
    EXPECT_NE(warning().find("c.txt"), std::string::npos);

    // A second look at the same change does not warn again.
    window.notices.stack.clear();
    // The file has not changed since the first check and the conflict is already marked, so the
    // cleared stack has to stay without a warning.
    disk_check_open_documents(window);
    EXPECT_TRUE(warning().empty());

    reload_from_disk(window);
    EXPECT_EQ(text_of(doc(id)), "alpha\nbeta\ngamma\n");
    EXPECT_FALSE(doc(id).disk_conflict);
    EXPECT_FALSE(core::doc_is_modified(doc(id)));
    // A single undo must bring back the whole edited text. If the reload were split into several
    // steps, the next comparison would see a mixture of both texts.
    ASSERT_TRUE(core::doc_undo(doc(id)));
    EXPECT_EQ(text_of(doc(id)), "mine alpha\nbeta\n");
    EXPECT_TRUE(core::doc_is_modified(doc(id)));
    // Undo touches the buffer only: the file still holds the 6 + 5 + 6 bytes of its three lines.
    EXPECT_EQ(fs::file_size(path), 17U);
}

TEST_F(DiskSync, ADeletedFileKeepsItsTextAndIsReadAgainOnceRecreated)
{
    const fs::path path = dir.write("d.txt", "before\n");
    editor::Document& document = open(path);
    const std::uint64_t id = document.id;
    fs::remove(path);
    disk_check_open_documents(window);
    EXPECT_EQ(text_of(doc(id)), "before\n");
    // A missing file clears the recorded time but leaves the text alone. That empty time is what
    // lets the next check tell a recreated file from the one that was loaded.
    EXPECT_FALSE(doc(id).disk_mtime.has_value());
    dir.write("d.txt", "after\n");
    // No time bump is needed before this check, since a file that is present differs from a record
    // without a time.
    disk_check_open_documents(window);
    EXPECT_EQ(text_of(doc(id)), "after\n");
    EXPECT_TRUE(doc(id).disk_mtime.has_value());
}

TEST_F(DiskSync, AnUnreadableFileChangesNothing)
{
    const fs::path path = dir.write("e.txt", "text\n");
    editor::Document& document = open(path);
    const std::uint64_t id = document.id;
    // Copied before the check, so that the comparison below does not read values the check may
    // have replaced.
    const editor::DiskState recorded{document.disk_mtime, document.disk_size};
    // A folder in the file's place: its state reads, its content does not.
    fs::remove(path);
    fs::create_directory(path);
    disk_check_open_documents(window);
    EXPECT_EQ(text_of(doc(id)), "text\n");
    // The record must go on describing the text in the buffer. Taking over the folder's time and
    // size would claim a state that was never read into the document.
    EXPECT_EQ((editor::DiskState{doc(id).disk_mtime, doc(id).disk_size}), recorded);
    EXPECT_FALSE(doc(id).disk_conflict);
    EXPECT_TRUE(window.notices.stack.empty());
}

// Three documents share one path: one is saved, one has its own edits, one is unmodified. Saving
// the first changes the file under the other two, which must end as a conflict and as a re-read.
TEST_F(DiskSync, ASaveLooksAtEveryTabOfTheFileAgain)
{
    const fs::path path = dir.write("shared.txt", "disk\n");
    // Only the ids are kept, because each further `open` inserts into the same set.
    const std::uint64_t saved = open(path).id;
    const std::uint64_t edited = open(path).id;
    const std::uint64_t clean = open(path).id;
    type(doc(edited), "other ");
    type(doc(saved), "new ");
    ASSERT_TRUE(save_document(window, saved, {}));
    EXPECT_FALSE(doc(saved).disk_conflict);
    EXPECT_TRUE(doc(edited).disk_conflict);
    EXPECT_EQ(text_of(doc(clean)), text_of(doc(saved)));
    // Every check started by the save has been answered, and each answer has used up its
    // generation.
    EXPECT_TRUE(window.disk_sync.status_generations.empty());
}

/// One result on the channel, as a job would send it.
struct ResultCase {
    const char* name;
    /// The document is being saved when the result arrives.
    bool saving;
    /// The result's generation is older than the one stored.
    bool stale;
    // True only for the row in which neither of the two flags is set.
    bool applies;
};

// Runs each of the four kinds of result through the three cases, twelve rounds in all, with a new
// document and a rewritten file each time.
TEST_F(DiskSync, ResultsOfEveryKindApplyOnlyWhenCurrentAndNotSaving)
{
    const std::vector<ResultCase> cases = {
        {"current", false, false, true},
        {"stale", false, true, false},
        {"saving", true, false, false},
    };
    // The kinds of result, each with what it does to the document when applied.
    enum class Kind { Status, Reread, FullReload, Reopen };
    for (const Kind kind : {Kind::Status, Kind::Reread, Kind::FullReload, Kind::Reopen}) {
        for (const ResultCase& test : cases) {
            SCOPED_TRACE(std::string(test.name) + " kind " + std::to_string(int(kind)));
            window.docs = {};
            const fs::path path = dir.write("r.txt", "old\n");
            editor::Document& document = open(path);
            const std::uint64_t id = document.id;
            // A status result shows its effect by marking a conflict, which takes unsaved edits.
            // The other kinds replace the text and start from an unmodified document.
            if (kind == Kind::Status)
                type(document, "edit ");
            dir.write("r.txt", "new text\n");
            bump_time(path);
            const editor::DiskState now = *editor::disk_state_of(path);

            // Every result carries generation 7. The window stores 7 for a current result and 8
            // for a stale one, as if a newer request had followed.
            DiskResult result{id, 7, DiskStatus{}};
            bool reload = false;
            switch (kind) {
            case Kind::Status:
                result.payload = DiskStatus{DiskPresence::Present, now};
                break;
            case Kind::Reread: {
                editor::AppendReloadRequest request;
                request.path = path;
                request.document_id = id;
                // The version is that of the document now, and nothing edits it afterwards. So a
                // dropped result is due to the generation or the save, not to a changed text.
                request.version = document.version;
                request.offer_current = false;
                result.payload = editor::doc_reload_appended(std::move(request));
                break;
            }
            case Kind::FullReload:
                reload = true;
                result.payload = DiskFullReload{
                    editor::doc_reload_with_diff({path, search::TextEncoding::utf8(), std::nullopt,
                                                  *document.text.find_rope()}),
                    path.string(), document.version};
                break;
            case Kind::Reopen:
                reload = true;
                result.payload = DiskReopen{
                    editor::doc_reload_with_encoding(path, search::TextEncoding::utf8(), nullptr),
                    path.string(), search::TextEncoding::utf8(), document.version};
                break;
            }
            (reload ? window.disk_sync.reload_generations
                    : window.disk_sync.status_generations)[id] = test.stale ? 8 : 7;
            window.saving.clear();
            if (test.saving)
                window.saving.insert(id);
            // Does by hand what a job does: the result goes on the channel first, and then the
            // handler is called in place of the `DiskSyncReady` event.
            window.disk_sync.results.send(std::move(result));
            handle_disk_sync_ready(window);

            const bool changed = kind == Kind::Status ? doc(id).disk_conflict
                                                      : text_of(doc(id)) == "new text\n";
            EXPECT_EQ(changed, test.applies);
            // A current result uses its generation up; a stale one leaves the newer one.
            EXPECT_EQ(window.disk_sync.status_generations.size() +
                          window.disk_sync.reload_generations.size(),
                      test.stale ? 1U : 0U);
            // The stale rounds leave their entry behind. It is removed here so that the next
            // round's count starts at zero.
            window.disk_sync.status_generations.clear();
            window.disk_sync.reload_generations.clear();
        }
    }
    window.saving.clear();
}

// The generation is still the newest here, so the document's version alone must decide. The reload
// was asked for on "old\n" and its line edits do not fit "typed old\n".
TEST_F(DiskSync, AReloadStartedBeforeAnEditIsDropped)
{
    const fs::path path = dir.write("v.txt", "old\n");
    editor::Document& document = open(path);
    const std::uint64_t id = document.id;
    testing::HeldJobs held;
    // With a queue the results wait as events until they are drained, instead of being applied
    // inline as in the fixture's window.
    std::shared_ptr<AppEventQueue> queue =
        std::make_shared<AppEventQueue>(std::make_shared<testing::TestLoopWaker>());
    App looped{queue};
    WindowState& live = app_add_window(looped);
    live.jobs = &held;
    // The documents leave the fixture's window, so from here on `doc` would not find them and
    // lookups go through `live`.
    live.docs = std::move(window.docs);
    dir.write("v.txt", "disk\n");
    reload_from_disk(live);
    type(live.docs.docs[*editor::docs_find_id(live.docs, id)], "typed ");
    // The job runs only now, after the edit, and so carries the version from before it.
    held.run_job(0);
    app_drain_events(looped);
    EXPECT_EQ(text_of(live.docs.docs[*editor::docs_find_id(live.docs, id)]), "typed old\n");
}

TEST_F(DiskSync, ReopenDecodesWithTheChosenEncoding)
{
    struct Case {
        const char* name;
        std::string bytes;
        search::TextEncoding encoding;
        std::string text;
        bool lossy;
    };
    // In windows-1252 the byte E9 is é and 80 is the euro sign, which become two and three bytes
    // of UTF-8. The UTF-16 row gives its length of 6, since a plain literal would end at the first
    // zero byte. As UTF-8, E9 before a line break is invalid and turns into the replacement
    // character EF BF BD.
    const std::vector<Case> cases = {
        {"latin-1 as windows-1252", "caf\xE9 \x80\n",
         search::TextEncoding::legacy_of(search::Charset::Windows1252), "caf\xC3\xA9 \xE2\x82\xAC\n",
         false},
        {"utf-16 le", std::string("h\0i\0\n\0", 6),
         search::TextEncoding::of(search::TextEncodingKind::Utf16Le), "hi\n", false},
        {"latin-1 as utf-8", "caf\xE9\n", search::TextEncoding::utf8(), "caf\xEF\xBF\xBD\n", true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Notices of the row before must go, or a lossy message could be taken for this row's.
        window.notices = {};
        const fs::path path = dir.write("enc.txt", test.bytes);
        editor::Document& document = open(path);
        const std::uint64_t id = document.id;
        reopen_request(window, id, static_cast<std::uint8_t>(choice_index(test.encoding)));
        EXPECT_EQ(text_of(doc(id)), test.text);
        EXPECT_EQ(doc(id).chosen_encoding, test.encoding);
        EXPECT_EQ(last_notice(), test.lossy ? i18n::format_localized_message_current(
                                                  "workspace-reopen-lossy", {{"encoding", "UTF-8"}})
                                            : std::string());
    }
}

// Both requests are made before either job runs. They get generations 1 and 2, and only 2 is
// stored when the results arrive.
TEST_F(DiskSync, OfTwoQuickReopensOnlyTheNewerApplies)
{
    const fs::path path = dir.write("q.txt", "caf\xE9\n");
    editor::Document& document = open(path);
    const std::uint64_t id = document.id;
    testing::HeldJobs held;
    std::shared_ptr<AppEventQueue> queue =
        std::make_shared<AppEventQueue>(std::make_shared<testing::TestLoopWaker>());
    App looped{queue};
    WindowState& live = app_add_window(looped);
    live.jobs = &held;
    live.docs = std::move(window.docs);
    reopen_with_encoding(live, id, search::TextEncoding::legacy_of(search::Charset::Windows1252));
    reopen_with_encoding(live, id, search::TextEncoding::of(search::TextEncodingKind::Utf16Le));
    // The newer result arrives first; the older one after it is stale.
    held.run_job(1);
    held.run_job(0);
    app_drain_events(looped);
    const editor::Document& reopened = live.docs.docs[*editor::docs_find_id(live.docs, id)];
    // The encoding tells which result was applied. The text is not compared: the file's five bytes
    // do not divide into whole UTF-16 units.
    EXPECT_EQ(reopened.chosen_encoding, search::TextEncoding::of(search::TextEncodingKind::Utf16Le));
    EXPECT_TRUE(live.disk_sync.reload_generations.empty());
}

// Covers the two ways a reopen can be held back: a document without a path is refused with an
// error, and unsaved edits need the user's consent.
TEST_F(DiskSync, ReopenRefusesWithoutPathAndAsksBeforeDiscardingEdits)
{
    editor::Document untitled = editor::doc_new(++window.docs.next_id, core::Rope("x"));
    const std::uint64_t untitled_id = untitled.id;
    (void)editor::docs_insert_open(window.docs, std::move(untitled));
    reopen_with_encoding(window, untitled_id, search::TextEncoding::utf8());
    ASSERT_FALSE(window.notices.stack.empty());
    EXPECT_EQ(window.notices.stack.back().text,
              i18n::format_localized_message_current(
                  "workspace-reopen-failed",
                  {{"error", i18n::format_localized_message_current("editor-file-no-path", {})}}));

    const fs::path path = dir.write("m.txt", "caf\xE9\n");
    editor::Document& document = open(path);
    const std::uint64_t id = document.id;
    type(document, "edit ");
    const auto windows1252 = static_cast<std::uint8_t>(
        choice_index(search::TextEncoding::legacy_of(search::Charset::Windows1252)));
    // Without a window on screen the edits are kept and the user is told why.
    reopen_request(window, id, windows1252);
    EXPECT_TRUE(core::doc_is_modified(doc(id)));
    // Only the flag is set, which is enough for `reopen_request` to choose the dialog over the
    // notice.
    window.has_renderer = true;
    reopen_request(window, id, windows1252);
    ASSERT_TRUE(window.modal.has_value());
    // Button 1 is Cancel and yields no message, so the document stays as it is. Button 0 yields
    // the message that carries out the reopen.
    EXPECT_FALSE(window.modal->action(1, false).has_value());
    std::optional<AppMessage> discard = window.modal->action(0, false);
    ASSERT_TRUE(discard.has_value());
    window.modal.reset();
    // Delivers the dialog's answer as the event loop would. The handler reopens without asking
    // again, although the document is still modified.
    apply_background_result(window, std::move(*discard));
    EXPECT_EQ(text_of(doc(id)), "caf\xC3\xA9\n");
    EXPECT_FALSE(core::doc_is_modified(doc(id)));
}

} // namespace
} // namespace quorv::app
