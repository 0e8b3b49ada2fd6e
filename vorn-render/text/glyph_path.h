#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace vorn::render {

/// Path verbs: move-to (1 point), line-to (1), cubic-to (3: two controls, end), quadratic-to
/// (2: control, end), close (none).
enum class PathVerb : std::uint8_t {
    Move = 0,
    Line = 1,
    Cubic = 2,
    Quad = 3,
    Close = 4,
};

/// A path as two growing lists; points are consumed in verb order. Also the pen that outline
/// readers draw into: every call appends one verb and its points.
struct GlyphPath {
    std::vector<float> points;
    std::vector<std::uint8_t> verbs;

    void clear()
    {
        points.clear();
        verbs.clear();
    }
    bool empty() const { return verbs.empty(); }
    void move_to(float x, float y) { add(PathVerb::Move, {x, y}); }
    void line_to(float x, float y) { add(PathVerb::Line, {x, y}); }
    void quad_to(float cx, float cy, float x, float y) { add(PathVerb::Quad, {cx, cy, x, y}); }
    void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y)
    {
        add(PathVerb::Cubic, {c1x, c1y, c2x, c2y, x, y});
    }
    void close() { verbs.push_back(std::uint8_t(PathVerb::Close)); }

private:
    void add(PathVerb verb, std::initializer_list<float> values)
    {
        verbs.push_back(std::uint8_t(verb));
        points.insert(points.end(), values);
    }
};

/// Points taken by a verb (0 for close and unknown verbs).
constexpr std::size_t path_verb_points(std::uint8_t verb)
{
    switch (verb) {
    case 0:
    case 1:
        return 1;
    case 2:
        return 3;
    case 3:
        return 2;
    default:
        return 0;
    }
}

/// x' = xx x + xy y + dx, y' = yx x + yy y + dy.
struct PathAffine {
    float xx = 1;
    float yx = 0;
    float xy = 0;
    float yy = 1;
    float dx = 0;
    float dy = 0;
};

/// The same transform as `TransformPathPen` applies: every point mapped on the way in.
void glyph_path_transform(GlyphPath& path, const PathAffine& affine);

/// Fill rule: 0 non-zero, 1 even-odd.
struct PathFill {
    std::uint8_t rule = 0;
};

enum class PathCap : std::uint8_t {
    Butt = 0,
    Round = 1,
    Square = 2,
};

enum class PathJoin : std::uint8_t {
    Miter = 0,
    Round = 1,
};

/// A stroke for the rasteriser. In device space the width and dashes are device pixels and
/// the pen is not transformed; otherwise the pen is drawn in path units through the transform.
struct PathStroke {
    float width = 1;
    float miter_limit = 4;
    PathCap cap = PathCap::Butt;
    PathJoin join = PathJoin::Miter;
    std::span<const float> dashes;
    float dash_offset = 0;
    bool device_space = true;
};

using PathPaint = std::variant<PathFill, PathStroke>;

/// An integer box x0, y0, x1, y1 (exclusive ends).
struct PathBox {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
};

/// Renders the path (through `affine`, then moved by `offset_x`, `offset_y` device pixels)
/// into an 8-bit coverage mask of `width` x `height` bytes with rows of `width` bytes, which it
/// overwrites.
void path_rasterize(const GlyphPath& path, const PathAffine& affine, const PathPaint& paint,
                    std::uint8_t* mask, std::int32_t width, std::int32_t height,
                    std::int32_t offset_x, std::int32_t offset_y);

/// The box (floating, device units) of what a stroke paints, as the stroker outlines it; none
/// for an empty path.
struct PathExtents {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
};
std::optional<PathExtents> path_stroke_extents(const GlyphPath& path, const PathAffine& affine,
                                               const PathStroke& stroke);

} // namespace vorn::render
