#pragma once

#include "vorn-render/draw/pixel_target.h"
#include "vorn-render/draw/wall.h"

#include <array>
#include <cstdint>
#include <optional>

namespace vorn::render {

/// Corner radii top-left, top-right, bottom-right, bottom-left.
using CornerRadii = std::array<float, 4>;

/// The pixel rows of `rect` cut by the clip, the target clip and the target size.
DeviceRect fill_clip(const PixelTarget& target, const DeviceRect& rect, const DeviceRect& clip);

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
