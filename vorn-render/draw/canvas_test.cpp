/*
 * Tests how logical rectangles map to device pixels, which colour and clip rules fills follow, and
 * whether deferred glyphs end up as direct drawing would leave them. The fill and glyph tests
 * paint into a PixelBuffer through a canvas and read pixels back. Attaching a DeferredGlyphBatch
 * to the canvas switches glyphs from drawing at once to queueing, so those tests look at both the
 * batch's state and the pixels.
 */
#include "vorn-render/draw/canvas.h"

#include "vorn-render/testing/pixel_buffer.h"

#include <gtest/gtest.h>

namespace vorn::render {
namespace {

using testing::PixelBuffer;

// The canvas draws into `buffer`, which must outlive it. `bands` caps the threads a flush may use.
Canvas canvas_over(PixelBuffer& buffer, float scale = 1, std::uint64_t bands = 1)
{
    Canvas canvas;
    canvas.target = buffer.target(bands);
    canvas.clip = canvas.target.clip;
    canvas.scale = scale;
    return canvas;
}

TEST(CanvasMapping, NearestForShapesOutwardForClips)
{
    PixelBuffer buffer(10, 10);
    Canvas canvas = canvas_over(buffer, 1.5f);
    // At scale 1.5 the x edges are 0.75 and 2.25: nearest gives 1 and 2, outward gives 0 and 3.
    // The lower edge, 1.5, becomes 2 either way.
    EXPECT_EQ(canvas_map_nearest(canvas, {0.5f, 0, 1, 1}), (DeviceRect{1, 0, 2, 2}));
    EXPECT_EQ(canvas_map_outward(canvas, {0.5f, 0, 1, 1}), (DeviceRect{0, 0, 3, 2}));
    // Halves go up, towards zero for negative values.
    EXPECT_EQ(map_nearest(-1.5f, 1), -1);
    EXPECT_EQ(map_nearest(-2.5f, 1), -2);
    EXPECT_EQ(map_nearest(1e30f, 1), 268435456);
    EXPECT_EQ(map_nearest(NAN, 1), 0);

    canvas.scale = 2;
    canvas.translation = {5, 5};
    canvas.clip = {0, 0, 1000, 1000};
    // The edges 0.4 and 2.4 widen to 0 and 3 before the translation of 5 is added.
    EXPECT_EQ(canvas_to_device_rect(canvas, {0.2f, 0.2f, 1, 1}), (DeviceRect{5, 5, 8, 8}));
    EXPECT_EQ(canvas_to_device_rect(canvas, {3, 3, 0, 4}), (DeviceRect{}));
    canvas.clip = {6, 0, 7, 1000};
    EXPECT_EQ(canvas_to_device_rect(canvas, {0.2f, 0.2f, 1, 1}), (DeviceRect{6, 5, 7, 8}));
}

TEST(CanvasFill, ColourOpacityAndClipRules)
{
    PixelBuffer buffer(10, 10, 0xFF000000u);
    Canvas canvas = canvas_over(buffer);
    // 0.004 x 0.5 is 0.002, which still rounds to alpha 1 and so draws a blend.
    canvas.opacity = 0.5f;
    canvas_fill_rounded_rect(canvas, {0, 0, 1, 1}, {}, {1, 1, 1, 0.004f}, std::nullopt,
                             OverWall::No);
    EXPECT_EQ(buffer.at(0, 0), blend_pixel_opaque(0xFF000000u, 0xFFFFFFu, 1));
    EXPECT_NE(buffer.at(0, 0), 0xFF000000u);
    canvas.opacity = 0;
    // Zero opacity makes the fill return early, so the pixel keeps its starting value.
    canvas_fill_rounded_rect(canvas, {1, 0, 1, 1}, {}, {1, 1, 1, 1}, std::nullopt, OverWall::No);
    EXPECT_EQ(buffer.at(1, 0), 0xFF000000u);
    canvas.opacity = 1;

    // A present clip with width 0 suppresses the fill; an absent one stands for the canvas clip.
    canvas_fill_rounded_rect(canvas, {0, 2, 10, 1}, {}, {1, 0, 0, 1}, LogicalRect{0, 0, 0, 10},
                             OverWall::No);
    EXPECT_EQ(buffer.at(5, 2), 0xFF000000u);
    canvas.clip = {0, 0, 4, 10};
    canvas_fill_rounded_rect(canvas, {0, 3, 10, 1}, {}, {1, 0, 0, 1}, std::nullopt, OverWall::No);
    // The clip's right edge, 4, is exclusive: column 3 is painted and column 4 is not.
    EXPECT_EQ(buffer.at(3, 3), 0xFFFF0000u);
    EXPECT_EQ(buffer.at(4, 3), 0xFF000000u);

    // The colour mix moves red, green and blue towards the mix colour.
    canvas.clip = canvas.target.clip;
    canvas.colour_mix = {true, {0, 0, 1, 1}, 0.5f};
    canvas_fill_rounded_rect(canvas, {0, 5, 1, 1}, {}, {1, 0, 0, 1}, std::nullopt, OverWall::No);
    // Red goes from 1 to 0.5 and blue from 0 to 0.5, each packed as 0x80; alpha stays 255.
    EXPECT_EQ(buffer.at(0, 5), 0xFF800080u);
}

std::shared_ptr<const std::uint8_t> solid_mask(std::size_t size)
{
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(size, 255);
    // Points at the bytes but shares ownership of the vector, so the vector lives as long as any
    // glyph that uses it.
    return {bytes, bytes->data()};
}

GlyphItem glyph_at(std::int32_t x, std::int32_t y, const std::shared_ptr<const std::uint8_t>& mask)
{
    GlyphItem item;
    item.pixels = mask;
    // One byte for each pixel of the 10 x 10 rectangle, so `mask` must hold at least 100.
    item.length = 100;
    item.rect = {x, y, x + 10, y + 10};
    item.clip = {-1000, -1000, 1000, 1000};
    item.colour = 0xFFFFFFFFu;
    return item;
}

TEST(GlyphBatch, FillsFlushQueuedGlyphsOnlyWhenTheyOverlap)
{
    PixelBuffer buffer(100, 100);
    Canvas canvas = canvas_over(buffer, 1, 4);
    DeferredGlyphBatch batch;
    canvas.glyph_batch = &batch;
    auto mask = solid_mask(100);
    canvas_put_glyph_item(canvas, glyph_at(10, 10, mask));
    // Lies wholly to the right of the 100-pixel target, so it is not queued and adds no area.
    canvas_put_glyph_item(canvas, glyph_at(500, 10, mask));
    EXPECT_EQ(batch.items.size(), 1u);
    EXPECT_EQ(batch.area, 100u);
    // Still the background: the glyph is queued but not drawn.
    EXPECT_EQ(buffer.at(12, 12), 0xFF000000u);

    // Sharing an edge does not flush.
    canvas_fill_rounded_rect(canvas, {20, 10, 10, 10}, {}, {1, 0, 0, 1}, std::nullopt,
                             OverWall::No);
    EXPECT_EQ(batch.items.size(), 1u);
    // A fill over the glyph draws it first, then covers it.
    canvas_fill_rounded_rect(canvas, {15, 15, 10, 10}, {}, {1, 0, 0, 1}, std::nullopt,
                             OverWall::No);
    EXPECT_TRUE(batch.items.empty());
    // (12, 12) is under the glyph only and shows that it was drawn; (16, 16) is under both and
    // shows that the fill came last.
    EXPECT_EQ(buffer.at(12, 12), 0xFFFFFFFFu);
    EXPECT_EQ(buffer.at(16, 16), 0xFFFF0000u);

    // The batch draws itself when it reaches its limit.
    for (std::size_t i = 0; i < DeferredGlyphBatch::max_items; ++i)
        canvas_put_glyph_item(canvas, glyph_at(std::int32_t(i % 90), 50, mask));
    // The batch was empty before the loop, so its last item is the one that reaches the limit and
    // sets off the flush.
    EXPECT_TRUE(batch.items.empty());
    EXPECT_FALSE(batch.has_bounds);
    EXPECT_EQ(batch.area, 0u);
    EXPECT_EQ(buffer.at(5, 55), 0xFFFFFFFFu);
}

TEST(GlyphBatch, BandedFlushDrawsLikeDirectDrawing)
{
    auto mask = std::make_shared<std::vector<std::uint8_t>>(40 * 40);
    // 37 is odd, so the bytes run through all 256 coverage values.
    for (std::size_t i = 0; i < mask->size(); ++i)
        (*mask)[i] = std::uint8_t(i * 37);
    std::shared_ptr<const std::uint8_t> pixels(mask, mask->data());
    PixelBuffer direct(800, 800, 0xFF102030u);
    PixelBuffer banded(800, 800, 0xFF102030u);
    Canvas a = canvas_over(direct);
    Canvas b = canvas_over(banded, 1, 4);
    DeferredGlyphBatch batch;
    b.glyph_batch = &batch;
    for (int i = 0; i < 1500; ++i) {
        GlyphItem item;
        item.pixels = pixels;
        item.length = mask->size();
        // Positions start at -10 and can run past the right edge, so glyphs are cut by the target
        // as well as by slab edges.
        std::int32_t x = (i * 53) % 780 - 10;
        std::int32_t y = (i * 29) % 790 - 10;
        item.rect = {x, y, x + 40, y + 40};
        // Every fifth glyph is clipped at row 300, and those lying wholly below it are not queued.
        item.clip = {0, 0, 800, i % 5 ? 800 : 300};
        // The shift leaves 24 bits of colour, so alpha stays 0xC0. Translucent glyphs that overlap
        // make the result depend on their order, so a slab that drew them out of order would show.
        item.colour = 0xC0000000u | std::uint32_t(i * 2654435761u >> 8);
        GlyphItem copy = item;
        canvas_put_glyph_item(a, std::move(copy));
        canvas_put_glyph_item(b, std::move(item));
    }
    // Makes sure there is work for more than two threads; otherwise the comparison would not cover
    // the threaded flush.
    EXPECT_GT(batch.area >> DeferredGlyphBatch::band_area_shift, 2u);
    canvas_flush_deferred_batch(b);
    EXPECT_EQ(direct.pixels, banded.pixels);
}

} // namespace
} // namespace vorn::render
