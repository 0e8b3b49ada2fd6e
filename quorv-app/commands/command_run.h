#pragma once

#include "quorv-app/commands/command_available.h"
#include "quorv-app/command_id.h"
#include "quorv-app/commands/focus_area.h"

// The one entry point that runs a command in a window, for keys, menus, the command picker and
// the Vim commands alike. Event-loop thread only.
namespace quorv::app {

struct WindowState;

/// Runs one command where it applies: an unavailable command does nothing; a focused text
/// field takes the clipboard, undo and select-all commands; the rest reach the command's
/// handler. True when the command was handled; false when it is unavailable here or its
/// handler had nothing to act on, so that a caller can try the next binding of the key or hand
/// the key to the focused area. A handled command asks for a repaint and starts pending file
/// tree scans.
bool command_run(WindowState& window, CommandId id);

} // namespace quorv::app
