/*
 * Draws soft shadows, border rings and rounded corner masks into a canvas's pixel target. The
 * shadow, ring and mask calls resolve the colour through preamble(), map the logical rectangle to
 * device pixels, and flush overlapping pending work before they touch the target, so that earlier
 * drawing lands underneath. Shadows and corner masks then blend pixel by pixel from a signed
 * distance to the rounded rectangle, while rings and clipped rectangles are handed to the fill
 * functions.
 */
#include "vorn-render/draw/shadow.h"

#include "vorn-render/draw/blend.h"
#include "vorn-render/draw/fill.h"

#include <algorithm>
#include <cmath>

namespace vorn::render {

namespace {

// Clamps before the cast because converting an out-of-range double to an integer is undefined; NaN
// would pass through the clamp, so it becomes 0 first.
std::int32_t saturate_i32(double v)
{
    if (std::isnan(v))
        return 0;
    return std::int32_t(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

struct Preamble {
    bool draw = false;
    Colour mixed;
    float alpha = 0;
    std::uint32_t pixel = 0;
};

// The test is written as !(alpha > 0) so that a NaN alpha also leaves draw false. The packed pixel
// has its alpha limited to 1, but p.alpha keeps the unlimited product.
Preamble preamble(const Canvas& canvas, const Colour& colour)
{
    Preamble p;
    p.mixed = canvas_mix_colour(canvas, colour);
    p.alpha = p.mixed.a * canvas.opacity;
    if (!(p.alpha > 0))
        return p;
    p.draw = true;
    p.pixel = color_pack_argb(p.mixed.r, p.mixed.g, p.mixed.b, std::min(p.alpha, 1.0f));
    return p;
}

// Shadow alphas can exceed a byte, so they are cut to 255 here; zero leaves the pixel untouched.
void blend_one(const PixelTarget& target, std::uint32_t* px, std::uint32_t colour, std::uint32_t a)
{
    if (a == 0)
        return;
    *px = blend_pixel(*px, colour, std::min<std::uint32_t>(a, 255), target.keeps_alpha);
}

} // namespace

FillHole canvas_device_rounded_rect(const Canvas& canvas, const LogicalRect& rect, float radius)
{
    DeviceRect d = canvas_map_nearest(canvas, rect);
    double w = double(d.x1) - d.x0;
    double h = double(d.y1) - d.y0;
    // The radius is kept between 0 and half the shorter side, then rounded up to whole pixels. A
    // 20 x 20 rectangle with radius 100 gets 10, and a 21 x 21 one gets 11.
    double r = std::ceil(std::min(std::max(double(radius) * canvas.scale, 0.0),
                                  std::max(std::min(w, h), 0.0) * 0.5));
    return {d.x0, d.y0, d.x1, d.y1, saturate_i32(r)};
}

// Maps the distance range -t..t to v in 0..1 and subtracts the smoothstep of v from 1. With t =
// 16, peak = 255 and a pixel 8 inside the edge, d / t is -0.5, v is 0.25, the smoothstep is
// 0.15625 and the result is 215. With t = 0 the infinite quotient clamps to a hard edge.
std::uint32_t shadow_alpha(float cx, float cy, float hw, float hh, float r, float t, float peak,
                           std::int32_t x, float py)
{
    float d = rounded_box_distance(float(x) + 0.5f, py, cx, cy, hw, hh, r);
    float v = std::clamp((d / t + 1) * 0.5f, 0.0f, 1.0f);
    float alpha = (1 - v * v * (3 - 2 * v)) * peak;
    // Also catches the NaN that 0 / 0 gives exactly on the edge when t is zero.
    if (!(alpha > 0))
        return 0;
    // The float constant rounds to 2^32, so whatever reaches it would not fit the cast.
    return alpha >= 4294967295.0f ? 4294967295u : std::uint32_t(alpha);
}

void canvas_draw_rounded_shadow(Canvas& canvas, const LogicalRect& rect, const Colour& colour,
                                const std::optional<FillHole>& hole, float radius, float blur,
                                float y_offset)
{
    Preamble p = preamble(canvas, colour);
    if (!p.draw)
        return;
    // The peak is the rounded alpha byte of the packed colour, not the float alpha, so a
    // full-strength shadow pixel matches a plain fill of that colour.
    float peak = float(p.pixel >> 24);
    LogicalRect moved{rect.x, rect.y + y_offset, rect.w, rect.h};
    DeviceRect s = canvas_map_nearest(canvas, moved);
    // shadow_alpha reaches zero at t pixels outside the edge, so growing by the blur rounded up
    // covers each pixel that can be painted.
    std::int32_t grow = saturate_i32(std::ceil(double(blur) * canvas.scale));
    auto widen = [](std::int32_t v, std::int64_t by) {
        return std::int32_t(std::clamp<std::int64_t>(std::int64_t(v) + by, INT32_MIN, INT32_MAX));
    };
    DeviceRect area{widen(s.x0, -grow), widen(s.y0, -grow), widen(s.x1, grow), widen(s.y1, grow)};
    // The flushed region reaches grow + 1 pixels beyond the painted one. It is computed before the
    // clip to the target, and the flush comes before the empty test, so it can run even when no
    // shadow pixel is visible.
    DeviceRect flush_area{
        widen(area.x0, -(std::int64_t(grow) + 1)), widen(area.y0, -(std::int64_t(grow) + 1)),
        widen(area.x1, std::int64_t(grow) + 1), widen(area.y1, std::int64_t(grow) + 1)};
    area = rect_intersect(rect_intersect(rect_intersect(area, canvas.clip), canvas.target.clip),
                          target_bounds(canvas.target));
    canvas_flush_if_overlapping(canvas, rect_intersect(flush_area, canvas.clip));
    if (area.empty())
        return;
    // Centre and half size come from the unclipped rectangle, so clipping cuts the shadow without
    // shifting its shape.
    float hw = float(s.x1 - s.x0) / 2;
    float hh = float(s.y1 - s.y0) / 2;
    float cx = float(s.x0) + hw;
    float cy = float(s.y0) + hh;
    float r = std::clamp(radius * canvas.scale, 0.0f,
                         float(std::max(std::min(s.x1 - s.x0, s.y1 - s.y0), 0)) / 2);
    float t = blur * canvas.scale;
    const PixelTarget& target = canvas.target;
    std::uint32_t colour_word = p.pixel;
    auto alpha_at = [&](std::int32_t x, float py) {
        return shadow_alpha(cx, cy, hw, hh, r, t, peak, x, py);
    };
    for (std::int32_t y = area.y0; y < area.y1; ++y) {
        float py = float(y) + 0.5f;
        std::uint32_t* line = target_row_pixels(target, y);
        // The hole splits a row into at most two spans; an empty one has s0 >= s1 and is skipped.
        HoleRowSpans spans = fill_hole_row_spans(hole, y, area.x0, area.x1);
        for (auto [s0, s1] : {std::pair{spans.a0, spans.a1}, std::pair{spans.b0, spans.b1}}) {
            if (s0 >= s1)
                continue;
            // The searches below rely on the alpha rising towards the centre, which a negative t
            // would reverse. Spans of up to 31 pixels are evaluated directly.
            if (t > 0 && s1 - s0 > 31) {
                // The alpha never falls towards the centre column: the plateau around it has
                // one alpha and is blended as a run.
                std::int32_t c = std::clamp(std::int32_t(std::floor(cx)), s0, s1 - 1);
                // When the centre lies outside the span, c is the span's nearest end, and ac is
                // then the highest alpha in the span.
                std::uint32_t ac = alpha_at(c, py);
                std::int32_t lo = s0, hi = c;
                // Finds the first column that reaches ac. For a rectangle over columns 20 to 279
                // with t = 9 and peak 179, a middle row gives plateau0 = 29, since column 28 still
                // has 178.
                while (lo < hi) {
                    std::int32_t mid = lo + (hi - lo) / 2;
                    if (alpha_at(mid, py) >= ac)
                        hi = mid;
                    else
                        lo = mid + 1;
                }
                std::int32_t plateau0 = lo;
                lo = c + 1, hi = s1;
                // Finds the first column past c whose alpha differs from ac; in the same row that
                // is 271.
                while (lo < hi) {
                    std::int32_t mid = lo + (hi - lo) / 2;
                    if (alpha_at(mid, py) != ac)
                        hi = mid;
                    else
                        lo = mid + 1;
                }
                std::int32_t plateau1 = lo;
                for (std::int32_t x = s0; x < plateau0; ++x)
                    blend_one(target, line + x, colour_word, alpha_at(x, py));
                if (ac > 0) {
                    std::uint32_t a = std::min<std::uint32_t>(ac, 255);
                    if (target.keeps_alpha)
                        blend_run_keep_alpha(line + plateau0, std::size_t(plateau1 - plateau0),
                                             colour_word, a);
                    else
                        blend_run_opaque(line + plateau0, std::size_t(plateau1 - plateau0),
                                         colour_word, a);
                }
                for (std::int32_t x = plateau1; x < s1; ++x)
                    blend_one(target, line + x, colour_word, alpha_at(x, py));
            } else {
                for (std::int32_t x = s0; x < s1; ++x)
                    blend_one(target, line + x, colour_word, alpha_at(x, py));
            }
        }
    }
}

void canvas_fill_rounded_ring(Canvas& canvas, const LogicalRect& rect, const Colour& colour,
                              const FillHole& hole, float radius)
{
    Preamble p = preamble(canvas, colour);
    if (!p.draw || !(rect.w > 0) || !(rect.h > 0))
        return;
    DeviceRect d = canvas_map_nearest(canvas, rect);
    float r = radius * canvas.scale;
    canvas_flush_if_overlapping(canvas, rect_intersect(d, canvas.clip));
    fill_rounded_rect_device(canvas.target, d, {r, r, r, r}, p.pixel, canvas.clip, hole, nullptr);
}

void canvas_fill_rounded_rect_clipped(Canvas& canvas, const LogicalRect& rect, const Colour& colour,
                                      const LogicalRect& clip, float radius)
{
    canvas_fill_rounded_rect(canvas, rect, {radius, radius, radius, radius}, colour, clip,
                             OverWall::No);
}

void canvas_fill_rounded_rect_clipped_over_wall(Canvas& canvas, const LogicalRect& rect,
                                                const Colour& colour, const LogicalRect& clip,
                                                float radius)
{
    canvas_fill_rounded_rect(canvas, rect, {radius, radius, radius, radius}, colour, clip,
                             OverWall::Yes);
}

// Goes over the four corner boxes and paints each pixel by how far its centre lies outside the
// rounded outline. The rest of the rectangle is not visited.
void canvas_mask_rounded_corners(Canvas& canvas, const LogicalRect& rect, const Colour& colour,
                                 float radius)
{
    Preamble p = preamble(canvas, colour);
    if (!p.draw || !(rect.w > 0) || !(rect.h > 0))
        return;
    DeviceRect d = canvas_map_nearest(canvas, rect);
    std::int64_t w = std::int64_t(d.x1) - d.x0;
    std::int64_t h = std::int64_t(d.y1) - d.y0;
    if (w <= 0 || h <= 0)
        return;
    canvas_flush_if_overlapping(canvas, rect_intersect(d, canvas.clip));
    WallPaint wall;
    // The background image is used just for a fully opaque colour; a translucent one is blended as
    // a flat colour.
    if (p.alpha >= 1 && canvas.wall.present())
        wall = wall_colours(canvas.wall, p.mixed);
    float r =
        std::min(std::max(float(std::min(w, h)) / 2, 0.0f), std::max(radius * canvas.scale, 0.0f));
    if (!(r > 0.5f))
        return;
    auto L = std::int64_t(std::ceil(r));
    std::int64_t half_w = (w + 1) / 2;
    std::int64_t half_h = (h + 1) / 2;
    // The left and top boxes may take the odd middle pixel, and the right and bottom ones start no
    // earlier than they end, so no pixel is blended twice. With w = 5 and L = 3 the columns split
    // into 0..3 and 3..5.
    std::int64_t left_end = std::min<std::int64_t>(d.x0 + half_w, d.x0 + L);
    std::int64_t top_end = std::min<std::int64_t>(d.y0 + half_h, d.y0 + L);
    std::int64_t right_start = std::max<std::int64_t>(d.x1 - L, left_end);
    std::int64_t bottom_start = std::max<std::int64_t>(d.y1 - L, top_end);
    DeviceRect limit = rect_intersect(rect_intersect(canvas.clip, canvas.target.clip),
                                      target_bounds(canvas.target));
    auto i32 = [](std::int64_t v) {
        return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    const DeviceRect boxes[4] = {
        {d.x0, d.y0, i32(left_end), i32(top_end)},
        {i32(right_start), d.y0, d.x1, i32(top_end)},
        {i32(right_start), i32(bottom_start), d.x1, d.y1},
        {d.x0, i32(bottom_start), i32(left_end), d.y1},
    };
    float hw = float(w) / 2;
    float hh = float(h) / 2;
    float cx = float(d.x0) + hw;
    float cy = float(d.y0) + hh;
    const PixelTarget& target = canvas.target;
    for (const DeviceRect& raw : boxes) {
        DeviceRect box = rect_intersect(raw, limit);
        for (std::int32_t y = box.y0; y < box.y1; ++y) {
            std::uint32_t* line = target_row_pixels(target, y);
            float py = float(y) + 0.5f;
            for (std::int32_t x = box.x0; x < box.x1; ++x) {
                float dist = rounded_box_distance(float(x) + 0.5f, py, cx, cy, hw, hh, r);
                // Coverage rises from 0 at half a pixel inside the outline to 255 at half a pixel
                // outside; a centre exactly on it gives 127.
                auto c = std::uint32_t(std::clamp(dist + 0.5f, 0.0f, 1.0f) * 255.0f);
                if (c == 0)
                    continue;
                std::uint32_t source = wall.present() ? wall_pixel(wall, x, y) : p.pixel;
                std::uint32_t sa = source >> 24;
                if (sa == 0)
                    continue;
                std::uint32_t tt = c * sa;
                // The high byte of u is c * sa / 255, rounded. It reaches 255 just when both are
                // 255, and the pixel is then stored without blending.
                std::uint32_t u = tt + 128 + ((tt + 128) >> 8);
                if (u > 65279)
                    line[x] = source | 0xFF000000u;
                else
                    line[x] = blend_pixel(line[x], source, u >> 8, target.keeps_alpha);
            }
        }
    }
}

} // namespace vorn::render
