#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-app/theme/theme.h"
#include "quorv-app/view/icon_table.h"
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

/// Draws icon `number` of the built-in vector icon table centred on (cx, cy). `size` is the
/// side of the icon's 18-unit drawing area in logical pixels (the whole 24-unit box is
/// size x 4/3 and clips the drawing together with `clip`); `rotation` is in radians, clockwise
/// on screen; strokes are `stroke` logical pixels wide with square caps and round joins. Tinted
/// fills take the colour at 0.14 of its alpha. Unknown numbers and sizes of 0 draw nothing.
void draw_icon(vorn::render::Canvas& canvas, std::uint16_t number, const Rgba& colour,
               const Rect& clip, float cx, float cy, float size, float rotation, float stroke);

} // namespace quorv::app
