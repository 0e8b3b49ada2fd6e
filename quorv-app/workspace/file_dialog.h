#pragma once

#include "quorv-app/workspace/portal_file_chooser.h"

#include <string>

// The Open command: the desktop's file chooser on a thread of its own, and the editor's own
// path prompt when no chooser answers, so that the command always leads somewhere. Event-loop
// thread only.
namespace quorv::app {

struct WindowState;

/// Shows the chooser for files to open, starting in the workspace's folder or the active
/// file's. The answer comes back to the window: chosen files open in tabs; without a chooser
/// the open-path prompt takes over.
void open_file_dialog(WindowState& window);

/// Applies the chooser's answer to an Open request.
void open_file_dialog_answer(WindowState& window, PortalFileAnswer answer);

/// Opens the path prompt, filled with the folder the chooser would have started in.
void open_path_prompt(WindowState& window);

/// Opens a path the user chose or typed: a folder as a workspace, anything else in a tab (a
/// file that does not exist yet opens as a new file) recorded among the recent files.
void open_chosen_path(WindowState& window, const std::string& path);

} // namespace quorv::app
