/*
 * Tests strokes, vector paths, polygons, shadows, corner masks and images by drawing into an
 * in-memory canvas and reading pixels back. One test compares a whole sheet of shapes with stored
 * golden images at two scales. The others check single rules with exact numbers: arc splitting,
 * degenerate input, mask cache keys and generations, coverage, and image sampling.
 */
#include "vorn-render/draw/image.h"
#include "vorn-render/draw/path.h"
#include "vorn-render/draw/shadow.h"
#include "vorn-render/draw/stroke.h"
#include "vorn-render/testing/golden.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace vorn::render {
namespace {

// Bundles a canvas with the storage it draws through. The canvas holds pointers to the scratch and
// mask cache beside it, so a copy of this object would still work on the original's; each test
// builds its own and leaves it in place.
struct ShapeCanvas {
    ShapeCanvas(std::uint32_t width, std::uint32_t height, float scale = 1,
                std::uint32_t fill = 0xFFFFFFFFu)
        : buffer(width, height, fill)
    {
        // The size is in device pixels and the clip covers all of it, while scale affects the
        // logical coordinates passed to the draw calls.
        canvas.target = buffer.target();
        canvas.clip = {0, 0, std::int32_t(width), std::int32_t(height)};
        canvas.scale = scale;
        canvas.scratch = &scratch;
        canvas.mask_cache = &masks;
    }
    testing::PixelBuffer buffer;
    CanvasScratch scratch;
    MaskCache masks;
    Canvas canvas;
};

// Spans -100000 to 100000 on both axes, which is larger than all canvases here, so it stands for
// no clip.
const LogicalRect unclipped{-1e5f, -1e5f, 2e5f, 2e5f};

// Builds 2 x 2 checks in red with a horizontal ramp in green and a vertical one in blue, so
// swapped or shifted pixels change the picture. Column 0 is transparent to exercise alpha.
std::vector<std::uint8_t> checker_image(std::uint32_t w, std::uint32_t h)
{
    std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
            bool dark = ((x / 2) + (y / 2)) % 2 == 0;
            p[0] = dark ? 200 : 30;
            // The divisor is at least 1, so an image one pixel wide does not divide by zero. At
            // width 8, column 1 gives 36 and column 7 gives 255.
            p[1] = std::uint8_t(x * 255 / std::max(w - 1, 1u));
            p[2] = std::uint8_t(y * 255 / std::max(h - 1, 1u));
            p[3] = x == 0 ? 0 : 255;
        }
    }
    return rgba;
}

/// An icon sheet: arcs, round-capped strokes, dashes, a concave polygon, shadows, rings,
/// corner masks and scaled images.
void paint_icon_sheet(Canvas& c)
{
    const Colour ink{0.15f, 0.2f, 0.35f, 1};
    canvas_draw_rounded_shadow(c, {20, 20, 100, 60}, {0, 0, 0, 0.45f}, std::nullopt, 8, 10, 4);
    canvas_fill_rounded_rect_uniform(c, {20, 20, 100, 60}, {0.98f, 0.98f, 1, 1}, 8);
    // The hole is the card's own rectangle and the ring's outer edge lies one unit further out on
    // each side, which leaves a border one unit wide.
    FillHole card = canvas_device_rounded_rect(c, {140, 20, 100, 60}, 8);
    canvas_fill_rounded_ring(c, {139, 19, 102, 62}, {0.2f, 0.5f, 0.9f, 1}, card, 9);
    // The card covers the corners of the hole that the ring leaves square.
    canvas_fill_rounded_rect_uniform(c, {140, 20, 100, 60}, {0.93f, 0.96f, 1, 1}, 8);

    std::vector<PathSegment> strokes{
        {PathSegment::Kind::Line, 30, 110, 90, 140, 0},
        {PathSegment::Kind::Circle, 60, 125, 12, 0, 0},
        {PathSegment::Kind::Arc, 170, 125, 20, 0, 4.2f},
    };
    canvas_stroke_path(c, strokes, ink, unclipped, 2.5f);

    VectorPath dashed;
    // Runs from straight up through three quarters of a turn, so the dashes follow a curve with
    // two open ends.
    path_add_arc(dashed, 250, 125, 22, -std::numbers::pi_v<float> / 2, std::numbers::pi_v<float>);
    PathStrokeStyle dash;
    dash.dashes = {6, 4};
    dash.width = 3;
    dash.cap = 1;
    dash.join = 1;
    canvas_draw_vector_path(c, dashed, dash, {0.8f, 0.2f, 0.2f, 1}, unclipped);

    VectorPath icon;
    icon.move_to(300, 100);
    icon.line_to(340, 100);
    icon.quad_to(350, 125, 340, 150);
    icon.line_to(300, 150);
    icon.close();
    canvas_draw_vector_path(c, icon, PathFillStyle{}, {0.1f, 0.6f, 0.3f, 0.8f}, unclipped);

    // A bracket open to the right. A row through the opening crosses edges at x = 20 and x = 40
    // and at no others, so the opening stays unfilled even though the fill joins the outermost
    // crossings.
    const std::array<float, 2> concave[] = {{20, 170}, {90, 170}, {90, 185}, {40, 185},
                                            {40, 200}, {90, 200}, {90, 215}, {20, 215}};
    canvas_fill_polygon(c, concave, {0.5f, 0.1f, 0.6f, 1}, unclipped);

    auto image = checker_image(8, 6);
    // The same image is drawn once at its own size and once stretched to 60 x 45, next to each
    // other.
    canvas_draw_image_rgba(c, 8, 6, image, unclipped, 110, 175);
    canvas_draw_image_scaled(c, {130, 165, 60, 45}, 8, 6, image, unclipped);
    canvas_fill_rounded_rect_uniform(c, {210, 165, 80, 50}, {0.9f, 0.6f, 0.1f, 1}, 0);
    // The rectangle was filled with square corners; painting white over them rounds it off against
    // the white background.
    canvas_mask_rounded_corners(c, {210, 165, 80, 50}, {1, 1, 1, 1}, 12);
}

