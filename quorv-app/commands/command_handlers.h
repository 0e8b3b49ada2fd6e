#pragma once

#include "quorv-app/command_id.h"

// The handler of each command, run by `command_run` once availability, the focused text field
// and the views that take commands over are settled. Event-loop thread only.
namespace quorv::app {

struct WindowState;

/// Runs the command's handler; false for a command without one or whose handler found nothing
/// to act on.
bool command_handler_run(WindowState& window, CommandId id);

/// Whether the command has a handler in this build (menus and tests read it).
bool command_has_handler(CommandId id);

/// The Go to Line command: closes an open go-to-line or go-to-offset prompt, else opens the
/// go-to-offset prompt over a hex view or the go-to-line prompt over a text document.
bool go_to_line_prompt_toggle(WindowState& window);

} // namespace quorv::app
