#pragma once

#include "quorv-app/app/window_placement.h"
#include "quorv-core/result.h"

#include <chrono>
#include <filesystem>
#include <optional>

namespace quorv::config {
struct StateRecord;
} // namespace quorv::config

namespace quorv::app {

/// "state.json" in the state directory: $XDG_STATE_HOME/quorv when that is an absolute path,
/// else ~/.local/state/quorv. None without either.
std::optional<std::filesystem::path> state_file_path();
std::optional<std::filesystem::path> state_file_path_from(const char* xdg_state_home,
                                                          const char* home);

/// The placement of the last window ("window" in the state file); kind `None` when the file,
/// the member or its fields are missing or unreadable. Reads the disk.
WindowPlacement state_file_read_placement(const std::filesystem::path& state_path);

/// The sidebar width the state file remembers ("panelWidth"), at least the narrowest sidebar
/// (230); none when it is absent or not a finite number.
std::optional<float> state_saved_sidebar_width(const config::StateRecord& record);

/// Stores the placement as the state file's "window" through the process's state writer:
/// under the lock file "state.lock" beside it, read, changed and written back atomically; a
/// damaged file is moved to "state.damaged" and replaced. Waits at most `limit` (the exit of
/// the program must not hang on a lock another process holds) and fails with kind timed out
/// when the write was not done by then; it is still done once the lock is free.
Result<void>
state_file_store_placement(const std::filesystem::path& state_path,
                           const WindowPlacement& placement,
                           std::chrono::steady_clock::duration limit = std::chrono::seconds(5));

} // namespace quorv::app
