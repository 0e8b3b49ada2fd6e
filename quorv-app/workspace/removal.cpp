/*
 * Removes files for the file tree in two halves. The first half runs as a background job that gets
 * copies of all it needs and sends its outcomes through a one-shot channel; the second is a window
 * action that takes them on the event loop and updates tabs, recent lists, tree scans and notices.
 * Each path has its own outcome, so a batch can partly fail, and a trash request can end with some
 * paths trashed and others deleted.
 */
#include "quorv-app/workspace/removal.h"

#include "quorv-app/app/job_runner.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/one_shot.h"
#include "quorv-app/app/path_display.h"
#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/instance/trash.h"
#include "quorv-backend/target.h"
#include "quorv-core/thread.h"
#include "quorv-editor/files/path_within.h"
#include "quorv-editor/panes/pane_commands.h"
#include "quorv-i18n/localization.h"

#include <algorithm>
#include <chrono>

namespace quorv::app {

namespace {

using editor::RemovalKind;
using editor::RemovalOutcome;

// Both sides are normalized and compared by whole components, so "/w/./a/x" lies under "/w/a"
// while "/w/a-2" does not, although its text begins the same way.
bool under_any(std::span<const std::string> removed, const std::string& path)
{
    const std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
    return std::any_of(removed.begin(), removed.end(), [&](const std::string& base) {
        return editor::path_starts_with_components(normal,
                                                   std::filesystem::path(base).lexically_normal());
    });
}

// Must only be given an outcome whose error is set, since the error is read without a check. The
// wording follows what was done for this path, not what was requested for the batch.
void notice_failure(WindowState& window, const RemovalOutcome& outcome)
{
    const char* id =
        outcome.done == RemovalKind::Trash ? "common-trash-failed" : "common-trash-delete-failed";
    Notice notice;
    notice.text = i18n::format_localized_message_current(
        id, {{"name", path_display_name(outcome.path)},
             {"error", i18n::format_failure_current(*outcome.error)}});
    notice.display = std::chrono::seconds(5);
    notice.kind = NoticeKind::Error;
    push_notice(window, std::move(notice));
}

// "Moved to the Trash: a.txt", "Deleted 3 items", and so on, for the paths removed that way.
std::optional<std::string> summary(std::span<const RemovalOutcome> outcomes, RemovalKind kind)
{
    // Points into the caller's outcomes, which stay unchanged while the text is built. Failed
    // paths are skipped, so three requests with one failure are summed up as two.
    std::vector<const RemovalOutcome*> done;
    for (const RemovalOutcome& outcome : outcomes) {
        if (!outcome.error && outcome.done == kind)
            done.push_back(&outcome);
    }
    if (done.empty())
        return std::nullopt;
    const bool trash = kind == RemovalKind::Trash;
    // A single path is named; from two on only the count is given.
    if (done.size() == 1)
        return i18n::format_localized_message_current(
            trash ? "common-trash-moved-item" : "common-deleted-item",
            {{"name", path_display_name(done.front()->path)}});
    return i18n::format_localized_message_current(
        trash ? "common-trash-moved-items" : "common-deleted-items",
        {{"count", static_cast<std::int64_t>(done.size())}});
}

// The ids are gathered before anything closes, because closing changes the list being walked. The
// same ids then leave the order of use, so it keeps no closed tab.
void close_removed_tabs(WindowState& window, std::span<const std::string> removed)
{
    std::vector<std::uint64_t> ids;
    for (const editor::Document& doc : window.docs.docs) {
        if (doc_under_removed_path(removed, doc))
            ids.push_back(doc.id);
    }
    if (ids.empty())
        return;
    editor::tabs_close_ids(window.docs, ids);
    std::erase_if(window.recent_tabs, [&](std::uint64_t id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    });
}

// The folders that held removed paths are listed again.
void queue_parent_scans(WindowState& window, std::span<const std::string> removed)
{
    for (const std::string& path : removed) {
        const std::string parent = std::filesystem::path(path).parent_path().string();
        std::vector<std::string>& queued = window.tree.queued;
        // Siblings share a parent, so removing "/w/a" and "/w/b" queues "/w" once; a folder
        // already waiting from earlier is not queued twice either.
        if (!parent.empty() && std::find(queued.begin(), queued.end(), parent) == queued.end())
            queued.push_back(parent);
    }
}

} // namespace

bool removal_is_permanent(std::span<const std::string> paths, RemovalKind kind)
{
    return kind == RemovalKind::Delete ||
           std::any_of(paths.begin(), paths.end(),
                       [](const std::string& path) { return backend::path_is_remote(path); });
}

Result<void> desktop_trash_path(const std::filesystem::path& path)
{
    QUORV_TRY_VOID(move_to_trash(path));
    return {};
}

void start_removal(WindowState& window, std::vector<std::string> paths, RemovalKind kind,
                   editor::TrashFunction trash)
{
    assert_on_event_loop();
    if (!window.docs.workspace || paths.empty())
        return;
    // The root is copied here, on the event loop, so that the job never has to read the window.
    std::vector<std::filesystem::path> roots{window.docs.workspace->root};
    // Has to be worked out before the paths are moved into the job below.
    const bool remote = std::any_of(paths.begin(), paths.end(), [](const std::string& path) {
        return backend::path_is_remote(path);
    });
    auto [sender, receiver] = make_one_shot<std::vector<RemovalOutcome>>();
    AppMessage wake(
        AppMessageKind::RunOnWindow,
        AppPayload(
            make_window_action([receiver = std::move(receiver)](WindowState& target) mutable {
                // The receiver is empty if the job sent nothing, and then the window is left as it
                // is.
                if (std::optional<std::vector<RemovalOutcome>> outcomes = receiver.try_take())
                    trash_or_delete_done(target, std::move(*outcomes));
            })));
    // One remote path is enough to give the whole batch its own thread instead of a pool slot. The
    // job captures values only, no reference to the window; the wake message brings the window in
    // later.
    run_window_job(
        window, remote ? JobPlace::OwnThread : JobPlace::Pool,
        [paths = std::move(paths), roots = std::move(roots), kind, trash = std::move(trash),
         sender = std::move(sender)]() mutable {
            sender.send(editor::trash_each_path(paths, kind, roots, trash));
        },
        std::move(wake));
}

void trash_or_delete_done(WindowState& window, std::vector<RemovalOutcome> outcomes)
{
    assert_on_event_loop();
    std::vector<std::string> removed;
    for (const RemovalOutcome& outcome : outcomes) {
        // Failures are reported one by one and kept out of the removed list, so the tabs and
        // recent entries of files that are still there are not touched.
        if (outcome.error)
            notice_failure(window, outcome);
        else
            removed.push_back(outcome.path);
    }
    // With nothing removed there is no state to update and no summary to show; the error notices
    // already tell the story.
    if (removed.empty())
        return;
    close_removed_tabs(window, removed);
    queue_parent_scans(window, removed);
    forget_removed_paths(window, removed);
    // Each summary is empty when no path ended that way. As at least one path was removed, they
    // are not both empty below.
    std::optional<std::string> trashed = summary(outcomes, RemovalKind::Trash);
    std::optional<std::string> deleted = summary(outcomes, RemovalKind::Delete);
    if (trashed && deleted) {
        // Some paths of a trash request were remote and are gone for good: say so beside the
        // trash summary rather than counting them as trashed.
        Notice notice;
        notice.text = std::move(*trashed);
        notice.detail = std::move(*deleted);
        notice.display = std::chrono::seconds(5);
        notice.kind = NoticeKind::Warning;
        push_notice(window, std::move(notice));
    } else {
        show_notice(window, trashed ? std::move(*trashed) : std::move(*deleted));
    }
    // Comes last, so that the refresh sees the closed tabs and shortened lists.
    refresh_window_state(window);
    mark_redraw(window);
}

bool doc_under_removed_path(std::span<const std::string> removed, const editor::Document& doc)
{
    // The path is tested first, as an untitled document has none to compare. A modified document
    // is kept open even though its file is gone, because its text exists nowhere else.
    return doc.path && !core::doc_is_modified(doc) && under_any(removed, *doc.path);
}

void forget_removed_paths(WindowState& window, std::span<const std::string> removed)
{
    if (removed.empty())
        return;
    std::erase_if(window.recent.paths,
                  [&](const std::string& path) { return under_any(removed, path); });
    // These entries are pairs with the path first; both lists are filtered by the same rule.
    std::erase_if(window.recent.timed,
                  [&](const auto& entry) { return under_any(removed, entry.first); });
}

} // namespace quorv::app
