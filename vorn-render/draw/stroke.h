#pragma once

#include "vorn-render/draw/canvas.h"
#include "vorn-render/draw/path.h"

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace vorn::render {

/// One element of a stroked path, in logical units (angles in radians).
struct PathSegment {
    enum class Kind : std::uint32_t {
        /// a, b to c, d; its own sub-path (consecutive lines are not joined).
        Line = 0,
        /// Centre a, b, radius c.
        Circle = 1,
        /// Centre a, b, radius c, from angle d to e (nothing when d > e).
        Arc = 2,
    };
    Kind kind = Kind::Line;
    float a = 0;
    float b = 0;
    float c = 0;
    float d = 0;
    float e = 0;
};

/// A rasterised small stroke, keyed by its shape relative to its own box.
struct MaskCacheEntry {
    std::uint64_t hash = 0;
    std::vector<std::int32_t> key;
    std::vector<std::uint8_t> mask;
    std::int32_t width = 0;
    std::int32_t height = 0;
    /// Paths: the device pixel of the mask's first byte (a path's key holds its translation).
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
};

/// Masks of small strokes in two generations: `bytes` estimates `current`; past `limit` the
/// generations turn over, and entries used again are moved back from `previous`.
struct MaskCache {
    std::vector<std::int32_t> key;
    std::unordered_map<std::uint64_t, MaskCacheEntry> current;
    std::unordered_map<std::uint64_t, MaskCacheEntry> previous;
    std::uint64_t bytes = 0;
    std::uint64_t limit = 524288;
    /// Masks rasterised (tests).
    std::uint64_t rendered = 0;
};

/// The hash the mask cache files a key under.
std::uint64_t mask_cache_hash(const std::vector<std::int32_t>& key);

/// The entry filed under `hash` whose key equals `cache.key`, moved back from the previous
/// generation when found there; null when there is none.
const MaskCacheEntry* mask_cache_find(MaskCache& cache, std::uint64_t hash);

/// Files an entry (its key set) under `hash`, turning the generations over past the limit.
const MaskCacheEntry& mask_cache_store(MaskCache& cache, std::uint64_t hash, MaskCacheEntry entry);

/// The device box of stroked segments without the translation; none for no segments.
std::optional<DeviceRect> stroke_path_bounds(std::span<const PathSegment> segments,
                                             float line_width, float scale);

/// Appends the segments to a path (cleared first).
void path_from_segments(std::span<const PathSegment> segments, VectorPath& path);

/// Strokes lines, circles and arcs with round caps and joins. Strokes whose box is at most
/// 4,096 device pixels come from the canvas's mask cache.
void canvas_stroke_path(Canvas& canvas, std::span<const PathSegment> segments, const Colour& colour,
                        const LogicalRect& clip, float line_width);

/// Fills a polygon (closed implicitly) with four sub-scanlines per row; each sub-scanline
/// covers the span between its outermost crossings.
void canvas_fill_polygon(Canvas& canvas, std::span<const std::array<float, 2>> points,
                         const Colour& colour, const LogicalRect& clip);

} // namespace vorn::render
