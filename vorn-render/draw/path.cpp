/*
 * Turns logical vector paths into coverage masks and blends them into a canvas in one colour. A
 * draw first looks for a finished mask under a key made of the path, style, scale and translation.
 * On a miss it converts the style to device pixels, computes the box the path covers and
 * rasterises: a small path whole, into a new cache entry, a larger one only where it may be
 * written, into a scratch mask. The path is scaled around its own origin, and the integer
 * translation is added afterwards to place the box and the mask.
 */
#include "vorn-render/draw/path.h"

#include "vorn-render/draw/blend.h"
#include "vorn-render/draw/stroke.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace vorn::render {

void path_add_arc(VectorPath& path, float cx, float cy, float r, float start, float end)
{
    if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(r) || r < 0)
        return;
    // A zero radius still appends a zero-length segment at the centre, so the path is not left
    // empty.
    if (r == 0) {
        path.move_to(cx, cy);
        path.line_to(cx, cy);
        return;
    }
    constexpr float two_pi = 6.2831855f;
    float sweep = end - start;
    float a = std::fmod(start, two_pi);
    // Brings the start angle into 0 to 2 pi. The second fmod catches a tiny negative angle whose
    // sum rounds up to 2 pi itself.
    if (a < 0)
        a = std::fmod(a + two_pi, two_pi);
    // The threshold lies about 0.0001 below 2 pi, so a circle whose angles suffered float rounding
    // still counts as full.
    bool full = std::fabs(sweep) >= 6.2830853f;
    if (full)
        sweep = end >= start ? two_pi : -two_pi;
    float sx = cx + r * std::cos(a);
    float sy = cy + r * std::sin(a);
    path.move_to(sx, sy);
    if (sweep == 0) {
        path.line_to(sx, sy);
        return;
    }
    // The small subtraction stops rounding from adding a segment: a half turn gives about 2 -
    // 0.0001, which rounds up to 2, and a full circle gives 4. Very small sweeps still get one
    // segment.
    int n = std::max(1, int(std::ceil(std::fabs(sweep) / 1.5707964f - 0.0001f)));
    float step = sweep / float(n);
    // Distance of the control points from the segment's ends along the tangent, about 0.5523 r for
    // a quarter turn. It takes the sign of the step, so negative sweeps need no separate case.
    float k = 1.3333334f * std::tan(step / 4) * r;
    float px = sx;
    float py = sy;
    float previous = a;
    for (int j = 1; j <= n; ++j) {
        float angle = a + float(j) * step;
        float ex = cx + r * std::cos(angle);
        float ey = cy + r * std::sin(angle);
        // Ends a full circle on the exact starting point, as the computed sine and cosine could
        // miss it by a rounding error.
        if (full && j == n) {
            ex = sx;
            ey = sy;
        }
        path.cubic_to(px - k * std::sin(previous), py + k * std::cos(previous),
                      ex + k * std::sin(angle), ey - k * std::cos(angle), ex, ey);
        px = ex;
        py = ey;
        previous = angle;
    }
    if (full)
        path.close();
}

PathPaint path_stroke_style(const PathStyle& style, std::vector<float>& dash_buffer,
                            const VectorPath& path, float scale)
{
    if (const auto* fill = std::get_if<PathFillStyle>(&style))
        return PathFill{fill->fill_rule};
    const auto& s = std::get<PathStrokeStyle>(style);
    PathStroke stroke;
    // The buffer is reused between draws; without this, a solid stroke would inherit the dashes of
    // an earlier path.
    dash_buffer.clear();
    if (!s.dashes.empty()) {
        float total = 0;
        for (float d : s.dashes)
            total += d;
        float length = 0;
        // Adds up the distances between successive points, control points and jumps between
        // subpaths included. This is a cheap estimate that is at least as long as the curves
        // themselves.
        for (std::size_t i = 2; i + 1 < path.points.size(); i += 2)
            length += std::hypot(path.points[i] - path.points[i - 2],
                                 path.points[i + 1] - path.points[i - 1]);
        float cycles = length / total;
        // Length and dash total are both in logical units, so the scale does not matter: 300 units
        // with dashes 4 and 2 make 50 cycles. A dash total of zero gives infinity or NaN, fails
        // the test and leaves the stroke solid.
        if (cycles <= 100000.0f) {
            for (float d : s.dashes)
                dash_buffer.push_back(d * scale);
        }
    }
    stroke.dashes = dash_buffer;
    stroke.width = s.width * scale;
    stroke.dash_offset = s.dash_offset * scale;
    // The miter limit is a ratio, so unlike the lengths around it, it is not scaled.
    stroke.miter_limit = s.miter_limit;
    stroke.cap = s.cap == 1 ? PathCap::Round : s.cap == 2 ? PathCap::Square : PathCap::Butt;
    stroke.join = s.join == 1 ? PathJoin::Round : PathJoin::Miter;
    stroke.device_space = true;
    return stroke;
}

