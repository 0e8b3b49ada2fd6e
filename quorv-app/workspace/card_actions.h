#pragma once

#include "quorv-editor/view/editor_area.h"

// The buttons of the card the editor area shows in place of a text it cannot show (binary, too
// large, unreadable): each acts on the active tab. Event-loop thread only.
namespace quorv::app {

struct WindowState;

/// Runs a card button's action on the active tab; nothing without a tab with a file path.
void editor_card_action(WindowState& window, editor::PlaceholderAction action);

/// Enter on a card runs its first button; false when the active tab shows no card with
/// buttons.
bool editor_card_enter(WindowState& window);

/// Reopens the active tab's file in the hex view; a tab with unsaved changes is left alone and
/// says so.
void reopen_active_as_hex(WindowState& window);

} // namespace quorv::app
