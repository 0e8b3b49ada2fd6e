#pragma once

#include "quorv-app/workspace/tab_switch_state.h"

#include <cstddef>

// Moving between the tabs of the current pane from the keyboard: stepping in tab order, going
// to a numbered tab, the most-recently-used switcher, and a new untitled tab. Event-loop
// thread only.
namespace quorv::app {

struct WindowState;

/// The next (or previous) open tab of the current pane becomes active, wrapping at the ends.
/// False without an open tab.
bool tab_step(WindowState& window, bool forward);

/// The tab at `number` (1-based) of the current pane becomes active; false when there is no
/// such tab.
bool tab_go_to_number(WindowState& window, std::size_t number);

/// Opens the switcher on the previously used tab (forward) or the least recently used one, or
/// moves its selection when it is open. The selected tab is shown at once; the order of use
/// stays frozen until the switcher ends. False without an open tab.
bool tab_switch(WindowState& window, bool forward);

/// Called when the held modifiers change: the switcher ends once none of the modifiers it
/// opened with is held, and the shown tab counts as used.
void tab_switcher_modifiers_changed(WindowState& window, std::uint16_t modifiers);

/// Opens an empty untitled tab after the open ones and gives it the keyboard.
void tab_new_untitled(WindowState& window);

} // namespace quorv::app
