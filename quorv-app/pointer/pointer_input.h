#pragma once

#include "quorv-app/app/window_system.h"

#include <cstdint>

// The pointer of a window: motion keeps the hover and moves the drag in progress, a press
// acts on what lies under it (and may start a drag), the release completes what the press
// started. Positions are logical pixels of the window. Event-loop thread only.
namespace quorv::app {

struct WindowState;

/// The window system's pointer buttons.
enum class PointerButton : std::uint8_t {
    Left = 1,
    Middle = 2,
    Right = 3,
    Back = 4,
    Forward = 5,
};

/// The pointer moved to (x, y): the hovered element, the scrollbar the pointer is near and the
/// running drag follow it.
void pointer_dispatch(WindowState& window, float x, float y);

/// The pointer left the window: nothing is hovered.
void pointer_left(WindowState& window);

/// A button went down at (x, y).
void pointer_press_dispatch(WindowState& window, PointerButton button, float x, float y);

/// A button went up: the press's drag ends and what it changed is kept (the sidebar width is
/// remembered).
void pointer_release(WindowState& window, PointerButton button);

/// Ends every press and drag without completing it (the window lost the focus).
void pointer_cancel_all(WindowState& window);

/// What the window system does with a press at (x, y) of a window that draws its own
/// decorations: the free top band moves the window, the border resizes it.
WindowDragArea pointer_window_drag_area(const WindowState& window, float x, float y);

} // namespace quorv::app
