#pragma once

#include <cstdint>

// The sidebar's resize strip: a drag sets the sidebar's width (hiding it when pulled narrower
// than it can be), a double click puts the width back to its default, and the width is
// remembered in the window state file when the press ends. Event-loop thread only.
namespace quorv::app {

struct WindowState;
struct PointerDrag;

/// The width a double click on the strip gives back.
inline constexpr float sidebar_default_width = 300;
/// Below this width a drag hides the sidebar.
inline constexpr float sidebar_collapse_width = 115;
/// The narrowest sidebar shown.
inline constexpr float sidebar_min_width = 230;

/// A press on the strip: the `clicks`-th click at x. A double click resets the width and
/// stores it; a single one starts the width drag.
void sidebar_resize_press(WindowState& window, std::uint8_t clicks, float x);

/// The width drag at x.
void sidebar_width_drag(WindowState& window, const PointerDrag& drag, float x);

/// Stores the sidebar's width, rounded, as the state file's remembered panel width; nothing
/// without a state file.
void sidebar_width_persist(WindowState& window);

/// Shows the sidebar, or hides it (the keyboard leaves it for the editor); the sidebar icon and
/// Toggle Sidebar.
void sidebar_toggle(WindowState& window);

} // namespace quorv::app
