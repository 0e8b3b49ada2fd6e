/*
 * Strokes line, circle and arc segments and fills polygons on a canvas. A stroke whose box is
 * small is rendered once to a coverage mask, kept in a two-generation cache under a key that
 * ignores whole-pixel position, and blended from there; a larger one is rasterised directly.
 * Polygons skip both and accumulate coverage row by row. Both drawing calls resolve colour and
 * clip first and flush overlapping pending work before writing pixels.
 */
#include "vorn-render/draw/stroke.h"

#include "vorn-render/draw/blend.h"

#include <algorithm>
#include <cmath>

namespace vorn::render {

namespace {

constexpr float two_pi = 6.2831855f;

// Limits to 2^28 either way, so the difference between two results, such as a box width, always
// fits in 32 bits.
std::int32_t to_i32(double v)
{
    if (std::isnan(v))
        return 0;
    return std::int32_t(std::clamp(v, -268435456.0, 268435456.0));
}

// Rounds halves away from zero and maps NaN to 0, so a cache key is well defined for any float
// input.
std::int32_t round_i32(double v)
{
    if (std::isnan(v))
        return 0;
    return std::int32_t(std::clamp(std::round(v), double(INT32_MIN), double(INT32_MAX)));
}

// The stroke is marked as device space, so the caller must pass a width already multiplied by the
// scale.
PathStroke segment_stroke(float width)
{
    PathStroke stroke;
    stroke.width = width;
    stroke.join = PathJoin::Round;
    stroke.cap = PathCap::Round;
    stroke.miter_limit = 4;
    stroke.device_space = true;
    return stroke;
}

} // namespace

// Mixes in the length first and then each word in order. Different keys can still share a hash, so
// the lookups compare the full key as well.
std::uint64_t mask_cache_hash(const std::vector<std::int32_t>& key)
{
    std::uint64_t h = 0xCBF29CE484222325ull ^ key.size();
    for (std::int32_t word : key) {
        h ^= std::uint32_t(word);
        h *= 0x100000001B3ull;
        h ^= h >> 29;
    }
    return h;
}

// The caller must have put the wanted key in cache.key. A hit in the previous generation is moved
// into the current one, so masks in use survive the next turnover. If the current generation holds
// another key under this hash, the result is null.
const MaskCacheEntry* mask_cache_find(MaskCache& cache, std::uint64_t hash)
{
    if (auto hit = cache.current.find(hash); hit != cache.current.end())
        return hit->second.key == cache.key ? &hit->second : nullptr;
    auto old = cache.previous.find(hash);
    if (old == cache.previous.end() || old->second.key != cache.key)
        return nullptr;
    // The entry is taken out before the store call, because that call may replace the previous
    // generation.
    MaskCacheEntry entry = std::move(old->second);
    cache.previous.erase(old);
    return &mask_cache_store(cache, hash, std::move(entry));
}

// Once the estimate is over the limit, the current generation becomes the previous one and the
// older one is dropped, so a mask not used for a whole generation disappears. The check comes
// before the insertion, so one entry can carry the total past the limit.
const MaskCacheEntry& mask_cache_store(MaskCache& cache, std::uint64_t hash, MaskCacheEntry entry)
{
    if (cache.bytes > cache.limit) {
        cache.previous = std::move(cache.current);
        cache.current = {};
        cache.bytes = 0;
    }
    entry.hash = hash;
    // Counts four bytes per key word, one per mask pixel and a flat 48. A single line with a 14 x
    // 4 box has 6 key words, giving 24 + 56 + 48 = 128.
    cache.bytes += 4 * entry.key.size() + entry.mask.size() + 48;
    return cache.current.insert_or_assign(hash, std::move(entry)).first->second;
}

namespace {

// Describes the stroke in 1/64 pixel steps relative to its box, so equal shapes at different
// whole-pixel positions share a key. A line starting at x = 10 with its box at 8 gives 128, and so
// does one at 30 with its box at 28. Each segment starts with its kind, which keeps the word
// sequences apart.
void build_key(std::vector<std::int32_t>& key, std::span<const PathSegment> segments, float width,
               float scale, const DeviceRect& box)
{
    key.clear();
    key.push_back(round_i32(double(width) * scale * 64));
    auto X = [&](float v) {
        return round_i32((double(v) * scale - box.x0) * 64);
    };
    auto Y = [&](float v) {
        return round_i32((double(v) * scale - box.y0) * 64);
    };
    for (const PathSegment& s : segments) {
        switch (s.kind) {
        case PathSegment::Kind::Line:
            key.insert(key.end(), {0, X(s.a), Y(s.b), X(s.c), Y(s.d)});
            break;
        case PathSegment::Kind::Circle:
            key.insert(key.end(), {1, X(s.a), Y(s.b), round_i32(double(s.c) * scale * 64)});
            break;
        case PathSegment::Kind::Arc: {
            // Brings the start angle into one turn. The second fmod is needed because adding a
            // full turn to a tiny negative angle can round to exactly a full turn.
            float start = std::fmod(s.d, two_pi);
            if (start < 0)
                start = std::fmod(start + two_pi, two_pi);
            // An end before the start gives a sweep of 0, in line with path_from_segments, which
            // draws no such arc.
            float sweep = std::clamp(s.e - s.d, 0.0f, two_pi);
            key.insert(key.end(),
                       {2, X(s.a), Y(s.b), round_i32(double(s.c) * scale * 64),
                        round_i32(double(start) * 4096), round_i32(double(sweep) * 4096)});
            break;
        }
        }
    }
}

MaskCacheEntry stroke_mask_render(std::span<const PathSegment> segments, float width, float scale,
                                  const DeviceRect& box, const std::vector<std::int32_t>& key)
{
    MaskCacheEntry entry;
    entry.key = key;
    entry.width = box.x1 - box.x0;
    entry.height = box.y1 - box.y0;
    entry.mask.assign(std::size_t(entry.width) * std::size_t(entry.height), 0);
    VectorPath path;
    path_from_segments(segments, path);
    // Scales and then moves the box corner to (0, 0), so the mask holds the stroke alone with no
    // trace of where it will be placed.
    PathAffine transform{scale, 0, 0, scale, float(-box.x0), float(-box.y0)};
    path_rasterize(path, transform, segment_stroke(width * scale), entry.mask.data(), entry.width,
                   entry.height, 0, 0);
    return entry;
}

// Turns the generations over before looking anything up, then tries the current one, the previous
// one, and finally a fresh render. The reference points into the cache, so use it before the next
// call that may change the cache.
const MaskCacheEntry& cached_stroke(MaskCache& cache, std::span<const PathSegment> segments,
                                    float width, float scale, const DeviceRect& box)
{
    build_key(cache.key, segments, width, scale, box);
    std::uint64_t hash = mask_cache_hash(cache.key);
    if (cache.bytes > cache.limit) {
        cache.previous = std::move(cache.current);
        cache.current = {};
        cache.bytes = 0;
    }
    auto render = [&] {
        ++cache.rendered;
        MaskCacheEntry entry = stroke_mask_render(segments, width, scale, box, cache.key);
        entry.hash = hash;
        return entry;
    };
    if (auto hit = cache.current.find(hash); hit != cache.current.end()) {
        // Same hash but another shape: the new mask overwrites the old one in place.
        if (hit->second.key != cache.key)
            hit->second = render();
        return hit->second;
    }
    MaskCacheEntry entry;
    if (auto old = cache.previous.find(hash); old != cache.previous.end()) {
        entry = std::move(old->second);
        cache.previous.erase(old);
    } else {
        entry = render();
    }
    cache.bytes += 4 * entry.key.size() + entry.mask.size() + 48;
    auto& stored = cache.current.insert_or_assign(hash, std::move(entry)).first->second;
    // An entry taken from the previous generation was matched by hash alone, so its key is checked
    // here and a mismatch is rendered anew.
    if (stored.key != cache.key)
        stored = render();
    return stored;
}

struct CommonStart {
    bool draw = false;
    std::uint32_t argb = 0;
    DeviceRect device_clip;
};

// draw depends on the alpha alone; a clip without area gives an empty device_clip and leaves draw
// true, so callers test the clip separately.
CommonStart common_start(Canvas& canvas, const Colour& colour, const LogicalRect& clip)
{
    CommonStart c;
    Colour mixed = canvas_mix_colour(canvas, colour);
    float alpha = mixed.a * canvas.opacity;
    if (!(alpha > 0))
        return c;
    c.draw = true;
    c.argb = color_pack_argb(mixed.r, mixed.g, mixed.b, std::min(alpha, 1.0f));
    c.device_clip = clip.w > 0 && clip.h > 0 ? canvas_to_device_rect(canvas, clip) : DeviceRect{};
    return c;
}

} // namespace

// Adds half the line width and one spare pixel for soft edges on each side. An arc is bounded by
// its whole circle. A circle at x = 60 with radius 12 and width 2.5 spans floor(45.75) = 45 to
// ceil(74.25) = 75.
std::optional<DeviceRect> stroke_path_bounds(std::span<const PathSegment> segments,
                                             float line_width, float scale)
{
    if (segments.empty())
        return std::nullopt;
    double m = double(line_width) * scale * 0.5;
    std::optional<DeviceRect> box;
    for (const PathSegment& s : segments) {
        double x0, y0, x1, y1;
        if (s.kind == PathSegment::Kind::Line) {
            x0 = std::min(s.a, s.c), x1 = std::max(s.a, s.c);
            y0 = std::min(s.b, s.d), y1 = std::max(s.b, s.d);
        } else {
            x0 = double(s.a) - s.c, x1 = double(s.a) + s.c;
            y0 = double(s.b) - s.c, y1 = double(s.b) + s.c;
        }
        DeviceRect r{to_i32(std::floor(x0 * scale - m - 1)), to_i32(std::floor(y0 * scale - m - 1)),
                     to_i32(std::ceil(x1 * scale + m + 1)), to_i32(std::ceil(y1 * scale + m + 1))};
        box = box ? rect_bounding_box(*box, r) : r;
    }
    return box;
}

void path_from_segments(std::span<const PathSegment> segments, VectorPath& path)
{
    path.clear();
    for (const PathSegment& s : segments) {
        switch (s.kind) {
        case PathSegment::Kind::Line:
            path.move_to(s.a, s.b);
            path.line_to(s.c, s.d);
            break;
        case PathSegment::Kind::Circle:
            path_add_arc(path, s.a, s.b, s.c, 0, two_pi);
            break;
        case PathSegment::Kind::Arc:
            // Also false when either angle is NaN, so such an arc adds nothing.
            if (s.d <= s.e)
                path_add_arc(path, s.a, s.b, s.c, s.d, s.e);
            break;
        }
    }
}

void canvas_stroke_path(Canvas& canvas, std::span<const PathSegment> segments, const Colour& colour,
                        const LogicalRect& clip, float line_width)
{
    CommonStart c = common_start(canvas, colour, clip);
    if (!c.draw || !(line_width > 0))
        return;
    auto box = stroke_path_bounds(segments, line_width, canvas.scale);
    if (!box)
        return;
    const Translation& t = canvas.translation;
    // The translation is added after the box is measured, so scrolling the canvas leaves the cache
    // key unchanged.
    DeviceRect placed{box->x0 + t.x, box->y0 + t.y, box->x1 + t.x, box->y1 + t.y};
    canvas_flush_if_overlapping(canvas, rect_intersect(placed, c.device_clip));
    std::uint64_t area = rect_area(*box);
    // 4096 is the area of 64 x 64 device pixels; larger strokes would fill the cache quickly, so
    // they are rasterised on each call.
    if (area <= 4096 && canvas.mask_cache != nullptr) {
        const MaskCacheEntry& entry =
            cached_stroke(*canvas.mask_cache, segments, line_width, canvas.scale, *box);
        DeviceRect at{
            placed.x0, placed.y0,
            std::int32_t(std::min<std::int64_t>(std::int64_t(placed.x0) + entry.width, INT32_MAX)),
            std::int32_t(
                std::min<std::int64_t>(std::int64_t(placed.y0) + entry.height, INT32_MAX))};
        // With an empty clip the mask has still been cached, ready for a later call, but nothing
        // is blended.
        if (!c.device_clip.empty())
            target_blend_mask(canvas.target, at, entry.mask.data(), entry.mask.size(), c.argb,
                              c.device_clip);
        return;
    }
    if (c.device_clip.empty())
        return;
    VectorPath local;
    // The canvas scratch, when set, lets the path and mask buffers be reused between calls;
    // otherwise locals serve.
    VectorPath& path = canvas.scratch ? canvas.scratch->path : local;
    path_from_segments(segments, path);
    float s = canvas.scale;
    PathAffine transform{s, 0, 0, s, 0, 0};
    PathStroke stroke = segment_stroke(line_width * s);
    auto bounds = path_device_bounds(path, stroke, transform);
    if (!bounds)
        return;
    DeviceRect paint{bounds->x0 + t.x, bounds->y0 + t.y, bounds->x1 + t.x, bounds->y1 + t.y};
    paint = rect_intersect(paint, c.device_clip);
    paint = rect_intersect(paint, canvas.target.clip);
    paint = rect_intersect(paint, target_bounds(canvas.target));
    if (paint.empty())
        return;
    std::vector<std::uint8_t> local_mask;
    std::vector<std::uint8_t>& mask = canvas.scratch ? canvas.scratch->mask : local_mask;
    canvas_render_path_mask(canvas.target, path, stroke, transform, t.x, t.y, c.argb, paint, mask);
}

// Samples four lines per pixel row and fills each from its leftmost to its rightmost edge
// crossing, so a gap between two parts on the same line is filled too.
void canvas_fill_polygon(Canvas& canvas, std::span<const std::array<float, 2>> points,
                         const Colour& colour, const LogicalRect& clip)
{
    CommonStart c = common_start(canvas, colour, clip);
    if (!c.draw)
        return;
    // The polygon's box is not known yet, so the whole clip is flushed.
    canvas_flush_if_overlapping(canvas, c.device_clip);
    if (points.size() < 3 || c.device_clip.empty())
        return;
    std::vector<float> local_points;
    std::vector<float>& pts = canvas.scratch ? canvas.scratch->polygon_points : local_points;
    pts.clear();
    float s = canvas.scale;
    double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
    for (const auto& p : points) {
        float x = p[0] * s;
        float y = p[1] * s;
        pts.push_back(x);
        pts.push_back(y);
        // NaN coordinates are left out of the box. If an axis has no usable value, its minimum
        // stays infinite and the test below returns.
        if (!std::isnan(x))
            min_x = std::min(min_x, double(x)), max_x = std::max(max_x, double(x));
        if (!std::isnan(y))
            min_y = std::min(min_y, double(y)), max_y = std::max(max_y, double(y));
    }
    if (!(min_x <= max_x) || !(min_y <= max_y))
        return;
    const Translation& t = canvas.translation;
    DeviceRect box{to_i32(std::floor(min_x)) + t.x, to_i32(std::floor(min_y)) + t.y,
                   to_i32(std::ceil(max_x)) + t.x, to_i32(std::ceil(max_y)) + t.y};
    box = rect_intersect(box, c.device_clip);
    box = rect_intersect(box, canvas.target.clip);
    box = rect_intersect(box, target_bounds(canvas.target));
    if (box.empty())
        return;
    // A small positive alpha can still round to a zero byte.
    std::uint32_t alpha_byte = c.argb >> 24;
    if (alpha_byte == 0)
        return;
    std::vector<float> local_row;
    std::vector<float>& coverage = canvas.scratch ? canvas.scratch->polygon_row : local_row;
    std::size_t width = std::size_t(box.x1 - box.x0);
    std::size_t n = pts.size() / 2;
    const PixelTarget& target = canvas.target;
    for (std::int32_t row = box.y0; row < box.y1; ++row) {
        coverage.assign(width, 0.0f);
        for (int k = 0; k < 4; ++k) {
            // The samples lie at 0.125, 0.375, 0.625 and 0.875 of the row, with the translation
            // removed because the points do not include it.
            float y = float(row - t.y) + 0.125f + float(k) * 0.25f;
            float lo = INFINITY;
            float hi = -INFINITY;
            for (std::size_t i = 0; i < n; ++i) {
                std::size_t j = (i + 1) % n;
                float xi = pts[2 * i], yi = pts[2 * i + 1];
                float xj = pts[2 * j], yj = pts[2 * j + 1];
                // An edge counts when its ends fall on different sides of the line. A vertex on
                // the line is thus not counted twice, and horizontal edges drop out, which keeps
                // the division below away from zero.
                if ((y >= yi) == (y >= yj))
                    continue;
                float x = xi + (xj - xi) * (y - yi) / (yj - yi);
                if (std::isnan(x))
                    continue;
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
            // Without crossings lo is still +infinity and hi -infinity, so this skips the line.
            if (!(lo < hi))
                continue;
            // Limiting the columns to the box keeps the coverage index between 0 and width - 1.
            double first = std::max(std::floor(double(lo)), double(box.x0 - t.x));
            double last = std::min(std::ceil(double(hi)), double(box.x1 - t.x));
            for (double col = first; col < last; ++col) {
                // The part of the column the span overlaps: with lo = 2.25 and hi = 5, column 2
                // gets 0.75 and columns 3 and 4 get 1. Each sample line adds a quarter of that.
                float part =
                    std::clamp(std::min(hi, float(col) + 1) - std::max(lo, float(col)), 0.0f, 1.0f);
                coverage[std::size_t(col + t.x - box.x0)] += 0.25f * part;
            }
        }
        std::uint32_t* line = target_row_pixels(target, row);
        for (std::size_t i = 0; i < width; ++i) {
            auto q = std::uint32_t(std::round(std::min(coverage[i], 1.0f) * 255.0f));
            if (q == 0)
                continue;
            std::uint32_t tt = alpha_byte * q;
            // The high byte of u is the colour alpha scaled by coverage, rounded: 51 with full
            // coverage stays 51. Just 255 times 255 passes the test below and is stored directly.
            std::uint32_t u = tt + 128 + ((tt + 128) >> 8);
            std::uint32_t* px = line + box.x0 + i;
            if (u > 65279)
                *px = c.argb | 0xFF000000u;
            else
                *px = blend_pixel(*px, c.argb, u >> 8, target.keeps_alpha);
        }
    }
}

} // namespace vorn::render
