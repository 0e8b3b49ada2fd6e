/*
 * Draws outline paths with cairo, either into an 8-bit coverage mask or only to find the box a
 * stroke would cover. Both entry points run the same chain: prepare sets the matrix and says who
 * applies the affine, emit replays the verbs, and apply_stroke sets the pen for strokes. The flag
 * from prepare has to reach emit unchanged, or the affine is applied twice or not at all. The
 * in-place point transform stands apart and uses no cairo.
 */
#include "vorn-render/text/glyph_path.h"

#include <cairo.h>
#include <cstring>
#include <vector>

namespace vorn::render {

// Both old coordinates are read before either is written, because the second row of the matrix
// still needs the old x. With xx = 2, dx = 3 and the rest at identity, (4, 5) becomes (11, 5). An
// odd trailing float is left as it is.
void glyph_path_transform(GlyphPath& path, const PathAffine& a)
{
    for (std::size_t i = 0; i + 1 < path.points.size(); i += 2) {
        float x = path.points[i];
        float y = path.points[i + 1];
        path.points[i] = a.xx * x + a.xy * y + a.dx;
        path.points[i + 1] = a.yx * x + a.yy * y + a.dy;
    }
}

namespace {

/// Emits the path into a cairo context. Points are mapped by `affine` here unless the context
/// carries it (`map` false).
void emit(cairo_t* cr, const GlyphPath& path, const PathAffine& a, bool map)
{
    cairo_new_path(cr);
    std::size_t p = 0;
    // End point of the last segment drawn, in emitted coordinates. The quad case needs it as the
    // start of its curve.
    double cx = 0;
    double cy = 0;
    auto point = [&](std::size_t i) {
        double x = path.points[i];
        double y = path.points[i + 1];
        if (!map)
            return std::pair{x, y};
        return std::pair{double(a.xx) * x + double(a.xy) * y + double(a.dx),
                         double(a.yx) * x + double(a.yy) * y + double(a.dy)};
    };
    for (std::uint8_t verb : path.verbs) {
        // Floats this verb consumes, two per point. If the list is too short the walk stops there
        // and keeps what was already emitted, so nothing is read past the end. An unknown verb
        // needs 0 and matches no case, so it is skipped.
        std::size_t need = path_verb_points(verb) * 2;
        if (p + need > path.points.size())
            break;
        switch (PathVerb(verb)) {
        case PathVerb::Move: {
            auto [x, y] = point(p);
            cairo_move_to(cr, x, y);
            cx = x;
            cy = y;
            break;
        }
        case PathVerb::Line: {
            auto [x, y] = point(p);
            // Without a current point the line only sets a start for the next segment.
            if (!cairo_has_current_point(cr))
                cairo_move_to(cr, x, y);
            else
                cairo_line_to(cr, x, y);
            cx = x;
            cy = y;
            break;
        }
        case PathVerb::Cubic: {
            auto [x1, y1] = point(p);
            auto [x2, y2] = point(p + 2);
            auto [x3, y3] = point(p + 4);
            if (!cairo_has_current_point(cr))
                cairo_move_to(cr, x1, y1);
            cairo_curve_to(cr, x1, y1, x2, y2, x3, y3);
            cx = x3;
            cy = y3;
            break;
        }
        // Each cubic control lies two thirds of the way from an end point to the quadratic
        // control: from 0 through 3 to 6, the controls are 2 and 4.
        case PathVerb::Quad: {
            auto [qx, qy] = point(p);
            auto [x, y] = point(p + 2);
            // With no start point the curve begins at its own control, and cx, cy must follow so
            // the first cubic control is computed from there.
            if (!cairo_has_current_point(cr)) {
                cairo_move_to(cr, qx, qy);
                cx = qx;
                cy = qy;
            }
            // A quadratic segment as the cubic through the same control polygon.
            cairo_curve_to(cr, cx + 2.0 / 3.0 * (qx - cx), cy + 2.0 / 3.0 * (qy - cy),
                           x + 2.0 / 3.0 * (qx - x), y + 2.0 / 3.0 * (qy - y), x, y);
            cx = x;
            cy = y;
            break;
        }
        case PathVerb::Close:
            cairo_close_path(cr);
            break;
        }
        p += need;
    }
}

// Cairo reads width and dashes in the user space current when it strokes, so the matrix left by
// prepare decides whether they mean device pixels or path units.
void apply_stroke(cairo_t* cr, const PathStroke& stroke)
{
    cairo_set_line_width(cr, double(stroke.width));
    cairo_set_miter_limit(cr, double(stroke.miter_limit));
    switch (stroke.cap) {
    case PathCap::Butt:
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        break;
    case PathCap::Round:
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        break;
    case PathCap::Square:
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
        break;
    }
    cairo_set_line_join(cr, stroke.join == PathJoin::Round ? CAIRO_LINE_JOIN_ROUND
                                                           : CAIRO_LINE_JOIN_MITER);
    // Cairo takes dashes as doubles and copies them, so the local vector may die here. An empty
    // list keeps the solid line of a fresh context.
    if (!stroke.dashes.empty()) {
        std::vector<double> dashes(stroke.dashes.begin(), stroke.dashes.end());
        cairo_set_dash(cr, dashes.data(), int(dashes.size()), double(stroke.dash_offset));
    }
}

/// Sets up the context for the paint: device-space strokes and fills get mapped points and an
/// identity matrix; user-space strokes get the affine as the matrix. Returns whether points
/// are mapped while emitting.
bool prepare(cairo_t* cr, const PathAffine& a, const PathPaint& paint, double offset_x,
             double offset_y)
{
    // Set before the affine, so the offset stays in device pixels: with scale 2 and offset 5, x =
    // 3 lands on 11.
    cairo_translate(cr, offset_x, offset_y);
    const auto* stroke = std::get_if<PathStroke>(&paint);
    if (stroke != nullptr && !stroke->device_space) {
        cairo_matrix_t m;
        cairo_matrix_init(&m, a.xx, a.yx, a.xy, a.yy, a.dx, a.dy);
        // A matrix without an inverse would put the context into an error state, so such a stroke
        // falls back to mapped points and a device-space pen. The test overwrites m, which is why
        // it is built again below.
        if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS)
            return true;
        cairo_matrix_init(&m, a.xx, a.yx, a.xy, a.yy, a.dx, a.dy);
        cairo_transform(cr, &m);
        return false;
    }
    return true;
}

} // namespace

