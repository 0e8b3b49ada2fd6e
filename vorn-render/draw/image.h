#pragma once

#include "vorn-render/draw/canvas.h"

#include <cstdint>
#include <span>

namespace vorn::render {

/// The opacity images are faded by: the canvas opacity times the colour mix factor, 0..255.
std::uint32_t canvas_image_opacity(const Canvas& canvas);

/// Draws straight RGBA pixels (w x h, rows of w x 4 bytes) one image pixel per device pixel
/// with its top left at logical (x, y), faded by the canvas opacity.
void canvas_draw_image_rgba(Canvas& canvas, std::uint32_t w, std::uint32_t h,
                            std::span<const std::uint8_t> pixels, const LogicalRect& clip, float x,
                            float y);

/// Stretches an RGBA image onto a logical rectangle with nearest-pixel sampling.
void canvas_draw_image_scaled(Canvas& canvas, const LogicalRect& destination, std::uint32_t w,
                              std::uint32_t h, std::span<const std::uint8_t> pixels,
                              const LogicalRect& clip);

} // namespace vorn::render