TEST(Shapes, IconSheetGolden)
{
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        ShapeCanvas t(std::uint32_t(370 * scale), std::uint32_t(230 * scale), scale);
        paint_icon_sheet(t.canvas);
        auto result =
            testing::golden_compare(t.buffer, scale == 1 ? "icon_sheet_1" : "icon_sheet_2", 8);
        EXPECT_TRUE(result.found && result.same_size);
        // Up to 0.2 percent of the pixels may differ: 170 of 85100 at scale 1 and 680 of 340400 at
        // scale 2.
        EXPECT_LE(result.differing, t.buffer.pixels.size() / 500);
    }
}

TEST(Shapes, ArcSegments)
{
    struct Case {
        float start, end;
        std::size_t cubics;
        bool closed;
    };
    const float pi = std::numbers::pi_v<float>;
    // A cubic covers at most a quarter turn, so 0.01 radians more takes a second one. A sweep
    // within 0.00005 of a full turn closes the path, a negative sweep splits the same way, and 1
    // to 8 is cut to one full turn because 7 exceeds 2 pi.
    const Case cases[] = {{0, pi / 2, 1, false},
                          {0, pi / 2 + 0.01f, 2, false},
                          {0, 2 * pi - 0.00005f, 4, true},
                          {0, -pi, 2, false},
                          {1, 8, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        VectorPath path;
        path_add_arc(path, 10, 10, 5, c.start, c.end);
        // The checks read verb 2 as a cubic and verb 4 as a close.
        std::size_t cubics = std::count(path.verbs.begin(), path.verbs.end(), 2);
        EXPECT_EQ(cubics, c.cubics);
        EXPECT_EQ(path.verbs.back() == 4, c.closed);
        if (c.closed) {
            std::size_t n = path.points.size();
            // The end must equal the start exactly, not nearly, so that a closed circle has no
            // seam.
            EXPECT_EQ(path.points[n - 2], path.points[0]);
            EXPECT_EQ(path.points[n - 1], path.points[1]);
        }
    }
    VectorPath negative;
    path_add_arc(negative, 0, 0, 1, 0, -pi / 2);
    EXPECT_NEAR(negative.points.back(), -1.0f, 1e-6f); // ends at (0, -1): counter-clockwise
    // A negative, NaN or infinite radius adds nothing to the path, whereas the zero radius below
    // still adds a move and a line to the centre.
    for (float bad : {-1.0f, NAN, INFINITY}) {
        VectorPath p;
        path_add_arc(p, 0, 0, bad, 0, 1);
        EXPECT_TRUE(p.empty());
    }
    VectorPath zero;
    path_add_arc(zero, 3, 4, 0, 0, 1);
    EXPECT_EQ(zero.verbs, (std::vector<std::uint8_t>{0, 1}));
    EXPECT_EQ(zero.points, (std::vector<float>{3, 4, 3, 4}));
}

// The four calls fail for different reasons: a stroke of no width, a transparent colour, a clip of
// no width, and a path far outside the clip. One white buffer is checked after all of them.
TEST(Shapes, VectorPathDegenerateInputDrawsNothing)
{
    ShapeCanvas t(40, 40);
    VectorPath square;
    square.move_to(5, 5);
    square.line_to(30, 5);
    square.line_to(30, 30);
    square.close();
    PathStrokeStyle zero_width;
    zero_width.width = 0;
    canvas_draw_vector_path(t.canvas, square, zero_width, {0, 0, 0, 1}, unclipped);
    canvas_draw_vector_path(t.canvas, square, PathFillStyle{}, {0, 0, 0, 0}, unclipped);
    canvas_draw_vector_path(t.canvas, square, PathFillStyle{}, {0, 0, 0, 1}, {0, 0, 0, 40});
    VectorPath far;
    far.move_to(9e6f, 0);
    far.line_to(9e6f + 10, 10);
    far.line_to(9e6f, 10);
    canvas_draw_vector_path(t.canvas, far, PathFillStyle{}, {0, 0, 0, 1}, unclipped);
    for (std::uint32_t p : t.buffer.pixels)
        ASSERT_EQ(p, 0xFFFFFFFFu);
    // A dash pattern adding up to nothing strokes a solid line.
    PathStrokeStyle solid;
    // At width 2 the line covers y from 19 to 21, so row 20 is fully black. The loop stays clear
    // of the ends, where the cap decides coverage.
    solid.width = 2;
    solid.dashes = {0, 0};
    VectorPath line;
    line.move_to(2, 20);
    line.line_to(38, 20);
    canvas_draw_vector_path(t.canvas, line, solid, {0, 0, 0, 1}, unclipped);
    for (int x = 4; x < 36; ++x)
        EXPECT_EQ(t.buffer.at(x, 20), 0xFF000000u) << x;
}

TEST(Shapes, StrokeMaskCacheKeysByShape)
{
    ShapeCanvas t(120, 120);
    const Colour black{0, 0, 0, 1};
    // a and b have the same length and the same position within a pixel, so they share one mask. c
    // starts half a pixel further on: inside its box it begins at 2.5 instead of 2, which gives
    // another key.
    PathSegment a{PathSegment::Kind::Line, 10, 10, 20, 10, 0};
    PathSegment b{PathSegment::Kind::Line, 30, 40, 40, 40, 0};
    PathSegment c{PathSegment::Kind::Line, 10.5f, 10, 20.5f, 10, 0};
    canvas_stroke_path(t.canvas, std::span(&a, 1), black, unclipped, 2);
    canvas_stroke_path(t.canvas, std::span(&b, 1), black, unclipped, 2);
    EXPECT_EQ(t.masks.current.size(), 1u);
    EXPECT_EQ(t.masks.rendered, 1u);
    EXPECT_EQ(t.buffer.at(15, 10), t.buffer.at(35, 40));
    canvas_stroke_path(t.canvas, std::span(&c, 1), black, unclipped, 2);
    EXPECT_EQ(t.masks.current.size(), 2u);

    // A sweep past a full turn keys like the full turn.
    std::vector<std::int32_t> key_full, key_over;
    // The sweep of 7 is cut to 6.2831855 when the key is built, so both arcs produce the same
    // words and no entry is added.
    PathSegment full{PathSegment::Kind::Arc, 50, 50, 10, 0, 6.2831855f};
    PathSegment over{PathSegment::Kind::Arc, 50, 50, 10, 0, 7};
    canvas_stroke_path(t.canvas, std::span(&full, 1), black, unclipped, 1);
    std::size_t before = t.masks.current.size();
    canvas_stroke_path(t.canvas, std::span(&over, 1), black, unclipped, 1);
    EXPECT_EQ(t.masks.current.size(), before);

    // 65 x 64 device pixels of box goes around the cache; 64 x 64 uses it.
    auto box = stroke_path_bounds(std::span(&a, 1), 2, 1);
    ASSERT_TRUE(box);
    // Half the width plus one spare pixel is added on each side: 10 - 1 - 1 = 8 and 20 + 1 + 1 =
    // 22, and likewise 8 and 12 vertically.
    EXPECT_EQ(*box, (DeviceRect{8, 8, 22, 12}));
    std::size_t entries = t.masks.current.size();
    PathSegment wide{PathSegment::Kind::Line, 2, 2, 63.5f, 62.5f, 0}; // box 65 x 64 at width 1
    // The margin is 1.5, so x runs from floor(0.5) = 0 to 65 and y from 0 to 64. That is 4160
    // pixels, just above the limit of 4096.
    ASSERT_EQ(rect_area(*stroke_path_bounds(std::span(&wide, 1), 1, 1)), 4160u);
    canvas_stroke_path(t.canvas, std::span(&wide, 1), black, unclipped, 1);
    EXPECT_EQ(t.masks.current.size(), entries);

    // After the estimate passes the limit the next stroke turns over; a mask of the previous
    // generation comes back without being rasterised.
    t.masks.bytes = t.masks.limit + 1;
    std::uint64_t rendered = t.masks.rendered;
    canvas_stroke_path(t.canvas, std::span(&a, 1), black, unclipped, 2);
    // The turnover moves all entries to the previous generation and the lookup brings back just
    // this one, so the render count stands still and the current generation holds one entry.
    EXPECT_EQ(t.masks.rendered, rendered);
    EXPECT_EQ(t.masks.current.size(), 1u);
}

TEST(Shapes, PolygonCoverage)
{
    ShapeCanvas t(40, 40, 1, 0xFF000000u);
    // Two points are below the minimum of three, so nothing is filled.
    const std::array<float, 2> two[] = {{0, 0}, {10, 10}};
    canvas_fill_polygon(t.canvas, two, {1, 1, 1, 1}, unclipped);
    EXPECT_EQ(t.buffer.at(5, 5), 0xFF000000u);
    const std::array<float, 2> square[] = {{2, 2}, {12, 2}, {12, 12}, {2, 12}};
    canvas_fill_polygon(t.canvas, square, {1, 1, 1, 0.2f}, unclipped);
    EXPECT_EQ(t.buffer.at(5, 5), 0xFF333333u); // alpha byte 51 over black
    // A concave "U" is filled across its opening on each sub-scanline.
    const std::array<float, 2> u_shape[] = {{20, 20}, {24, 20}, {24, 32}, {32, 32},
                                            {32, 20}, {36, 20}, {36, 36}, {20, 36}};
    // Row 26 crosses edges at x = 20, 24, 32 and 36. The fill spans the outermost pair, so column
    // 28 in the opening is painted and column 37 is not.
    canvas_fill_polygon(t.canvas, u_shape, {1, 1, 1, 1}, unclipped);
    EXPECT_EQ(t.buffer.at(28, 26), 0xFFFFFFFFu);
    EXPECT_EQ(t.buffer.at(37, 26), 0xFF000000u);
}

TEST(Shapes, ShadowsRingsAndCorners)
{
    ShapeCanvas t(200, 200, 1, 0xFFFFFFFFu);
    // The edges at 10.5 and 30.5 round up to 11 and 31. The radius of 100 further down is cut to
    // half of the 20 pixel side.
    FillHole hole = canvas_device_rounded_rect(t.canvas, {10.5f, 10.5f, 20, 20}, 3);
    EXPECT_EQ((DeviceRect{hole.x0, hole.y0, hole.x1, hole.y1}), (DeviceRect{11, 11, 31, 31}));
    EXPECT_EQ(hole.corner_inset, 3);
    EXPECT_EQ(canvas_device_rounded_rect(t.canvas, {10.5f, 10.5f, 20, 20}, 100).corner_inset, 10);

    canvas_draw_rounded_shadow(t.canvas, {50, 50, 100, 60}, {0, 0, 0, 1}, std::nullopt, 8, 16, 0);
    // The box starts inside out so that the first changed pixel sets it. If nothing were drawn, x1
    // - x0 would wrap to a huge unsigned number and fail the checks below.
    std::uint32_t x0 = 200, y0 = 200, x1 = 0, y1 = 0;
    for (std::uint32_t y = 0; y < 200; ++y) {
        for (std::uint32_t x = 0; x < 200; ++x) {
            if (t.buffer.at(std::int32_t(x), std::int32_t(y)) != 0xFFFFFFFFu) {
                x0 = std::min(x0, x), y0 = std::min(y0, y);
                x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
            }
        }
    }
    // The shadow may reach 16 pixels beyond each side: 100 + 32 = 132 wide and 60 + 32 = 92 high.
    EXPECT_LE(x1 - x0, 132u);
    EXPECT_LE(y1 - y0, 92u);
    EXPECT_EQ(t.buffer.at(100, 80), 0xFF000000u); // 16 or more pixels inside: full alpha
    EXPECT_EQ(shadow_alpha(0, 0, 10, 10, 0, 4, 255, 9, 0.5f) > 0, true);

    // Plateau runs give the same pixels as the per-pixel rule.
    ShapeCanvas a(300, 60), b(300, 60);
    canvas_draw_rounded_shadow(a.canvas, {20, 10, 260, 40}, {0.2f, 0, 0.4f, 0.7f}, std::nullopt, 6,
                               9, 2);
    // These are the half size and centre of the rectangle after the offset of 2: y runs from 12 to
    // 52, so cy is 32. The peak of 179 is the alpha 0.7 as a rounded byte. The spans are far wider
    // than 31 pixels, so the drawn shadow takes the plateau branch.
    float hw = 130, hh = 20, cx = 150, cy = 32;
    for (std::int32_t y = 0; y < 60; ++y) {
        for (std::int32_t x = 0; x < 300; ++x) {
            std::uint32_t alpha = shadow_alpha(cx, cy, hw, hh, 6, 9, 179, x, float(y) + 0.5f);
            std::uint32_t& px = b.buffer.pixels[std::size_t(y) * 300 + std::size_t(x)];
            if (alpha != 0)
                px = blend_pixel(px, color_pack_argb(0.2f, 0, 0.4f, 0.7f), alpha, false);
        }
    }
    EXPECT_EQ(a.buffer.pixels, b.buffer.pixels);

    ShapeCanvas corners(40, 40, 1, 0xFF000000u);
    // A radius of no more than half a pixel masks nothing, so the corner stays black; the radius
    // of 10 then turns it white and leaves the middle alone.
    canvas_mask_rounded_corners(corners.canvas, {0, 0, 40, 40}, {1, 1, 1, 1}, 0.4f);
    EXPECT_EQ(corners.buffer.at(0, 0), 0xFF000000u);
    canvas_mask_rounded_corners(corners.canvas, {0, 0, 40, 40}, {1, 1, 1, 1}, 10);
    EXPECT_EQ(corners.buffer.at(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(corners.buffer.at(20, 20), 0xFF000000u);
}

TEST(Shapes, ImageSampling)
{
    // A 2 x 1 image over three columns samples 0, 0, 1; one row of ten samples row 0.
    std::vector<std::uint8_t> two{255, 0, 0, 255, 0, 0, 255, 255};
    ShapeCanvas t(10, 10, 1, 0xFF000000u);
    canvas_draw_image_scaled(t.canvas, {0, 0, 3, 1}, 2, 1, two, unclipped);
    EXPECT_EQ(t.buffer.at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(t.buffer.at(1, 0), 0xFFFF0000u);
    EXPECT_EQ(t.buffer.at(2, 0), 0xFF0000FFu);
    auto tall = checker_image(1, 10);
    // The image has a single column, which checker_image makes transparent, so the sampled top
    // pixel is made opaque to be visible.
    tall[3] = 255;
    canvas_draw_image_scaled(t.canvas, {5, 5, 1, 1}, 1, 10, tall, unclipped);
    EXPECT_EQ(t.buffer.at(5, 5),
              0xFF000000u | std::uint32_t(tall[0]) << 16 | tall[1] << 8 | tall[2]);

    // Scale 2 keeps one image pixel per device pixel; a short buffer draws nothing.
    ShapeCanvas s(20, 20, 2, 0xFF000000u);
    // The logical position (1, 1) becomes device pixel (2, 2), and the two image pixels fill
    // columns 2 and 3 without being doubled.
    canvas_draw_image_rgba(s.canvas, 2, 1, two, unclipped, 1, 1);
    EXPECT_EQ(s.buffer.at(2, 2), 0xFFFF0000u);
    EXPECT_EQ(s.buffer.at(3, 2), 0xFF0000FFu);
    EXPECT_EQ(s.buffer.at(4, 2), 0xFF000000u);
    // Seven bytes instead of the eight that 2 x 1 RGBA pixels need.
    std::vector<std::uint8_t> short_buffer(two.begin(), two.end() - 1);
    canvas_draw_image_rgba(s.canvas, 2, 1, short_buffer, unclipped, 5, 5);
    EXPECT_EQ(s.buffer.at(10, 10), 0xFF000000u);

    // A colour mix factor of 0.5 fades an opaque image to half without tinting it.
    ShapeCanvas m(4, 4, 1, 0xFF000000u);
    m.canvas.colour_mix = {true, {0, 1, 0, 1}, 0.5f};
    EXPECT_EQ(canvas_image_opacity(m.canvas), 128u);
    canvas_draw_image_rgba(m.canvas, 2, 1, two, unclipped, 0, 0);
    // Red 255 at opacity 128 over black gives 128, which is 0x80, and the green of the mix colour
    // must not appear.
    EXPECT_EQ(m.buffer.at(0, 0), 0xFF800000u);
}

} // namespace
} // namespace vorn::render
