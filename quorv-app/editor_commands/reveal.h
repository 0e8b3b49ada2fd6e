#pragma once

#include "quorv-app/cli/command_line.h"

#include <cstdint>

// Moving the caret of a tab to a place named from outside the editor (the command line, a
// forwarded launch) and showing it.
namespace quorv::app {

struct WindowState;

/// Moves the active tab's caret to the position (clamped to its text) and scrolls its line to a
/// third of the view's height; nothing without an active tab.
void reveal_location_in_active_tab(WindowState& window, const GotoPosition& position);

/// Runs `reveal_location_in_active_tab` for the document once it has loaded (at once when it
/// already has), with that document made active.
void reveal_after_load(WindowState& window, std::uint64_t document_id, GotoPosition position);

} // namespace quorv::app
