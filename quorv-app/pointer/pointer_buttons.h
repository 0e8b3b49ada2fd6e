#pragma once

#include <cstdint>

// The pointer buttons other than the left one: the right button opens the menu of what lies
// under it, the middle button pastes the primary selection into the text or closes a tab, and
// the back and forward buttons run their bindings (navigation history by default). Also the
// pointer's side of the open choice menu. Event-loop thread only.
namespace quorv::app {

struct WindowState;
enum class PointerButton : std::uint8_t;

/// A press of the right, middle, back or forward button at (x, y) that no dialog, popup or
/// overlay took.
void other_button_press(WindowState& window, PointerButton button, float x, float y);

/// A press while the choice menu is open: a left press on a row chooses it; a press elsewhere
/// in the menu does nothing; a press outside closes the menu. True when the press ends there,
/// which is every press but a right one outside the menu (that one goes on to open the menu
/// of what lies under it).
bool choice_menu_pointer_press(WindowState& window, PointerButton button, float x, float y);

/// The tab-list button of `pane`'s overflowing tab row, pressed at (x, y): a menu of the
/// pane's tabs in row order; the chosen one becomes the pane's active tab.
void tab_list_menu_open(WindowState& window, std::uint32_t pane, float x, float y);

/// The row of the open choice menu under the pointer becomes its highlighted row.
void choice_menu_pointer_motion(WindowState& window, float x, float y);

} // namespace quorv::app
