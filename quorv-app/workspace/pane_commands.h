#pragma once

#include "quorv-editor/panes/pane_commands.h"

namespace quorv::app {

struct WindowState;

/// "Split Right" (direction 0) and "Split Down" (1): a new pane beside the current one shows
/// the active tab at the same caret and scroll and becomes current. False without an active
/// tab.
bool pane_split_with_active_tab(WindowState& window, std::uint8_t direction);

/// "Move to New Split Right" and "Move to New Split Below": as a split, and the tab leaves the
/// pane it came from. Refused (false) unless that pane has another tab to keep.
bool pane_move_active_tab_to_split(WindowState& window, std::uint8_t direction);

/// "Join All Splits": one pane holding every tab, then the window lays itself out again.
void panes_join_all(WindowState& window);

/// "Next Split" and "Previous Split": focuses the neighbouring pane, wrapping around.
void panes_focus_neighbour(WindowState& window, editor::PaneDirection direction);

/// "Toggle Expanded Split": the current pane fills the editor area or shares it again; nothing
/// happens with a single pane.
void panes_toggle_expanded(WindowState& window);

} // namespace quorv::app
