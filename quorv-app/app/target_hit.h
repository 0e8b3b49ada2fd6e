#pragma once

#include "quorv-app/view/ui_target.h"

namespace quorv::app {

struct WindowState;

/// The element under a point (window coordinates, logical pixels) from the hit records the
/// last frame left: nothing while a modal dialog or menu is open or a tree or tab drag runs,
/// the pressed splitter or scrollbar while it is dragged, else the topmost recorded element.
UiTarget hit_test_ui_target(const WindowState& window, float x, float y);

/// Makes the element the hovered one (none while a modal dialog or menu is open). The frame
/// then needs repainting only where the old and the new element were recorded; see
/// `frame_damage_take`.
void set_hover_target(WindowState& window, const UiTarget& target);

/// The pointer moved to (x, y) in logical pixels: the hover follows the element under it.
void frame_pointer_moved(WindowState& window, float x, float y);

/// The pointer left the window: nothing is hovered.
void frame_pointer_left(WindowState& window);

} // namespace quorv::app
