#pragma once

#include "quorv-app/command_id.h"

// The File commands over the window's tabs and the active tab's file: saving every modified
// document, closing the other or all tabs of the pane, a new empty window, and copying the
// active file's path or name. Event-loop thread only.
namespace quorv::app {

struct WindowState;

/// Save All: every modified document of the window with a file is saved; documents without
/// one keep waiting for Save As.
void save_all_tabs(WindowState& window);

/// Close Other Tabs (keep the active one) / Close All Tabs of the current pane. Tabs without
/// unsaved changes close at once; the first one with changes asks as a closing tab does, so
/// nothing is lost, and the command closes the rest when run again.
void tabs_close_others(WindowState& window, bool keep_active);

/// New Window: an empty window, opened by the event loop.
void new_window_request(WindowState& window);

/// Copy Path, Copy Relative Path (to the workspace root, the full path outside it), Copy File
/// Name and Copy Path of Active File, for the active tab's file; "The current tab has no
/// file" without one.
void copy_path_command(WindowState& window, CommandId id);

} // namespace quorv::app
