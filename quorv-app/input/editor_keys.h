#pragma once

#include "quorv-app/app/window_system.h"

#include <string_view>

// The editor area's own keys: what a key does in the main editor area when no binding took
// it. Only the keys of plain typing live here (Enter, Backspace, Delete, Tab, the arrows, Home
// and End); the command dispatcher's bindings come first and take over the rest.
namespace quorv::app {

struct WindowState;

/// Handles a key in the main editor area: its typed text (without Control, Alt or Super) is
/// inserted, the keys above edit or move the carets. True when the key did something.
bool main_area_key(WindowState& window, const KeyInput& key);

/// Inserts typed or committed text at every caret of the active document, when it takes
/// edits (a document tab, not read-only, loaded). Restarts the caret blink.
void editor_type_text(WindowState& window, std::string_view text);

} // namespace quorv::app
