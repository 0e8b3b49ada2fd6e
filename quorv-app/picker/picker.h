#pragma once

#include "quorv-app/picker/picker_state.h"

#include <optional>
#include <string_view>

// The overlay picker: one floating list over the editor area with a query field. Quick open
// lists the workspace's files and, by the query's first character, commands (">"), the active
// document's symbols ("@") or a line to go to (":"). Event-loop thread only.
namespace quorv::app {

struct KeyInput;
struct WindowState;

/// Opens the picker of `kind` with `query` typed into its field (the caret after it), replacing
/// an open one; the picker takes the focus and its rows are computed.
void picker_open(WindowState& window, PickerKind kind, std::string_view query = {});

/// Closes the picker; the focus goes back to the editor when the picker had it.
void picker_close(WindowState& window);

bool picker_is_open(const WindowState& window);

/// The mode the open picker's rows are in; none when no picker is open.
std::optional<PickerMode> picker_mode(const WindowState& window);

/// A key while the picker has the focus: Up, Down, PageUp, PageDown move the selection, Enter
/// chooses the selected row, Escape closes; other keys edit the query. True when taken.
bool picker_key(WindowState& window, const KeyInput& key);

/// Recomputes the rows after the query changed (typing, paste, undo); nothing when the query
/// still reads as it did.
void picker_query_changed(WindowState& window);

/// Chooses the selected row: runs the command, opens the file, goes to the line or symbol.
void picker_accept(WindowState& window);

/// A pointer press: a click on a row chooses it, a press elsewhere inside the overlay keeps it
/// open; a press outside closes the picker and is not taken. True when the press was taken.
bool picker_pointer_press(WindowState& window, float x, float y);

/// Pointer motion: the row under the pointer is hovered. True when the pointer is over the
/// overlay.
bool picker_pointer_motion(WindowState& window, float x, float y);

/// The commands that open pickers: the command picker, quick open and go to symbol. Each
/// closes its picker when it shows already. Open Recent File opens the recent files, or moves
/// to the next row when they show already.
bool picker_command(WindowState& window, CommandId id);

} // namespace quorv::app
