/*
 * Captures patterned pixels into a layer, paints over them or switches to another buffer, and
 * checks what drawing the layer leaves behind. The pattern varies from pixel to pixel, so a
 * shifted row or column shows up as a mismatch.
 */
#include "vorn-render/draw/layer.h"

#include "vorn-render/testing/pixel_buffer.h"

#include <gtest/gtest.h>

namespace vorn::render {
namespace {

using testing::PixelBuffer;

// The canvas writes into the buffer's own pixels, so the buffer must outlive it. Scale is left at
// its default of 1, which the first test confirms.
Canvas layer_canvas(PixelBuffer& buffer, bool keeps_alpha = false)
{
    Canvas canvas;
    canvas.target = buffer.target(1, keeps_alpha);
    canvas.clip = canvas.target.clip;
    return canvas;
}

void fill_pattern(PixelBuffer& buffer, std::uint32_t alpha)
{
    // Multiplying scatters the index over 32 bits, and the shift clears the top byte for alpha.
    // With alpha 0x80, pixel 1 becomes 0x809E3779.
    for (std::size_t i = 0; i < buffer.pixels.size(); ++i)
        buffer.pixels[i] = alpha << 24 | std::uint32_t(i * 2654435761u) >> 8;
}

TEST(CanvasLayer, CaptureAndComposeRestoreOrWash)
{
    PixelBuffer buffer(40, 30);
    fill_pattern(buffer, 0x80);
    Canvas canvas = layer_canvas(buffer, true);
    const std::vector<std::uint32_t> before = buffer.pixels;
    CanvasLayer layer;
    EXPECT_EQ(canvas_layer_push(canvas, {-5, 10, 20, 40}, layer), 1.0f);
    // The request covers x -5 to 15 and y 10 to 50, and the 40 x 30 target cuts it to 15 x 20
    // pixels.
    EXPECT_EQ(layer.rect, (DeviceRect{0, 10, 15, 30}));
    EXPECT_EQ(layer.pixels.size(), 15u * 20);

    // Painting everything white first means the old values can only come back from the layer.
    canvas_fill_rounded_rect_uniform(canvas, {0, 0, 40, 30}, {1, 1, 1, 1}, 0);
    canvas_layer_compose(canvas, layer, {1, 0, 0, 0});
    for (std::int32_t y = 10; y < 30; ++y)
        EXPECT_EQ(buffer.at(3, y), before[std::size_t(y) * 40 + 3]);

    // Full alpha gives pure red, whatever was captured.
    canvas_layer_compose(canvas, layer, {1, 0, 0, 1});
    EXPECT_EQ(buffer.at(3, 12), 0xFFFF0000u);

    // A layer from another scale is inert.
    canvas.scale = 2;
    // At a matching scale this would bring the captured pixels back, so the red that remains shows
    // that the call did nothing.
    canvas_layer_compose(canvas, layer, {0, 1, 0, 0});
    canvas_layer_draw(canvas, layer, 0, 1, 1);
    EXPECT_EQ(buffer.at(3, 12), 0xFFFF0000u);
}

TEST(CanvasLayer, DrawAtZoomOneReproducesTheLayer)
{
    PixelBuffer source(30, 20);
    fill_pattern(source, 0xFF);
    Canvas capture = layer_canvas(source);
    CanvasLayer layer;
    canvas_layer_push(capture, {5, 4, 20, 12}, layer);

    PixelBuffer target(30, 20, 0xFF000000u);
    Canvas canvas = layer_canvas(target);
    canvas_layer_draw(canvas, layer, 0, 1, 1);
    for (std::int32_t y = 4; y < 16; ++y) {
        for (std::int32_t x = 5; x < 25; ++x)
            ASSERT_EQ(target.at(x, y), source.at(x, y)) << x << "," << y;
    }
    // The pixel just left of the layer must stay untouched.
    EXPECT_EQ(target.at(4, 4), 0xFF000000u);

    // Half opacity blends the interior with weight 128.
    PixelBuffer half(30, 20, 0xFF000000u);
    Canvas half_canvas = layer_canvas(half);
    canvas_layer_draw(half_canvas, layer, 0, 0.5f, 1);
    std::uint32_t s = source.at(10, 8);
    EXPECT_EQ(half.at(10, 8) & 0xFF, ((s & 0xFF) * 128) >> 8);

    // Shrunk about the centre: the corners keep the backdrop, the centre shows the layer.
    PixelBuffer small(30, 20, 0xFF000000u);
    Canvas small_canvas = layer_canvas(small);
    canvas_layer_draw(small_canvas, layer, 2, 1, 0.5f);
    // At zoom 0.5 the 20 x 12 layer shrinks to 10 x 6 around (15, 10), covering x 10 to 20 and y 7
    // to 13, well away from both corners tested.
    EXPECT_EQ(small.at(5, 4), 0xFF000000u);
    EXPECT_EQ(small.at(24, 15), 0xFF000000u);
    EXPECT_NE(small.at(15, 10), 0xFF000000u);
    // Zoom 0 is a tiny image, not a division by zero.
    canvas_layer_draw(small_canvas, layer, 2, 1, 0);
}

} // namespace
} // namespace vorn::render