namespace {

constexpr double far_limit = 8000000.0;

std::int32_t clamp_edge(double v)
{
    // Bounds the value before the conversion, because casting a double outside the int32 range is
    // undefined.
    return std::int32_t(std::clamp(v, -268435456.0, 268435456.0));
}

} // namespace

std::optional<DeviceRect> path_device_bounds(const VectorPath& path, const PathPaint& paint,
                                             const PathAffine& t)
{
    if (path.empty())
        return std::nullopt;
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    if (const auto* stroke = std::get_if<PathStroke>(&paint)) {
        auto extents = path_stroke_extents(path, t, *stroke);
        if (!extents)
            return std::nullopt;
        x0 = extents->x0, y0 = extents->y0, x1 = extents->x1, y1 = extents->y1;
        // A stroke of nothing (zero-length segments with butt caps) paints nothing.
        if (x0 >= x1 && y0 >= y1)
            return std::nullopt;
    } else {
        bool seen = false;
        // Control points count as well: a Bezier curve stays within the hull of its points, so the
        // box may be too large but never cuts the curve.
        for (std::size_t i = 0; i + 1 < path.points.size(); i += 2) {
            double x = double(t.xx) * path.points[i] + double(t.xy) * path.points[i + 1] + t.dx;
            double y = double(t.yx) * path.points[i] + double(t.yy) * path.points[i + 1] + t.dy;
            x0 = std::min(x0, x), x1 = std::max(x1, x);
            y0 = std::min(y0, y), y1 = std::max(y1, y);
            seen = true;
        }
        if (!seen)
            return std::nullopt;
    }
    for (double v : {x0, y0, x1, y1}) {
        // The negated comparison also turns away infinities and NaN, which would pass a plain
        // greater-than test or break the integer conversion.
        if (!(std::fabs(v) <= far_limit))
            return std::nullopt;
    }
    // Rounds outwards so that partly covered pixels are kept: 1.2 to 3.5 becomes 1 to 4.
    DeviceRect box{clamp_edge(std::floor(x0)), clamp_edge(std::floor(y0)),
                   clamp_edge(std::ceil(x1)), clamp_edge(std::ceil(y1))};
    if (box.x0 >= box.x1 || box.y0 >= box.y1)
        return std::nullopt;
    return box;
}

void canvas_render_path_mask(const PixelTarget& target, const VectorPath& path,
                             const PathPaint& paint, const PathAffine& transform,
                             std::int32_t origin_x, std::int32_t origin_y, std::uint32_t argb,
                             const DeviceRect& rect, std::vector<std::uint8_t>& mask)
{
    std::int64_t w = std::max<std::int64_t>(std::int64_t(rect.x1) - rect.x0, 0);
    std::int64_t h = std::max<std::int64_t>(std::int64_t(rect.y1) - rect.y0, 0);
    if (w * h == 0)
        return;
    mask.resize(std::size_t(w * h));
    // resize() sets only added elements, so coverage from the previous path has to be cleared
    // here.
    std::fill(mask.begin(), mask.begin() + w * h, 0);
    // Moves the path's origin into mask coordinates: origin 100 with a rect starting at 90 puts it
    // in mask column 10.
    path_rasterize(path, transform, paint, mask.data(), std::int32_t(w), std::int32_t(h),
                   origin_x - rect.x0, origin_y - rect.y0);
    target_blend_mask(target, rect, mask.data(), std::size_t(w * h), argb, rect);
}

