/*
 * Fills plain and rounded rectangles in a slice of pixel rows, with one colour or a wallpaper,
 * leaving out an optional hole. Both entry points clip to a writable area, cut each row into the
 * spans on either side of the hole, and paint solid runs through `paint_run`. Plain fills may be
 * split into row bands for the paint pool. Rounded fills go row by row on the calling thread and
 * add coverage near the corners, unless the radii are too small to matter and the plain fill takes
 * over.
 */
#include "vorn-render/draw/fill.h"

#include "quorv-core/assert.h"
#include "vorn-render/draw/blend.h"
#include "vorn-render/draw/paint_pool.h"

#include <algorithm>
#include <cmath>

namespace vorn::render {

namespace {

/// Everything the row jobs of one fill share; nobody changes it while they run.
struct FillParams {
    std::uint64_t stride = 0;
    DeviceRect area;
    std::optional<FillHole> hole;
    // Null means a plain colour; otherwise the wallpaper takes precedence over `pixel`.
    const WallPaint* wall = nullptr;
    std::uint32_t pixel = 0;
    bool keeps_alpha = false;
};

/// Paints one run of row y from column x0 to x1.
void paint_run(const FillParams& params, std::uint32_t* row, std::int32_t y, std::int32_t x0,
               std::int32_t x1)
{
    // Empty spans are normal input: a row without a hole has an empty second span.
    if (x0 >= x1)
        return;
    std::uint32_t* run = row + x0;
    std::size_t count = std::size_t(x1 - x0);
    if (params.wall != nullptr) {
        fill_run_wallpaper(*params.wall, y, x0, run, count);
    } else if (params.pixel >= 0xFF000000u) {
        std::fill_n(run, count, params.pixel);
    } else if (params.keeps_alpha) {
        blend_run_keep_alpha(run, count, params.pixel, params.pixel >> 24);
    } else {
        blend_run_opaque(run, count, params.pixel, params.pixel >> 24);
    }
}

/// Paints `rows` whole rows of one band: `first` is the band's first row within the fill.
void fill_row_band(const FillParams& params, std::uint64_t first, std::uint32_t* pixels,
                   std::uint64_t rows)
{
    for (std::uint64_t i = 0; i < rows; ++i) {
        // `pixels` already points at the band's first row, so the memory offset uses i alone,
        // while the device row also needs `first`.
        std::int32_t y = params.area.y0 + std::int32_t(first + i);
        std::uint32_t* row = pixels + i * params.stride;
        HoleRowSpans s = fill_hole_row_spans(params.hole, y, params.area.x0, params.area.x1);
        paint_run(params, row, y, s.a0, s.a1);
        paint_run(params, row, y, s.b0, s.b1);
    }
}

/// The first target pixel of device row y0; rows y0..y1 must lie in the slice up to column x1.
std::uint32_t* rows_start(const PixelTarget& target, std::int32_t y0, std::int32_t y1,
                          std::int32_t x1)
{
    // The slice begins at device row `first_row`: with first_row 100 and stride 64, row 102 starts
    // at offset 128. The last row only has to reach column x1, not a full stride.
    QUORV_ASSERT(std::uint64_t(y0) >= target.first_row, "fill above the target slice");
    std::uint64_t start = (std::uint64_t(y0) - target.first_row) * target.stride;
    QUORV_ASSERT(start + std::uint64_t(y1 - y0 - 1) * target.stride + std::uint64_t(x1) <=
                     target.len,
                 "fill beyond the target slice");
    return target.pixels + start;
}

} // namespace

HoleRowSpans fill_hole_row_spans(const std::optional<FillHole>& hole, std::int32_t y,
                                 std::int32_t x0, std::int32_t x1)
{
    if (!hole || y < hole->y0 || y >= hole->y1)
        return {x0, x1, x1, x1};
    // The hole's first and last `corner_inset` rows are narrowed on both sides. For rows 5 to 25,
    // columns 10 to 30 and inset 3, row 6 leaves out columns 13 to 27 and row 8 leaves out 10 to
    // 30. The sums are 64-bit so that extreme coordinates cannot overflow.
    std::int64_t inset = hole->corner_inset;
    if (std::int64_t(hole->y0) + inset <= y && y < std::int64_t(hole->y1) - inset)
        inset = 0;
    std::int64_t left = std::int64_t(hole->x0) + inset;
    std::int64_t right = std::int64_t(hole->x1) - inset;
    if (left >= right)
        return {x0, x1, x1, x1};
    // Clamping b to at least a keeps the spans ordered when the hole lies partly or wholly outside
    // the area. An area of 0 to 20 with a hole of 10 to 30 gives 0 to 10 and an empty second span.
    auto a = std::int32_t(std::clamp<std::int64_t>(left, x0, x1));
    auto b = std::int32_t(std::clamp<std::int64_t>(right, a, x1));
    return {x0, a, b, x1};
}

void target_fill_rect(const PixelTarget& target, DeviceRect rect, std::uint32_t pixel,
                      DeviceRect clip, const std::optional<FillHole>& hole, const WallPaint* wall)
{
    if (target.stride == 0)
        return;
    // A wallpaper that is not present falls back to the colour. This must come before the
    // transparency test, which applies only to plain colours.
    if (wall != nullptr && !wall->present())
        wall = nullptr;
    if (wall == nullptr && (pixel >> 24) == 0)
        return;
    DeviceRect area = target_write_area(target, rect, clip);
    if (area.empty())
        return;
    FillParams params{target.stride, area, hole, wall, pixel, target.keeps_alpha};

    // Blended pixels count eight times. One band is allowed per 2^20 units of work, so an opaque
    // 1024 by 1024 fill asks for one band and a translucent one for eight, limited by the rows and
    // the target's own bound.
    std::uint64_t work = rect_area(area);
    if ((pixel >> 24) < 0xFF)
        work *= 8;
    std::uint32_t* pixels = rows_start(target, area.y0, area.y1, area.x1);
    std::uint64_t rows = std::uint64_t(area.y1 - area.y0);
    std::uint64_t bands = std::min({rows, work >> 20, target.bands});
    // Bands cover separate rows, so the jobs need no locking. They refer to locals of this
    // function and must therefore finish before it returns.
    paint_pool_run_row_bands(rows, bands, [&](std::uint64_t first, std::uint64_t count) {
        fill_row_band(params, first, pixels + first * target.stride, count);
    });
}

void fill_rounded_rect_device(const PixelTarget& target, DeviceRect rect, CornerRadii radii,
                              std::uint32_t pixel, DeviceRect clip,
                              const std::optional<FillHole>& hole, const WallPaint* wall)
{
    float w = float(std::max<std::int64_t>(0, std::int64_t(rect.x1) - rect.x0));
    float h = float(std::max<std::int64_t>(0, std::int64_t(rect.y1) - rect.y0));
    float half = std::max(0.0f, std::min(w, h) * 0.5f);
    float largest = 0;
    // Radii are limited to half the shorter side, so a radius of 8 on a 40 by 10 rectangle becomes
    // 5; NaN counts as 0.
    for (float& r : radii) {
        r = std::clamp(std::isnan(r) ? 0.0f : r, 0.0f, half);
        largest = std::max(largest, r);
    }
    if (largest <= 0.5f) {
        target_fill_rect(target, rect, pixel, clip, hole, wall);
        return;
    }
    if (target.stride == 0)
        return;
    if (wall != nullptr && !wall->present())
        wall = nullptr;
    DeviceRect area = target_write_area(target, rect, clip);
    if (area.empty())
        return;
    FillParams params{target.stride, area, hole, wall, pixel, target.keeps_alpha};

    float cx = (float(rect.x0) + float(rect.x1)) / 2;
    float cy = (float(rect.y0) + float(rect.y1)) / 2;
    float hw = (float(rect.x1) - float(rect.x0)) / 2;
    float hh = (float(rect.y1) - float(rect.y0)) / 2;
    // Rounding the largest radius up gives a border that holds all the corner curves: 4.2 gives 5,
    // and a rectangle from 0 to 20 is solid between columns 5 and 15.
    std::int64_t band = std::int64_t(std::ceil(largest));
    std::int64_t inner_x0 = std::int64_t(rect.x0) + band;
    std::int64_t inner_x1 = std::int64_t(rect.x1) - band;

    auto edge_pixels = [&](std::uint32_t* row, std::int32_t y, std::int32_t x0, std::int32_t x1) {
        float py = float(y) + 0.5f;
        for (std::int32_t x = x0; x < x1; ++x) {
            float px = float(x) + 0.5f;
            // The radii run clockwise from the top left, and the centre lines decide which corner
            // a pixel belongs to.
            float r = py < cy ? (px < cx ? radii[0] : radii[1]) : (px < cx ? radii[3] : radii[2]);
            float d = rounded_box_distance(px, py, cx, cy, hw, hh, r);
            // Coverage falls from full at half a pixel inside the outline to none at half a pixel
            // outside. Straight sides lie on pixel borders, so the pixels beside them get full
            // coverage.
            std::uint32_t c = std::uint32_t(std::clamp(0.5f - d, 0.0f, 1.0f) * 255.0f);
            if (c == 0)
                continue;
            std::uint32_t source = wall != nullptr ? wall_pixel(*wall, x, y) : pixel;
            std::uint32_t sa = source >> 24;
            if (sa == 0)
                continue;
            // This is c * sa / 255, rounded, without a division: 127 * 255 gives u = 32640, and u
            // >> 8 is 127. Above 65279 the result is 255, so the source is stored without
            // blending.
            std::uint32_t t = c * sa + 128;
            std::uint32_t u = t + (t >> 8);
            if (u > 65279)
                row[x] = source | 0xFF000000u;
            else
                row[x] = blend_pixel(row[x], source, u >> 8, target.keeps_alpha);
        }
    };

    for (std::int32_t y = area.y0; y < area.y1; ++y) {
        std::uint32_t* row = rows_start(target, y, y + 1, area.x1);
        HoleRowSpans s = fill_hole_row_spans(hole, y, area.x0, area.x1);
        bool middle = std::int64_t(rect.y0) + band <= y && y < std::int64_t(rect.y1) - band;
        for (auto [s0, s1] : {std::pair{s.a0, s.a1}, std::pair{s.b0, s.b1}}) {
            if (s0 >= s1)
                continue;
            // Rows clear of the top and bottom borders have no curve and are painted as plain
            // runs.
            if (middle) {
                paint_run(params, row, y, s0, s1);
                continue;
            }
            // The solid part is clamped to the span, because the hole may have cut it short. A 5
            // wide rectangle with radius 2.5 has a border of 3, so its inner edges cross; clamping
            // g to at least f leaves the solid part empty and paints no pixel twice.
            auto f = std::int32_t(std::clamp<std::int64_t>(inner_x0, s0, s1));
            auto g = std::int32_t(std::clamp<std::int64_t>(inner_x1, f, s1));
            edge_pixels(row, y, s0, f);
            paint_run(params, row, y, f, g);
            edge_pixels(row, y, g, s1);
        }
    }
}

} // namespace vorn::render
