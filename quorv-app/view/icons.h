#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-app/theme/theme.h"
#include "quorv-app/view/shapes.h"
#include "vorn-render/draw/canvas.h"

#include <cstdint>

namespace quorv::app {

/// Numbers of the built-in icons the window frame draws.
namespace icon {
inline constexpr std::uint16_t file = 1;
inline constexpr std::uint16_t close = 17;
inline constexpr std::uint16_t panel_hide = 23;
inline constexpr std::uint16_t panel_maximise = 41;
inline constexpr std::uint16_t panel_to_editor = 42;
inline constexpr std::uint16_t window_minimise = 101;
inline constexpr std::uint16_t regex = 119;
inline constexpr std::uint16_t magnifier = 125;
inline constexpr std::uint16_t panel_restore = 128;
/// Plus 1 while the sidebar is shown.
inline constexpr std::uint16_t sidebar_toggle = 129;
inline constexpr std::uint16_t window_maximise = 154;
inline constexpr std::uint16_t window_restore = 155;
} // namespace icon

/// Draws icon `number` of the built-in vector icon table centred on (cx, cy), scaled so that
/// its box is `size` logical pixels, rotated by `rotation` radians, stroked `stroke` wide and
/// clipped to `clip`. Icons the table does not hold yet draw nothing.
void draw_icon(vorn::render::Canvas& canvas, std::uint16_t number, const Rgba& colour,
               const Rect& clip, float cx, float cy, float size, float rotation, float stroke);

/// Whether the table holds the icon.
bool icon_known(std::uint16_t number);

} // namespace quorv::app
