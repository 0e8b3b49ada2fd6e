#pragma once

#include "quorv-app/command_id.h"
#include "quorv-core/editing/operation.h"

#include <cstdint>
#include <optional>

// The one way an edit or a caret motion reaches the active document of a window, and the Edit,
// cursor, selection and multi-cursor commands built on it.
namespace quorv::app {

struct WindowState;

/// Applies one editor action to every cursor of the active document: refuses edits the
/// document's guard refuses (one notice with the guard's message), then runs the follow-up work
/// that keeps the window consistent (pointer gestures ended, list numbering, derived state,
/// the scroll following the caret, the input time and a repaint). Without an active document
/// with a text view the action is dropped. Event-loop thread only.
void editor_apply_action(WindowState& window, core::EditorAction action);

/// Runs the editor's own command `id` (undo and redo, clipboard, select all, caret and line
/// commands, multi-cursor commands). False for ids it does not handle, so the caller may offer
/// the command elsewhere; true once the command was handled, whether or not it changed anything.
bool editor_command(WindowState& window, CommandId id);

/// The action a command stands for, built as its key would build it (the line start and end
/// commands extend while Shift is held); none for commands that are not editor actions.
std::optional<core::EditorAction> editor_command_action(const WindowState& window, CommandId id);

/// The typing switches of the window's configuration, handed to the cursor engine with every
/// action.
core::AutoPairOptions editor_typing_options(const WindowState& window);

/// The page step of the editor view: one row less than the rows that fit, at least 1.
std::uint64_t editor_page_step(const WindowState& window);

} // namespace quorv::app
