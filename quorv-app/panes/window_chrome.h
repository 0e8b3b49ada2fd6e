#pragma once

#include "quorv-app/view/frame_state.h"
#include "vorn-render/draw/canvas.h"

#include <array>
#include <cstddef>
#include <span>

namespace quorv::app {

struct WindowState;

/// The corner radii `cut_panel_corners` gives a panel card: 10, or for a corner that lies within
/// the window's own rounded corner (both offsets from the window edges in [-0.5, R)) the radius
/// max(R - max(offsets, 0), R / 2), so that the card follows the window's curve.
std::array<float, 4> panel_corner_radii(const Rect& rect, const Rect& window,
                                        const std::array<float, 4>& window_radius);

/// Paints the frame colour over the corner areas of a card outside its rounded corners: one
/// pass when the four radii agree, else one per quadrant.
void cut_panel_corners(WindowState& window, vorn::render::Canvas& canvas, const Rect& rect);

/// The first log tab shown: stepping back from the active tab while the tabs up to it, 4 px
/// apart, still fit in `room`.
std::size_t log_panel_first_tab(std::span<const float> tab_widths, std::size_t active, float room);

/// The git log panel with its header buttons and tab row, when the panel hosts log views.
void paint_log_panel(WindowState& window, vorn::render::Canvas& canvas);

/// The sidebar toggle button, with its hover fill.
void paint_sidebar_toggle(WindowState& window, vorn::render::Canvas& canvas);

/// Minimise, maximise or restore, and close of a window that draws its own decorations.
void paint_window_buttons(WindowState& window, vorn::render::Canvas& canvas);

/// After the status bar: the rounded corners of the sidebar, editor, dock panel and git log
/// panel cards.
void paint_corner_pass(WindowState& window, vorn::render::Canvas& canvas);

} // namespace quorv::app
