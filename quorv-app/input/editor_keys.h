#pragma once

#include "quorv-app/app/window_system.h"
#include "quorv-core/editing/operation.h"

#include <optional>
#include <string_view>

// The editor area's own keys: what a key does in the main editor area when no binding took
// it. The named keys of typing and caret motion (Enter, Backspace, Delete, Tab, the arrows,
// Page Up and Down, Home and End) become editor actions; the command dispatcher's bindings
// come first and take over the rest.
namespace quorv::app {

struct WindowState;

/// The editor action a named key stands for with its modifiers; none for keys the editor area
/// does not handle (and for Up and Down with Alt held).
std::optional<core::EditorAction> editor_key_action(const KeyInput& key);

/// Handles a key in the main editor area: its typed text (without Control, Alt or Super) is
/// inserted, the keys above edit or move the carets. True when the key went to the active
/// document.
bool main_area_key(WindowState& window, const KeyInput& key);

/// Inserts typed or committed text at every caret of the active document while the editor has
/// the keyboard.
void editor_type_text(WindowState& window, std::string_view text);

} // namespace quorv::app
