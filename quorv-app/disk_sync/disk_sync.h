#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Keeping open documents in step with their files on disk. Jobs look at the files (status
// checks), re-read files that changed under unmodified documents, and reload documents on
// request; their results come back on the window's disk channel with `DiskSyncReady`, and only
// the newest request per document counts. A change under unsaved edits is never applied: the
// document is marked as conflicting instead, so nothing on disk or in the buffer is lost.

namespace quorv::app {

class HandlerTable;
struct WindowState;

/// What the disk results need from features above this one.
struct DiskSyncHooks {
    /// The key that runs Undo, as the user reads it; none when Undo has no key.
    std::function<std::optional<std::string>()> undo_key_label;
    /// Scrolls the active tab so that its caret shows (after the caret followed a growing file).
    std::function<void(WindowState& window)> reveal_caret;
};

/// Starts status checks of the open documents showing one of the paths (compared component by
/// component), leaving out those whose save is in flight.
void disk_check_paths(WindowState& window, const std::vector<std::string>& paths);

/// Status checks of every open document with a path: when the window gains the focus.
void disk_check_open_documents(WindowState& window);

/// Reload from Disk: every open document with a path is read again in full. A document with
/// unsaved edits takes the disk text as one undoable step, so Undo brings the edits back.
void reload_from_disk(WindowState& window);

/// The central case of `DiskSyncReady`: drains the disk channel and applies what is current.
void handle_disk_sync_ready(WindowState& window, const DiskSyncHooks& hooks = {});

void register_disk_sync_handlers(HandlerTable& table, DiskSyncHooks hooks);

} // namespace quorv::app
