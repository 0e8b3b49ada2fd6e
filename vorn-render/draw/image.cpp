/*
 * Draws RGBA images straight into a canvas target, either pixel for pixel or stretched to a
 * rectangle. Both ways first reduce canvas opacity and colour mix to one factor, then place the
 * image in device pixels, and flush queued glyphs beneath it before writing, since glyphs drawn
 * later would land on top. The unscaled path hands the blending to the target, while the stretched
 * one samples and blends here.
 */
#include "vorn-render/draw/image.h"

#include "vorn-render/draw/blend.h"

#include <algorithm>
#include <cmath>

namespace vorn::render {

// With a mix factor of 0.5 and an opacity of 0.5 the product is 63.75, which rounds to 64. The
// negated test also turns NaN into 0, and the cap at 255 lets callers narrow the result to a byte.
std::uint32_t canvas_image_opacity(const Canvas& canvas)
{
    double k = canvas.colour_mix.present ? canvas.colour_mix.t : 1.0;
    double g = std::round(k * double(canvas.opacity) * 255.0);
    if (!(g > 0))
        return 0;
    return std::uint32_t(std::min(g, 255.0));
}

namespace {

// A longer buffer passes, and an image with a zero side needs no bytes, so empty images get
// through this check.
bool enough_pixels(std::uint32_t w, std::uint32_t h, std::size_t length)
{
    return std::uint64_t(length) >= std::uint64_t(w) * h * 4;
}

// Adds in 64 bits and stops at INT32_MAX. For 2147483000 + 1000 the result is 2147483647, a side
// of only 647, which the caller notices by comparing sizes.
std::int32_t add_saturating(std::int32_t a, std::uint32_t b)
{
    return std::int32_t(std::min<std::int64_t>(std::int64_t(a) + b, INT32_MAX));
}

} // namespace

void canvas_draw_image_rgba(Canvas& canvas, std::uint32_t w, std::uint32_t h,
                            std::span<const std::uint8_t> pixels, const LogicalRect& clip, float x,
                            float y)
{
    std::uint32_t g = canvas_image_opacity(canvas);
    if (g == 0 || !enough_pixels(w, h, pixels.size()) || !(clip.w > 0) || !(clip.h > 0))
        return;
    DeviceRect device_clip = canvas_to_device_rect(canvas, clip);
    // Only the corner is rounded and the size is added afterwards. Rounding both edges separately
    // could make the image a pixel wider or narrower than its data.
    std::int32_t x0 = map_nearest(x, canvas.scale) + canvas.translation.x;
    std::int32_t y0 = map_nearest(y, canvas.scale) + canvas.translation.y;
    DeviceRect dest{x0, y0, add_saturating(x0, w), add_saturating(y0, h)};
    canvas_flush_if_overlapping(canvas, rect_intersect(dest, device_clip));
    // A destination cut short by saturation would misread the rows: draw nothing then.
    if (std::int64_t(dest.x1) - dest.x0 != w || std::int64_t(dest.y1) - dest.y0 != h)
        return;
    target_blend_rgba(canvas.target, dest, pixels.data(), std::size_t(std::uint64_t(w) * h * 4),
                      std::uint8_t(g), device_clip);
}

void canvas_draw_image_scaled(Canvas& canvas, const LogicalRect& destination, std::uint32_t w,
                              std::uint32_t h, std::span<const std::uint8_t> pixels,
                              const LogicalRect& clip)
{
    std::uint32_t g = canvas_image_opacity(canvas);
    if (g == 0 || !enough_pixels(w, h, pixels.size()) || !(clip.w > 0) || !(clip.h > 0))
        return;
    DeviceRect device_clip = canvas_to_device_rect(canvas, clip);
    DeviceRect dest = canvas_map_nearest(canvas, destination);
    std::int64_t dw = std::int64_t(dest.x1) - dest.x0;
    std::int64_t dh = std::int64_t(dest.y1) - dest.y0;
    const PixelTarget& target = canvas.target;
    DeviceRect area = rect_intersect(dest, device_clip);
    area = rect_intersect(area, target.clip);
    // The rows below are written directly, so the area has to lie inside the target's real size as
    // well as its clip.
    area = rect_intersect(area, target_bounds(target));
    canvas_flush_if_overlapping(canvas, rect_intersect(dest, device_clip));
    if (area.empty() || w == 0 || h == 0 || dw <= 0 || dh <= 0)
        return;
    // Source columns per device pixel in 32.32 fixed point, rounded up so that exact boundaries
    // are reached. For w = 2 and dw = 6 the step is 1431655766, and three steps just pass 2^32 and
    // select column 1; rounded down, they would stay in column 0.
    std::uint64_t step = ((std::uint64_t(w) << 32) + std::uint64_t(dw) - 1) / std::uint64_t(dw);
    for (std::int32_t y = area.y0; y < area.y1; ++y) {
        std::uint64_t row = std::min<std::uint64_t>(
            h - 1, std::uint64_t(h) * std::uint64_t(std::int64_t(y) - dest.y0) / std::uint64_t(dh));
        const std::uint8_t* source = pixels.data() + row * w * 4;
        std::uint32_t* line = target_row_pixels(target, y);
        // Counting from the destination's edge, not the clipped one, keeps the sampling the same
        // however much is cut off.
        std::uint64_t fx = step * std::uint64_t(std::int64_t(area.x0) - dest.x0);
        for (std::int32_t x = area.x0; x < area.x1; ++x, fx += step) {
            std::uint64_t column = std::min<std::uint64_t>(w - 1, fx >> 32);
            const std::uint8_t* s = source + column * 4;
            std::uint32_t a = s[3];
            if (a == 0)
                continue;
            std::uint32_t colour = std::uint32_t(s[0]) << 16 | std::uint32_t(s[1]) << 8 | s[2];
            std::uint32_t t = g * a;
            // Divides t by 255 with rounding, the result being u >> 8. For g = 128 and a = 255, t
            // is 32640, u is 32896 and the weight 128. Values above 65279 give 255, so the pixel
            // is simply replaced.
            std::uint32_t u = t + 128 + ((t + 128) >> 8);
            if (u > 65279)
                line[x] = 0xFF000000u | colour;
            else
                line[x] = blend_pixel(line[x], colour, u >> 8, target.keeps_alpha);
        }
    }
}

} // namespace vorn::render
