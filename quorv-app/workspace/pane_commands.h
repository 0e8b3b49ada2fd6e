#pragma once

#include "quorv-editor/panes/pane_commands.h"

namespace quorv::app {

struct WindowState;

/// "Join All Splits": one pane holding every tab, then the window lays itself out again.
void panes_join_all(WindowState& window);

/// "Next Split" and "Previous Split": focuses the neighbouring pane, wrapping around.
void panes_focus_neighbour(WindowState& window, editor::PaneDirection direction);

/// "Toggle Expanded Split": the current pane fills the editor area or shares it again; nothing
/// happens with a single pane.
void panes_toggle_expanded(WindowState& window);

} // namespace quorv::app
