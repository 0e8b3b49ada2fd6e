#pragma once

#include "vorn-render/region.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vorn::render {

/// A painter's colour: straight (not premultiplied) red, green, blue and alpha, nominally 0..1.
struct Colour {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;
};

/// A rectangle in logical units (one unit is `scale` device pixels).
struct LogicalRect {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
};

/// Borrowed 32-bit pixels (0xAARRGGBB, rows top to bottom) that drawing writes. Row y of the
/// device lives at (y - first_row) x stride; a target can be one horizontal band of a frame.
/// Nothing is ever written outside `clip`.
struct PixelTarget {
    std::uint32_t* pixels = nullptr;
    /// Pixels addressable from `pixels`.
    std::uint64_t len = 0;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t stride = 0;
    DeviceRect clip;
    std::uint64_t first_row = 0;
    /// The most row bands one operation may be split into (1: never).
    std::uint64_t bands = 1;
    /// Fills blend all four channels; otherwise every written pixel gets alpha 0xFF.
    bool keeps_alpha = false;
};

/// A target over a whole frame of width x height tightly packed pixels.
inline PixelTarget whole_target(std::uint32_t* pixels, std::uint32_t width, std::uint32_t height)
{
    PixelTarget target;
    target.pixels = pixels;
    target.len = std::uint64_t(width) * height;
    target.width = width;
    target.height = height;
    target.stride = width;
    target.clip = {0, 0, std::int32_t(width), std::int32_t(height)};
    return target;
}

/// The device pixels of the target: from 0, 0 to its size (each side at most INT32_MAX).
inline DeviceRect target_bounds(const PixelTarget& target)
{
    return {0, 0, std::int32_t(std::min<std::uint64_t>(target.width, INT32_MAX)),
            std::int32_t(std::min<std::uint64_t>(target.height, INT32_MAX))};
}

/// The part of `rect` that drawing may write: cut by `clip`, the target's clip and its size.
inline DeviceRect target_write_area(const PixelTarget& target, const DeviceRect& rect,
                                    const DeviceRect& clip)
{
    DeviceRect bounds = target_bounds(target);
    return {std::max({rect.x0, clip.x0, target.clip.x0, 0}),
            std::max({rect.y0, clip.y0, target.clip.y0, 0}),
            std::min({rect.x1, clip.x1, target.clip.x1, bounds.x1}),
            std::min({rect.y1, clip.y1, target.clip.y1, bounds.y1})};
}

/// The first pixel of device row y; the caller keeps y within the target's slice.
inline std::uint32_t* target_row_pixels(const PixelTarget& target, std::int32_t y)
{
    return target.pixels + (std::uint64_t(y) - target.first_row) * target.stride;
}

/// A solid background rectangle of the frame, in device pixels.
struct PanelRect {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::uint32_t colour = 0;
};

/// An area left unpainted inside a fill. Rows within `corner_inset` rows of the hole's top and
/// bottom have the hole narrowed by the inset on both sides.
struct FillHole {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::int32_t corner_inset = 0;
};

/// Exactly rounded x / 255 for 0 <= x <= 65025.
constexpr std::uint32_t div255(std::uint32_t x)
{
    return (x + 128 + ((x + 128) >> 8)) >> 8;
}

/// One channel 0..1 as a byte: clamped, x 255, + 0.5, truncated (NaN gives 0).
inline std::uint32_t channel_byte(float value)
{
    if (!(value > 0))
        return 0;
    if (value >= 1)
        return 255;
    return std::uint32_t(value * 255.0f + 0.5f);
}

/// The colour as a pixel word 0xAARRGGBB.
inline std::uint32_t color_pack_argb(float r, float g, float b, float a)
{
    return channel_byte(a) << 24 | channel_byte(r) << 16 | channel_byte(g) << 8 | channel_byte(b);
}

inline std::uint32_t color_pack_argb(const Colour& colour)
{
    return color_pack_argb(colour.r, colour.g, colour.b, colour.a);
}

/// A pixel word back as a colour (the inverse of packing, up to rounding).
inline Colour colour_from_pixel(std::uint32_t pixel)
{
    return {float((pixel >> 16) & 0xFF) / 255.0f, float((pixel >> 8) & 0xFF) / 255.0f,
            float(pixel & 0xFF) / 255.0f, float(pixel >> 24) / 255.0f};
}

} // namespace vorn::render
