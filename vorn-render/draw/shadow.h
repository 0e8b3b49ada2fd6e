#pragma once

#include "vorn-render/draw/canvas.h"

#include <cstdint>
#include <optional>

namespace vorn::render {

/// The device rectangle and corner radius of a logical rounded rectangle, as a fill hole.
FillHole canvas_device_rounded_rect(const Canvas& canvas, const LogicalRect& rect, float radius);

/// The alpha (0..peak) of a soft shadow at device pixel (x, y): smoothstep over the signed
/// distance to the rounded rectangle, peak/2 on its edge, peak from `blur` inside.
std::uint32_t shadow_alpha(float cx, float cy, float hw, float hh, float radius, float blur,
                           float peak, std::int32_t x, float py);

/// A soft shadow of a rounded rectangle moved down by `y_offset`, leaving out `hole`.
void canvas_draw_rounded_shadow(Canvas& canvas, const LogicalRect& rect, const Colour& colour,
                                const std::optional<FillHole>& hole, float radius, float blur,
                                float y_offset);

/// A rounded rectangle minus a hole (a border ring).
void canvas_fill_rounded_ring(Canvas& canvas, const LogicalRect& rect, const Colour& colour,
                              const FillHole& hole, float radius);

void canvas_fill_rounded_rect_clipped(Canvas& canvas, const LogicalRect& rect, const Colour& colour,
                                      const LogicalRect& clip, float radius);
void canvas_fill_rounded_rect_clipped_over_wall(Canvas& canvas, const LogicalRect& rect,
                                                const Colour& colour, const LogicalRect& clip,
                                                float radius);

/// Paints the colour (or the window background image) over the four corner areas outside a
/// rounded rectangle, rounding off what is already painted.
void canvas_mask_rounded_corners(Canvas& canvas, const LogicalRect& rect, const Colour& colour,
                                 float radius);

} // namespace vorn::render