namespace {

std::int32_t float_bits(float value)
{
    // Copies the bit pattern, so key comparison is exact: 0.0 and -0.0 differ, while a NaN matches
    // the same NaN.
    std::int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Every input of a path's mask, exactly: the same icon drawn at the same place again gets the
// same pixels from the cache as from the rasteriser.
void build_path_key(std::vector<std::int32_t>& key, const VectorPath& path, const PathStyle& style,
                    float scale, const Translation& t)
{
    // Colour and clip are left out on purpose. The mask holds coverage of the whole path, and both
    // are applied only when it is blended, so one entry serves every colour and clip.
    key.clear();
    // Tells path keys from the stroke keys that share the cache.
    key.insert(key.end(), {0x70617468, float_bits(scale), t.x, t.y});
    if (const auto* stroke = std::get_if<PathStrokeStyle>(&style)) {
        key.insert(key.end(), {1, float_bits(stroke->width), float_bits(stroke->miter_limit),
                               float_bits(stroke->dash_offset), stroke->cap, stroke->join,
                               std::int32_t(stroke->dashes.size())});
        for (float dash : stroke->dashes)
            key.push_back(float_bits(dash));
    } else {
        key.insert(key.end(), {0, std::get<PathFillStyle>(style).fill_rule});
    }
    // The counts of verbs and dashes precede their values, so that differently divided data cannot
    // produce the same sequence.
    key.push_back(std::int32_t(path.verbs.size()));
    key.insert(key.end(), path.verbs.begin(), path.verbs.end());
    for (float value : path.points)
        key.push_back(float_bits(value));
}

/// The part of `area` a draw may write: inside the clip, the target and the target's clip.
DeviceRect writable_box(const Canvas& canvas, const DeviceRect& area, const DeviceRect& device_clip)
{
    DeviceRect box = rect_intersect(area, device_clip);
    box = rect_intersect(box, target_bounds(canvas.target));
    return rect_intersect(box, canvas.target.clip);
}

void blend_cached(Canvas& canvas, const MaskCacheEntry& entry, std::uint32_t argb,
                  const DeviceRect& device_clip)
{
    const DeviceRect at{entry.x0, entry.y0, entry.x0 + entry.width, entry.y0 + entry.height};
    const DeviceRect box = writable_box(canvas, at, device_clip);
    if (box.empty())
        return;
    // Must come before the blend, which writes straight into the target's pixels.
    canvas_flush_if_overlapping(canvas, box);
    // `at` says where the mask lies and `box` which part of it may be written; a clipped path
    // still uses its full mask.
    target_blend_mask(canvas.target, at, entry.mask.data(), entry.mask.size(), argb, box);
}

} // namespace

void canvas_draw_vector_path(Canvas& canvas, const VectorPath& path, const PathStyle& style,
                             const Colour& colour, const LogicalRect& clip)
{
    Colour mixed = canvas_mix_colour(canvas, colour);
    // The test below is negated so that a NaN alpha also draws nothing.
    float alpha = mixed.a * canvas.opacity;
    if (!(alpha > 0))
        return;
    if (const auto* stroke = std::get_if<PathStrokeStyle>(&style); stroke && !(stroke->width > 0))
        return;
    if (!(clip.w > 0) || !(clip.h > 0))
        return;
    DeviceRect device_clip = canvas_to_device_rect(canvas, clip);
    if (device_clip.empty())
        return;
    std::uint32_t argb = color_pack_argb(mixed.r, mixed.g, mixed.b, std::min(alpha, 1.0f));
    float s = canvas.scale;
    const Translation& t = canvas.translation;
    // Small paths (icons) are drawn in the same places frame after frame: their masks are
    // kept, so that neither the stroker's outline nor the rasteriser runs again.
    std::optional<std::uint64_t> hash;
    if (canvas.mask_cache != nullptr) {
        // The key is built in the cache's own buffer and must stay unchanged until a miss copies
        // it into the new entry.
        build_path_key(canvas.mask_cache->key, path, style, s, t);
        hash = mask_cache_hash(canvas.mask_cache->key);
        if (const MaskCacheEntry* entry = mask_cache_find(*canvas.mask_cache, *hash)) {
            blend_cached(canvas, *entry, argb, device_clip);
            return;
        }
    }
    PathAffine transform{s, 0, 0, s, 0, 0};
    std::vector<float> local_dashes;
    std::vector<float>& dashes = canvas.scratch ? canvas.scratch->dashes : local_dashes;
    PathPaint paint = path_stroke_style(style, dashes, path, s);
    auto bounds = path_device_bounds(path, paint, transform);
    if (!bounds)
        return;
    const DeviceRect whole{bounds->x0 + t.x, bounds->y0 + t.y, bounds->x1 + t.x, bounds->y1 + t.y};
    // The limit applies to the whole box, not the visible part: 64 x 64 pixels still fit, 65 x 64
    // do not.
    if (hash && !whole.empty() && rect_area(whole) <= k_cached_path_pixels) {
        ++canvas.mask_cache->rendered;
        MaskCacheEntry entry;
        entry.key = canvas.mask_cache->key;
        entry.x0 = whole.x0;
        entry.y0 = whole.y0;
        entry.width = whole.x1 - whole.x0;
        entry.height = whole.y1 - whole.y0;
        entry.mask.assign(std::size_t(entry.width) * std::size_t(entry.height), 0);
        path_rasterize(path, transform, paint, entry.mask.data(), entry.width, entry.height,
                       t.x - whole.x0, t.y - whole.y0);
        blend_cached(canvas, mask_cache_store(*canvas.mask_cache, *hash, std::move(entry)), argb,
                     device_clip);
        return;
    }
    // Too large for the cache, or no cache: only the pixels that may be written are rasterised.
    const DeviceRect box = writable_box(canvas, whole, device_clip);
    if (box.empty())
        return;
    canvas_flush_if_overlapping(canvas, box);
    std::vector<std::uint8_t> local_mask;
    std::vector<std::uint8_t>& mask = canvas.scratch ? canvas.scratch->mask : local_mask;
    canvas_render_path_mask(canvas.target, path, paint, transform, t.x, t.y, argb, box, mask);
}

} // namespace vorn::render
