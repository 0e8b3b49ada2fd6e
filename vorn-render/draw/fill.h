#pragma once

#include "vorn-render/draw/pixel_target.h"
#include "vorn-render/draw/wall.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

namespace vorn::render {

/// Corner radii top-left, top-right, bottom-right, bottom-left.
using CornerRadii = std::array<float, 4>;

/// The parts of one row that a fill around a hole paints: [a0, a1) left of the hole and
/// [b0, b1) right of it (an empty part has equal ends).
struct HoleRowSpans {
    std::int32_t a0, a1, b0, b1;
};

/// The spans of row y within columns [x0, x1) outside the hole (the whole row without one).
HoleRowSpans fill_hole_row_spans(const std::optional<FillHole>& hole, std::int32_t y,
                                 std::int32_t x0, std::int32_t x1);

/// Signed distance from the pixel centre (px, py) to the edge of a rounded box centred at (cx,
/// cy) with half sizes hw and hh and corner radius r: negative inside.
inline float rounded_box_distance(float px, float py, float cx, float cy, float hw, float hh,
                                  float r)
{
    float qx = std::fabs(px - cx) - hw + r;
    float qy = std::fabs(py - cy) - hh + r;
    float mx = std::max(qx, 0.0f);
    float my = std::max(qy, 0.0f);
    return std::min(std::max(qx, qy), 0.0f) + std::sqrt(mx * mx + my * my) - r;
}

/// Fills a device rectangle with one pixel (straight alpha), around an optional hole, or with the
/// wall when one is given (`wall` carries its colour words). Large fills are split into row
/// bands on the paint pool, up to the target's `bands`.
void target_fill_rect(const PixelTarget& target, DeviceRect rect, std::uint32_t pixel,
                      DeviceRect clip, const std::optional<FillHole>& hole, const WallPaint* wall);

/// Fills a device rectangle with anti-aliased rounded corners (radii in device pixels); falls
/// back to `target_fill_rect` when every radius is at most 0.5. Painted on the calling thread.
void fill_rounded_rect_device(const PixelTarget& target, DeviceRect rect, CornerRadii radii,
                              std::uint32_t pixel, DeviceRect clip,
                              const std::optional<FillHole>& hole, const WallPaint* wall);

} // namespace vorn::render
