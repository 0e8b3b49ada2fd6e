#pragma once

#include "vorn-render/draw/canvas.h"
#include "vorn-render/text/glyph_path.h"

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace vorn::render {

/// A vector path in logical units: points and verbs (move, line, cubic, quadratic, close).
using VectorPath = GlyphPath;

/// A filled path: fill rule 0 non-zero, 1 even-odd.
struct PathFillStyle {
    std::uint8_t fill_rule = 0;
};

/// A stroked path in logical units: dash lengths (empty for solid), width, miter limit, dash
/// offset, cap (0 butt, 1 round, 2 square) and join (0 miter, 1 round).
struct PathStrokeStyle {
    std::vector<float> dashes;
    float width = 1;
    float miter_limit = 4;
    float dash_offset = 0;
    std::uint8_t cap = 0;
    std::uint8_t join = 0;
};

using PathStyle = std::variant<PathFillStyle, PathStrokeStyle>;

/// Paths whose device box holds at most this many pixels are drawn from the canvas's mask
/// cache after the first time.
inline constexpr std::uint64_t k_cached_path_pixels = 4096;

/// Appends an arc of `radius` around (cx, cy) from `start` to `end` radians (towards positive
/// y, downwards on screen) as cubic segments of at most a quarter turn; a sweep of 2 pi or more
/// is a closed circle. Invalid radii or angles append nothing.
void path_add_arc(VectorPath& path, float cx, float cy, float radius, float start, float end);

/// The canvas's style for the rasteriser at a scale: widths and dashes in device pixels, dashes
/// dropped when the path would hold more than 100,000 dash cycles.
PathPaint path_stroke_style(const PathStyle& style, std::vector<float>& dash_buffer,
                            const VectorPath& path, float scale);

/// The device box a styled path paints (fills: all points; strokes: the stroker's outline);
/// none for an empty path or one farther than 8,000,000 pixels out.
std::optional<DeviceRect> path_device_bounds(const VectorPath& path, const PathPaint& paint,
                                             const PathAffine& transform);

/// Renders the path into the mask buffer for `rect` (device pixels, cut already) and blends it
/// in `argb`. `origin` is the device position of the path's origin.
void canvas_render_path_mask(const PixelTarget& target, const VectorPath& path,
                             const PathPaint& paint, const PathAffine& transform,
                             std::int32_t origin_x, std::int32_t origin_y, std::uint32_t argb,
                             const DeviceRect& rect, std::vector<std::uint8_t>& mask);

/// Fills or strokes a logical path in one colour, through the colour mix and opacity, cut by
/// the clip (required) and the canvas clip. Small paths come from the canvas's mask cache.
void canvas_draw_vector_path(Canvas& canvas, const VectorPath& path, const PathStyle& style,
                             const Colour& colour, const LogicalRect& clip);

} // namespace vorn::render
