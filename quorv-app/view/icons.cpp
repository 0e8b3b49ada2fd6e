/*
 * Turns an entry of the static icon table into vector paths and draws them, cut to the icon's box
 * and the caller's clip. draw_icon looks up the icon's run of sub-paths and prepares one
 * Placement, then rebuilds a single path for each sub-path and fills it, strokes it or both.
 * build_sub_path walks commands and coordinates as two streams, where each command decides how
 * many floats are consumed.
 */
#include "quorv-app/view/icons.h"

#include "vorn-render/draw/path.h"

#include <algorithm>
#include <cmath>

namespace quorv::app {

namespace {

/// Grid units per icon size: the size covers 18 of the box's 24 units.
constexpr float k_box_per_size = 4.0F / 3.0F;
constexpr float k_tint_alpha = 0.14F;

// Maps grid points to the canvas: the grid centre (12, 12) moves to the origin, then the point is
// scaled, rotated and shifted to (cx, cy).
struct Placement {
    float cx = 0;
    float cy = 0;
    float scale = 1;
    float cos = 1;
    float sin = 0;

    std::pair<float, float> map(float gx, float gy) const
    {
        const float x = (gx - 12) * scale;
        const float y = (gy - 12) * scale;
        // With y downward this turns clockwise on screen: at a quarter turn, (1, 0) to the right
        // of the centre becomes (0, 1) below it.
        return {cx + cos * x - sin * y, cy + sin * x + cos * y};
    }
};

/// Builds one sub-path. A line or curve with no open figure begins one at its first point, so
/// a sub-path that starts without a move still draws.
void build_sub_path(const IconTable& table, const IconSubPath& sub, const Placement& place,
                    vorn::render::VectorPath& path)
{
    // The path is reused between sub-paths; without clearing, earlier figures would be drawn
    // again.
    path.clear();
    bool open = false;
    std::size_t at = sub.coordinate_start;
    // Each call consumes the next pair, so calls must follow the table's order: control points
    // first, end point last.
    auto point = [&]() {
        const auto mapped = place.map(table.coordinates[at], table.coordinates[at + 1]);
        at += 2;
        return mapped;
    };
    const std::size_t end = std::min<std::size_t>(
        table.commands.size(), std::size_t(sub.command_start) + sub.command_count);
    for (std::size_t i = sub.command_start; i < end; ++i) {
        const auto command = static_cast<IconCommand>(table.commands[i]);
        const std::size_t needed = command == IconCommand::Move || command == IconCommand::Line ? 2
                                   : command == IconCommand::Quad                               ? 4
                                   : command == IconCommand::Cubic                              ? 6
                                                                                                : 0;
        // Tested before any point is read: a command short of coordinates ends the sub-path, and
        // the figures built so far are kept.
        if (at + needed > table.coordinates.size())
            return;
        switch (command) {
        case IconCommand::Move: {
            const auto [x, y] = point();
            path.move_to(x, y);
            open = true;
            break;
        }
        case IconCommand::Line: {
            const auto [x, y] = point();
            if (open)
                path.line_to(x, y);
            else
                path.move_to(x, y);
            open = true;
            break;
        }
        case IconCommand::Quad: {
            const auto [c1x, c1y] = point();
            const auto [x, y] = point();
            if (!open)
                path.move_to(c1x, c1y);
            path.quad_to(c1x, c1y, x, y);
            open = true;
            break;
        }
        case IconCommand::Cubic: {
            const auto [c1x, c1y] = point();
            const auto [c2x, c2y] = point();
            const auto [x, y] = point();
            if (!open)
                path.move_to(c1x, c1y);
            path.cubic_to(c1x, c1y, c2x, c2y, x, y);
            open = true;
            break;
        }
        default:
            if (open)
                path.close();
            // A line or curve after this starts a new figure with its own move, and a second close
            // in a row does nothing.
            open = false;
            break;
        }
    }
}

} // namespace

void draw_icon(vorn::render::Canvas& canvas, std::uint16_t number, const Rgba& colour,
               const Rect& clip, float cx, float cy, float size, float rotation, float stroke)
{
    const IconTable table = icon_table();
    // Written as a negation so that a NaN size is refused along with zero and negative ones.
    if (number >= table.icons.size() || !(size > 0))
        return;
    const float box = size * k_box_per_size;
    const float left = std::max(cx - box / 2, clip.x);
    const float top = std::max(cy - box / 2, clip.y);
    const float right = std::min(cx + box / 2, clip.x + clip.width);
    const float bottom = std::min(cy + box / 2, clip.y + clip.height);
    // If box and clip do not meet, the negative extent becomes 0 and the test below leaves.
    const vorn::render::LogicalRect cut{left, top, std::max(right - left, 0.0F),
                                        std::max(bottom - top, 0.0F)};
    if (!(cut.w > 0) || !(cut.h > 0))
        return;
    // Outside the pass's clip (a narrowed repaint elsewhere) the paths are not even built.
    if (vorn::render::canvas_to_device_rect(canvas, cut).empty())
        return;
    // A size of 24 gives a box of 32, so one grid unit covers 32 / 24 = 4/3 logical pixels.
    const Placement place{cx, cy, box / 24, std::cos(rotation), std::sin(rotation)};

    vorn::render::VectorPath local;
    // Borrows the canvas's scratch path if there is one, whose previous contents are lost;
    // otherwise the local path serves this call.
    vorn::render::VectorPath& path = canvas.scratch != nullptr ? canvas.scratch->path : local;
    vorn::render::PathStrokeStyle stroke_style;
    stroke_style.width = stroke;
    stroke_style.miter_limit = 4;
    stroke_style.cap = 2;
    stroke_style.join = 1;
    Rgba tinted = colour;
    tinted.a *= k_tint_alpha;

    const IconRun run = table.icons[number];
    for (std::size_t i = run.first; i < std::size_t(run.first) + run.count; ++i) {
        if (i >= table.sub_paths.size())
            break;
        const IconSubPath& sub = table.sub_paths[i];
        build_sub_path(table, sub, place, path);
        if (path.empty())
            continue;
        // The fill goes first so that the stroke in the full colour lies on top of it.
        if (sub.fill == 1 || sub.fill == 2)
            vorn::render::canvas_draw_vector_path(canvas, path, vorn::render::PathFillStyle{},
                                                  sub.fill == 1 ? tinted : colour, cut);
        if (sub.stroke != 0)
            vorn::render::canvas_draw_vector_path(canvas, path, stroke_style, colour, cut);
    }
}

} // namespace quorv::app
