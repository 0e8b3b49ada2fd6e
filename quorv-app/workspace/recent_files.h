#pragma once

#include <string>

namespace quorv::config {
struct StateRecord;
} // namespace quorv::config

// The recent lists as files and folders open: the window's own list at once (the pickers read
// it), state.json through the state writer. Event-loop thread only.
namespace quorv::app {

struct WindowState;

/// Records a file opened explicitly (the Open dialog, the command line, a drop, a recent entry).
/// Nothing for a file inside the open workspace, a folder or a path that is no existing file;
/// state.json also leaves out files inside a remembered folder.
void recent_files_add(WindowState& window, const std::string& path);

/// Records a folder opened as the window's workspace.
void recent_folder_add(WindowState& window, const std::string& folder);

/// The window's recent files start from those state.json remembers.
void recent_files_seed(WindowState& window, const config::StateRecord& record);

} // namespace quorv::app
