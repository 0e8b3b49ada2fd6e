/*
 * Keeps the window's own recent list and queues matching changes to the stored state record.
 * Adding a file resolves its path, filters it, updates the window at once and then hands a closure
 * to the state writer. Folders go just to the stored record, and seeding goes the other way, from
 * a record into the window.
 */
#include "quorv-app/workspace/recent_files.h"

#include "quorv-app/app/state_update.h"
#include "quorv-app/app/window_state.h"
#include "quorv-config/state/recent.h"
#include "quorv-core/thread.h"
#include "quorv-editor/files/path_within.h"
#include "quorv-editor/panes/document_set.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace quorv::app {

namespace {

constexpr std::size_t k_window_recent_limit = 50;

/// Microseconds since the epoch; 0 for a clock before it.
std::uint64_t now_micros()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since).count();
    return micros < 0 ? 0 : static_cast<std::uint64_t>(micros);
}

void note_in_window(RecentFiles& recent, const std::string& path, std::uint64_t time)
{
    // Removing the old entry first moves a reopened path to the front without listing it twice.
    std::erase(recent.paths, path);
    recent.paths.insert(recent.paths.begin(), path);
    // Entry 51 falls off the end, which is the one noted longest ago.
    if (recent.paths.size() > k_window_recent_limit)
        recent.paths.resize(k_window_recent_limit);
    std::erase_if(recent.timed, [&](const auto& entry) { return entry.first == path; });
    recent.timed.emplace_back(path, time);
}

} // namespace

void recent_files_add(WindowState& window, const std::string& path)
{
    assert_on_event_loop();
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    const std::string resolved =
        editor::docs_resolve_path(window.docs, error ? path : absolute.string());
    if (window.docs.workspace && editor::path_is_within(resolved, window.docs.workspace->root))
        return;
    // The overload taking an error code does not throw; a missing path simply counts as no regular
    // file.
    if (!std::filesystem::is_regular_file(resolved, error))
        return;
    const std::uint64_t time = now_micros();
    note_in_window(window.recent, resolved, time);
    StateUpdate update;
    // Captures copies, so the queued change does not depend on the caller's string.
    update.change = [resolved, time](config::StateRecord& record) {
        if (!config::state_path_in_known_folder(record, resolved))
            config::state_note_recent_file(record, resolved, time);
    };
    update.completion = state_write_failure_to_stderr;
    (void)window_queue_state_update(window, std::move(update));
}

void recent_folder_add(WindowState& window, const std::string& folder)
{
    assert_on_event_loop();
    const std::uint64_t time = now_micros();
    StateUpdate update;
    update.change = [folder, time](config::StateRecord& record) {
        config::state_note_recent_folder(record, folder, time);
    };
    update.completion = state_write_failure_to_stderr;
    (void)window_queue_state_update(window, std::move(update));
}

void recent_files_seed(WindowState& window, const config::StateRecord& record)
{
    // Each note goes to the front, so the walk runs backwards to keep the record's order: A, B, C
    // is inserted as C, B, A and reads A, B, C again.
    for (auto it = record.recent_files.rbegin(); it != record.recent_files.rend(); ++it)
        note_in_window(
            window.recent, *it,
            config::state_opened_time(record, *it, config::RecentKind::File).value_or(0));
}

} // namespace quorv::app