void path_rasterize(const GlyphPath& path, const PathAffine& affine, const PathPaint& paint,
                    std::uint8_t* mask, std::int32_t width, std::int32_t height,
                    std::int32_t offset_x, std::int32_t offset_y)
{
    // Returns before the clear, so the mask keeps its old bytes in these cases.
    if (width <= 0 || height <= 0 || path.empty())
        return;
    // Cairo rows are padded to four bytes: render into a padded buffer when the mask rows are
    // not, then copy the rows back tight.
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, width);
    if (stride <= 0)
        return;
    // A width of 5 gives a stride of 8 and needs the buffer; a width of 8 is drawn straight into
    // the mask.
    bool padded = stride != width;
    std::vector<std::uint8_t> buffer;
    std::uint8_t* data = mask;
    if (padded) {
        buffer.assign(std::size_t(stride) * std::size_t(height), 0);
        data = buffer.data();
    } else {
        // Cairo draws over what is already there, so the mask has to start at zero, as the buffer
        // does.
        std::memset(mask, 0, std::size_t(width) * std::size_t(height));
    }
    // The surface borrows these bytes, so they must outlive it.
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(data, CAIRO_FORMAT_A8, width, height, stride);
    cairo_t* cr = cairo_create(surface);
    bool map = prepare(cr, affine, paint, offset_x, offset_y);
    emit(cr, path, affine, map);
    if (const auto* fill = std::get_if<PathFill>(&paint)) {
        cairo_set_fill_rule(cr,
                            fill->rule == 1 ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    } else {
        apply_stroke(cr, std::get<PathStroke>(paint));
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    // Pending drawing must reach the bytes before they are read below.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    if (padded) {
        for (std::int32_t row = 0; row < height; ++row)
            std::memcpy(mask + std::size_t(row) * std::size_t(width),
                        buffer.data() + std::size_t(row) * std::size_t(stride), std::size_t(width));
    }
}

std::optional<PathExtents> path_stroke_extents(const GlyphPath& path, const PathAffine& affine,
                                               const PathStroke& stroke)
{
    if (path.empty())
        return std::nullopt;
    // The surface only gives the context something to stand on; stroke extents ignore its size.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    bool map = prepare(cr, affine, stroke, 0, 0);
    emit(cr, path, affine, map);
    apply_stroke(cr, stroke);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
    // Cairo reports the extents in user space, which still lacks the affine when the matrix
    // carries it.
    if (!map) {
        cairo_user_to_device(cr, &x0, &y0);
        cairo_user_to_device(cr, &x1, &y1);
    }
    // Context errors stick, so one check after all calls is enough, but it must come before the
    // context is destroyed.
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    // A mirroring transform reverses the corners: with yy = -1, y from 2 to 10 comes back as -2 to
    // -10 and is swapped.
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    return PathExtents{x0, y0, x1, y1};
}

} // namespace vorn::render
