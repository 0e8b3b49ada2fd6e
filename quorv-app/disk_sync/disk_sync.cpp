/*
 * Keeps open documents in step with their files on disk. Window jobs look at or read the files and
 * send their answers to a channel, which handle_disk_sync_ready drains on a DiskSyncReady message.
 * Each request stores a fresh generation number for its document, and an answer counts only while
 * its number is still the stored one. Status checks and re-reads share one set of numbers, full
 * reloads and reopens another. A changed file leads to a re-read of an unmodified document and to
 * a conflict for one with unsaved edits.
 */
#include "quorv-app/disk_sync/disk_sync.h"

#include "quorv-app/app/handler_table.h"
#include "quorv-app/app/job_runner.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-backend/fs/backend.h"
#include "quorv-backend/io_error.h"
#include "quorv-backend/target.h"
#include "quorv-core/diff/position_map.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-editor/document/document_path.h"
#include "quorv-editor/document/text_install.h"
#include "quorv-editor/load/open_check.h"
#include "quorv-editor/load/reload_apply.h"
#include "quorv-editor/save/encoding_choice.h"
#include "quorv-i18n/localization.h"

#include <algorithm>

namespace quorv::app {

namespace {

/// One document of a status check: its id, the generation asked and its path.
struct StatusEntry {
    std::uint64_t document = 0;
    std::uint64_t generation = 0;
    std::string path;
};

/// What one drain of the disk channel found, applied after the channel is empty.
struct DiskBatch {
    // Titles for the notices at the end of the drain, so that many files give one notice rather
    // than one each.
    std::vector<std::string> reloaded;
    std::vector<std::string> conflicts;
    /// Unmodified documents whose file changed: each gets a re-read.
    std::vector<std::uint64_t> rereads;
    /// Paths whose re-read no longer fitted: they are looked at again.
    std::vector<std::string> recheck;
    /// Full reloads and reopens, applied after the channel is empty.
    std::vector<DiskResult> deferred;
    // Asks for a redraw and for the pending tree scans once the drain is done.
    bool changed = false;
    /// The active tab's caret followed its growing file.
    bool follow_active = false;
};

// Null when the document was closed while its job ran. Jobs and batches carry ids rather than
// pointers or indexes, as the list can change before the answer comes.
editor::Document* find_document(WindowState& window, std::uint64_t id)
{
    const std::optional<std::size_t> index = editor::docs_find_id(window.docs, id);
    return index ? &window.docs.docs[*index] : nullptr;
}

bool is_active(const WindowState& window, const editor::Document& doc)
{
    const std::optional<std::size_t> index = active_tab_index(window);
    return index && window.docs.docs[*index].id == doc.id;
}

/// The generation stored for the document, taken out when it is the result's; false for a
/// stale result.
bool take_if_current(std::map<std::uint64_t, std::uint64_t>& generations, std::uint64_t id,
                     std::uint64_t generation)
{
    const auto stored = generations.find(id);
    // On a mismatch the stored number stays, because the newer request is still under way. After
    // checks 5 and 6 of one document, answer 5 finds 6 and is dropped, while answer 6 is taken.
    // Erasing it then makes each number good for one answer.
    if (stored == generations.end() || stored->second != generation)
        return false;
    generations.erase(stored);
    return true;
}

/// Documents whose file is theirs to follow: a path, an ordinary text or load-failure view,
/// and no save in flight.
bool follows_disk(const WindowState& window, const editor::Document& doc)
{
    // Callers dereference the path once this returns true. Documents still loading and tabs
    // showing a load failure pass too, so callers for which that matters test for it themselves.
    return doc.path && !window.saving.contains(doc.id) && doc.hex_view == nullptr &&
           doc.diff_view == nullptr && doc.log_view == nullptr && !doc.output_view &&
           !doc.terminal_tab;
}

JobPlace place_for(const WindowState& window, bool any_remote)
{
    // A single remote path sends the whole job to its own thread, the local files in it included.
    return any_remote ? JobPlace::OwnThread : file_job_place(window);
}

std::string joined_names(const std::vector<std::string>& names)
{
    const std::string separator =
        i18n::format_localized_message_current("workspace-list-separator", {});
    std::string joined;
    for (const std::string& name : names) {
        // The separator goes in only once there is text before it, so a single name stands alone.
        if (!joined.empty())
            joined += separator;
        joined += name;
    }
    return joined;
}

// For the errors and warnings of this code, which stay up for five seconds; the plain messages go
// through show_notice.
void push_timed(WindowState& window, std::string text, NoticeKind kind)
{
    Notice notice;
    notice.text = std::move(text);
    notice.kind = kind;
    notice.display = std::chrono::seconds(5);
    push_notice(window, std::move(notice));
}

// Checks all given documents in one job. Each index must name a document with a path, which
// follows_disk ensures.
void start_status_checks(WindowState& window, const std::vector<std::size_t>& indexes)
{
    std::vector<StatusEntry> entries;
    bool any_remote = false;
    for (const std::size_t index : indexes) {
        const editor::Document& doc = window.docs.docs[index];
        const std::uint64_t generation = ++window.disk_sync.status_counter;
        // Overwrites the number of any check or re-read still under way for this document, whose
        // answer will then be dropped.
        window.disk_sync.status_generations[doc.id] = generation;
        any_remote = any_remote || backend::path_is_remote(*doc.path);
        // The job gets copies of the id, number and path, so it never touches the window's
        // documents, which may change or close meanwhile.
        entries.push_back({doc.id, generation, *doc.path});
    }
    if (entries.empty())
        return;
    run_window_job(
        window, place_for(window, any_remote),
        [entries = std::move(entries), results = window.disk_sync.results] {
            for (const StatusEntry& entry : entries) {
                DiskStatus status;
                const Result<backend::BackendMetadata> metadata =
                    backend::backend_metadata(entry.path);
                // Success sets only the state and leaves the presence at its default, so that
                // default has to be Present.
                if (metadata.ok()) {
                    status.state = editor::DiskState{metadata->modified, metadata->size};
                } else {
                    // Only an error that says the file is missing counts as a deletion. Others,
                    // such as a refused permission, say nothing about the file's content, and
                    // apply_status passes over them.
                    status.presence = backend::io_error_is_missing(metadata.failure())
                                          ? DiskPresence::Missing
                                          : DiskPresence::Unreadable;
                }
                results.send(DiskResult{entry.document, entry.generation, status});
            }
        },
        AppMessage(AppMessageKind::DiskSyncReady));
}

/// A re-read of an unmodified document whose file changed: only the new bytes when the file
/// merely grew, else the whole file.
void start_reread(WindowState& window, const editor::Document& doc)
{
    editor::AppendReloadRequest request;
    // The text the tab holds goes along so that the job can tell growth from a rewrite. The old
    // file size marks where new bytes would begin.
    if (const core::Rope* rope = doc.text.find_rope()) {
        request.current_rope = *rope;
        request.previous_size = doc.disk_size;
        // The UTF-8 byte order mark takes 3 bytes at the front of the file, ahead of the text
        // itself.
        request.prefix_length = doc.encoding.kind == search::TextEncodingKind::Utf8Bom ? 3 : 0;
    } else if (const core::LargeText* large = doc.text.find_large()) {
        request.current_large = std::make_unique<core::LargeText>(*large);
    } else {
        request.offer_current = false;
    }
    request.path = *doc.path;
    request.encoding = doc.encoding;
    request.forced_encoding = doc.chosen_encoding;
    // Binary content is accepted only where the tab already shows the file as binary, so a text
    // file that turned binary is not swapped in unasked.
    request.allow_binary = doc.encoding.kind == search::TextEncodingKind::Binary
                               ? editor::AllowBinary::Yes
                               : editor::AllowBinary::No;
    request.environment = window.load_environment;
    request.document_id = doc.id;
    // The user may type while the file is read, so the request carries the version it started
    // from.
    request.version = doc.version;
    const std::uint64_t generation = ++window.disk_sync.status_counter;
    // Re-reads share the numbers of the status checks. A check started meanwhile cancels this
    // re-read, which loses nothing: the recorded time and size are still the old ones, so the
    // check finds the change again.
    window.disk_sync.status_generations[doc.id] = generation;
    run_window_job(
        window, place_for(window, backend::path_is_remote(*doc.path)),
        [request = std::move(request), results = window.disk_sync.results, id = doc.id,
         generation]() mutable {
            // The request is moved out of the closure, which is why the lambda is mutable; the job
            // can run only once.
            results.send(DiskResult{id, generation, editor::doc_reload_appended(std::move(request))});
        },
        AppMessage(AppMessageKind::DiskSyncReady));
}

// Compares the recorded time and size with the disk and sorts the document into unchanged,
// missing, to be re-read or in conflict. It updates the document and the batch but starts no job
// itself.
void apply_status(editor::Document& doc, const DiskStatus& status,
                  DiskBatch& batch)
{
    if (!doc.path || status.presence == DiskPresence::Unreadable)
        return;
    // A document without a recorded time is one whose file was missing when last looked at.
    const bool recorded_missing = !doc.disk_mtime.has_value();
    const bool present = status.presence == DiskPresence::Present;
    if (doc.unsupported) {
        // A tab showing why its file could not be opened tries again once the file is back.
        if (present && status.state.modified != doc.disk_mtime) {
            doc.disk_mtime = status.state.modified;
            doc.disk_size = status.state.size;
            // Raising the version makes still_current refuse reloads that were started for the
            // earlier state.
            ++doc.version;
            batch.reloaded.push_back(editor::doc_title(doc));
            batch.changed = true;
        }
        return;
    }
    if (doc.load_pending)
        return;
    // Either difference is enough: a file with the recorded time but 130 bytes instead of 120 has
    // changed. A file that is gone counts once, as it is then already recorded as missing.
    const bool changed = present ? recorded_missing || status.state.modified != doc.disk_mtime ||
                                       status.state.size != doc.disk_size
                                 : !recorded_missing;
    if (!changed)
        return;
    const bool modified = core::doc_is_modified(doc);
    if (!present) {
        // The text stays in the tab; saving writes the file again, which loses nothing, so a
        // deleted file is no conflict even under unsaved edits.
        editor::doc_record_missing(doc);
        return;
    }
    if (!modified) {
        // The recorded time and size are left alone here. The re-read needs the old size to find
        // the added bytes, and a dropped re-read must leave the change visible to the next check.
        batch.rereads.push_back(doc.id);
        return;
    }
    // The new time and size are recorded although the text is not taken, so the same write warns
    // once and only a further one warns again.
    doc.disk_mtime = status.state.modified;
    doc.disk_size = status.state.size;
    doc.disk_conflict = true;
    batch.conflicts.push_back(editor::doc_title(doc));
    batch.changed = true;
}

// Puts a finished re-read into its document, or queues another look when the document has moved on
// since the job began.
void apply_reread(WindowState& window, editor::Document& doc, editor::AppendReloadResult result,
                  DiskBatch& batch)
{
    if (!editor::doc_incremental_reload_applies(doc, result)) {
        // The new check decides afresh: if the document was edited in the meantime, it ends as a
        // conflict and the edits stay.
        batch.recheck.push_back(*doc.path);
        return;
    }
    const LineIndex last_line(core::text_len_lines(doc.text) - 1);
    // Must be worked out before the text grows. A caret anywhere on the last line counts, not just
    // one at the very end; a selection never follows.
    const bool caret_at_end =
        doc.selection.is_caret() && core::text_char_to_line(doc.text, doc.selection.head) == last_line;
    switch (editor::doc_apply_incremental_reload(doc, std::move(result))) {
    case editor::IncrementalReload::Unchanged:
    case editor::IncrementalReload::Replaced:
        batch.reloaded.push_back(editor::doc_title(doc));
        batch.changed = true;
        if (is_active(window, doc))
            refresh_window_state(window);
        return;
    case editor::IncrementalReload::Appended:
        // No title goes into the batch, so a log that keeps growing does not raise a notice with
        // every addition.
        batch.changed = true;
        if (caret_at_end) {
            doc.selection = core::SelRange::caret(core::text_len_chars(doc.text));
            if (is_active(window, doc))
                batch.follow_active = true;
        }
        return;
    case editor::IncrementalReload::Missing:
    case editor::IncrementalReload::Failed:
        // The document keeps its text, and nothing is announced or queued.
        return;
    }
}

/// Whether a deferred result still belongs to the document as it is: same version and path.
editor::Document* still_current(WindowState& window, std::uint64_t id, std::uint64_t version,
                                const std::string& path)
{
    // The lookup is repeated here because deferred results run after the drain, when earlier ones
    // may already have changed the documents. Null means that the result is dropped without a
    // notice.
    editor::Document* doc = find_document(window, id);
    if (doc == nullptr || doc->version != version || !doc->path ||
        !editor::path_equal(*doc->path, path))
        return nullptr;
    return doc;
}

std::string display_encoding(const search::TextEncoding& encoding)
{
    // The callback turns message ids in the label into text of the current interface language.
    return editor::encoding_label_text(editor::encoding_short_label(encoding),
                                       [](std::string_view id) {
                                           return i18n::format_localized_message_current(id, {});
                                       });
}

std::string open_error(const Failure& failure)
{
    return i18n::format_failure_current(editor::open_error_text(failure));
}

/// Takes over what came with a reload besides the text.
void take_disk_fields(editor::Document& doc, const editor::LoadedText& loaded)
{
    doc.encoding = loaded.encoding;
    doc.escape_record = loaded.escape_record;
    doc.decoded_from = loaded.decoded_from;
    // Without the new time and size the next status check would take the file for changed again.
    doc.disk_mtime = loaded.modified;
    doc.disk_size = loaded.file_size;
}

// Takes the disk's text even over unsaved edits. Where it can, it does so as one step in the undo
// history, so the user can get the edits back.
void apply_full_reload(WindowState& window, editor::Document& doc, DiskFullReload full,
                       const DiskSyncHooks& hooks)
{
    const std::string name = editor::doc_title(doc);
    // A failed read leaves the text, the unsaved edits and the conflict mark as they were.
    if (!full.reload.loaded.ok()) {
        push_timed(window,
                   i18n::format_localized_message_current(
                       "git-read-file-failed",
                       {{"name", name}, {"error", open_error(full.reload.loaded.failure())}}),
                   NoticeKind::Error);
        return;
    }
    editor::LoadedText loaded = std::move(full.reload.loaded).value();
    // Read now, because marking the document saved further down clears it.
    const bool was_modified = core::doc_is_modified(doc);
    const core::Rope* read = loaded.text.find_rope();
    // The history path needs a diff, a rope on both sides and a writable document. Otherwise the
    // whole text is replaced. The pointer to the read rope is good only until the loaded text is
    // moved away.
    const bool into_history =
        full.reload.diff && read != nullptr && doc.text.is_rope() && !doc.read_only;
    bool text_changed = false;
    if (into_history) {
        const std::vector<core::Edit>& edits = *full.reload.diff;
        // No edits means that the file already holds the tab's text, so no empty undo step is made
        // and only the disk fields are taken. Edits that exist fit because still_current has
        // insisted on the version they were computed for.
        if (!edits.empty()) {
            const CharIndex length = read->len_chars();
            const std::array<CharIndex, 2> ends{doc.selection.anchor, doc.selection.head};
            // Carries both ends of the selection along with the text: with 3 characters inserted
            // at offset 2, a caret at 10 moves to 13.
            const std::vector<CharIndex> moved = core::map_positions_through_edits(edits, ends);
            core::HistoryEntry entry;
            entry.edits = edits;
            entry.before_primary = doc.selection;
            // The cap at the new length keeps the selection inside the text.
            entry.after_primary = {std::min(moved[0], length), std::min(moved[1], length)};
            entry.time = core::doc_now(doc);
            // Set before and again after the transaction: the first keeps the reload out of the
            // typing before it, the second keeps later typing out of the reload. One undo then
            // brings back just the text from before.
            doc.history.no_merge_next = true;
            core::doc_apply_transaction(doc, std::move(entry), core::ForceMerge::No);
            doc.history.no_merge_next = true;
            text_changed = true;
        }
        take_disk_fields(doc, loaded);
    } else {
        editor::doc_replace_text(doc, std::move(loaded));
        text_changed = true;
    }
    // Has to follow the change of text, so that the disk's version becomes the saved state and
    // undoing the reload shows as unsaved edits.
    core::doc_mark_saved(doc);
    doc.disk_conflict = false;
    mark_redraw(window);
    // Stays quiet only if nothing changed for the user. Unsaved edits that happen to equal the
    // file still get a notice, since they no longer count as unsaved.
    if (!text_changed && !was_modified)
        return;
    std::string text;
    // Stays empty when the text was replaced outside the history, or when the hook is unset or
    // gives no key. The notice then names no key.
    std::optional<std::string> key;
    if (into_history && hooks.undo_key_label)
        key = hooks.undo_key_label();
    if (!into_history)
        text = i18n::format_localized_message_current("git-disk-conflict-reloaded",
                                                      {{"name", name}});
    else if (key)
        text = i18n::format_localized_message_current("git-disk-conflict-took-disk-key",
                                                      {{"name", name}, {"key", *key}});
    else
        text = i18n::format_localized_message_current("git-disk-conflict-took-disk",
                                                      {{"name", name}});
    show_notice(window, std::move(text));
    if (is_active(window, doc)) {
        refresh_window_state(window);
        if (hooks.reveal_caret)
            hooks.reveal_caret(window);
    }
}

// Applies one reopen in a chosen encoding or one full reload, provided the document still has the
// version and path the job started with.
void apply_deferred(WindowState& window, DiskResult result, const DiskSyncHooks& hooks)
{
    if (auto* reopen = std::get_if<DiskReopen>(&result.payload)) {
        editor::Document* doc =
            still_current(window, result.document, reopen->version, reopen->path);
        if (doc == nullptr)
            return;
        mark_redraw(window);
        if (!reopen->loaded.ok()) {
            push_timed(window,
                       i18n::format_localized_message_current(
                           "workspace-reopen-failed",
                           {{"error", open_error(reopen->loaded.failure())}}),
                       NoticeKind::Error);
            return;
        }
        // Warns when the bytes did not fit the chosen encoding, but not when lossy reading was
        // itself the choice. Worked out before the loaded text is moved into the document.
        const bool lossy = reopen->loaded->encoding.kind == search::TextEncodingKind::Lossy &&
                           reopen->choice.kind != search::TextEncodingKind::Lossy;
        editor::doc_replace_text(*doc, std::move(reopen->loaded).value());
        // Kept so that later re-reads and reloads force the same encoding instead of detecting
        // one.
        doc->chosen_encoding = reopen->choice;
        doc->disk_conflict = false;
        if (is_active(window, *doc))
            refresh_window_state(window);
        if (lossy)
            show_notice(window, i18n::format_localized_message_current(
                                    "workspace-reopen-lossy",
                                    {{"encoding", display_encoding(reopen->choice)}}));
        return;
    }
    // The drain defers just two kinds of result, so whatever is not a reopen is a full reload; any
    // other kind would make std::get throw.
    auto& full = std::get<DiskFullReload>(result.payload);
    if (editor::Document* doc = still_current(window, result.document, full.version, full.path))
        apply_full_reload(window, *doc, std::move(full), hooks);
}

} // namespace

// Looks through the whole list, including documents beyond the open tabs. Every document with a
// matching path is checked, and a path given twice still adds it once.
void disk_check_paths(WindowState& window, const std::vector<std::string>& paths)
{
    std::vector<std::size_t> indexes;
    for (std::size_t index = 0; index < window.docs.docs.size(); ++index) {
        const editor::Document& doc = window.docs.docs[index];
        // Comes first because the comparison below dereferences the path.
        if (!follows_disk(window, doc))
            continue;
        if (std::ranges::any_of(paths, [&](const std::string& path) {
                return editor::path_equal(*doc.path, path);
            }))
            indexes.push_back(index);
    }
    start_status_checks(window, indexes);
}

void disk_check_open_documents(WindowState& window)
{
    std::vector<std::size_t> indexes;
    // Only the first open_count entries of the list are open tabs.
    for (std::size_t index = 0; index < window.docs.open_count; ++index)
        if (follows_disk(window, window.docs.docs[index]))
            indexes.push_back(index);
    start_status_checks(window, indexes);
}

// Reloads every open document in full, modified or not. The notice goes up at once, before any
// file has been read; failures are reported one by one as the answers arrive.
void reload_from_disk(WindowState& window)
{
    show_notice(window, i18n::format_localized_message_current("workspace-reloaded-from-disk", {}));
    for (std::size_t index = 0; index < window.docs.open_count; ++index) {
        const editor::Document& doc = window.docs.docs[index];
        if (!follows_disk(window, doc) || doc.load_pending || doc.unsupported)
            continue;
        editor::ReloadRequest request;
        request.path = *doc.path;
        request.encoding = doc.encoding;
        request.forced = doc.chosen_encoding;
        // A text that is not a rope leaves this unset, so there is nothing to diff against.
        if (const core::Rope* rope = doc.text.find_rope())
            request.current = *rope;
        const std::uint64_t generation = ++window.disk_sync.reload_counter;
        // Reloads have numbers of their own, so a status check started meanwhile does not cancel
        // what the user asked for.
        window.disk_sync.reload_generations[doc.id] = generation;
        // One job for each document, so a remote file does not move the local ones to a thread of
        // their own.
        run_window_job(
            window, place_for(window, backend::path_is_remote(*doc.path)),
            [request = std::move(request), environment = window.load_environment,
             results = window.disk_sync.results, id = doc.id, version = doc.version,
             path = *doc.path, generation] {
                // The path and version from the start of the job travel with the answer, for
                // still_current to compare.
                results.send(DiskResult{
                    id, generation,
                    DiskFullReload{editor::doc_reload_with_diff(request, environment), path,
                                   version}});
            },
            AppMessage(AppMessageKind::DiskSyncReady));
    }
}

// Drains the channel first, sorting the answers into a batch, then starts re-reads, applies
// deferred reloads and shows at most one summary notice.
void handle_disk_sync_ready(WindowState& window, const DiskSyncHooks& hooks)
{
    DiskSyncState& sync = window.disk_sync;
    DiskBatch batch;
    for (DiskResult& result : sync.results.drain()) {
        const bool reload = std::holds_alternative<DiskFullReload>(result.payload) ||
                            std::holds_alternative<DiskReopen>(result.payload);
        // The number is taken out before the save is looked at, so an answer that arrives during a
        // save is used up and dropped. It may describe the file from before that save.
        if (!take_if_current(reload ? sync.reload_generations : sync.status_generations,
                             result.document, result.generation) ||
            window.saving.contains(result.document))
            continue;
        editor::Document* doc = find_document(window, result.document);
        if (doc == nullptr)
            continue;
        if (reload)
            batch.deferred.push_back(std::move(result));
        else if (const auto* status = std::get_if<DiskStatus>(&result.payload))
            apply_status(*doc, *status, batch);
        else
            apply_reread(window, *doc,
                         std::move(std::get<editor::AppendReloadResult>(result.payload)), batch);
    }
    // Each re-read stores a new number, and its answer comes through this function again in a
    // later drain.
    for (const std::uint64_t id : batch.rereads)
        if (const editor::Document* doc = find_document(window, id))
            start_reread(window, *doc);
    for (DiskResult& result : batch.deferred)
        apply_deferred(window, std::move(result), hooks);
    // Deferred results cause a redraw even if they turned out stale or failed.
    if (!batch.deferred.empty() || batch.changed) {
        mark_redraw(window);
        tree_start_pending_scans(window);
    }
    if (batch.follow_active) {
        refresh_window_state(window);
        if (hooks.reveal_caret)
            hooks.reveal_caret(window);
    }
    // Conflicts go first because they need a decision from the user; titles reloaded in the same
    // drain are then not announced.
    if (!batch.conflicts.empty()) {
        push_timed(window,
                   i18n::format_localized_message_current(
                       "workspace-disk-conflicts", {{"names", joined_names(batch.conflicts)}}),
                   NoticeKind::Warning);
    } else if (!batch.reloaded.empty()) {
        show_notice(window, i18n::format_localized_message_current(
                                "workspace-reloaded", {{"names", joined_names(batch.reloaded)}}));
    }
    // Done last, as it begins a new round of checks whose answers arrive with a later message.
    if (!batch.recheck.empty())
        disk_check_paths(window, batch.recheck);
}

// The table's handler owns the hooks from here on. The message itself carries no result: the
// answers wait in the channel, and a message that finds it already emptied changes nothing.
void register_disk_sync_handlers(HandlerTable& table, DiskSyncHooks hooks)
{
    table.set_central_handler(AppMessageKind::DiskSyncReady,
                              [hooks = std::move(hooks)](WindowState& window, AppMessage&) {
                                  handle_disk_sync_ready(window, hooks);
                              });
}

} // namespace quorv::app
