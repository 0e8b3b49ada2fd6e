/*
 * Checks target_scroll against a pixel-by-pixel model. pattern() fills a buffer, moved() works out
 * the result from an untouched copy, and the tests compare whole buffers, so a stray write outside
 * the rectangle fails as well as a wrong one inside.
 */
#include "vorn-render/draw/scroll.h"

#include "vorn-render/testing/pixel_buffer.h"

#include <gtest/gtest.h>

namespace vorn::render {
namespace {

using testing::PixelBuffer;

/// The expected result of moving `rect` by (dx, dy), pixel by pixel.
std::vector<std::uint32_t> moved(const PixelBuffer& buffer, DeviceRect rect, std::int32_t dx,
                                 std::int32_t dy)
{
    std::vector<std::uint32_t> out = buffer.pixels;
    rect = rect_intersect(rect, {0, 0, std::int32_t(buffer.width), std::int32_t(buffer.height)});
    for (std::int32_t y = rect.y0; y < rect.y1; ++y) {
        for (std::int32_t x = rect.x0; x < rect.x1; ++x) {
            std::int32_t sx = x - dx;
            std::int32_t sy = y - dy;
            // A pixel whose source lies outside the clipped rectangle keeps its old value: with y0
            // = 3 and dy = 5, rows 3 to 7 stay as they were.
            if (sx >= rect.x0 && sx < rect.x1 && sy >= rect.y0 && sy < rect.y1)
                out[std::size_t(y) * buffer.width + x] = buffer.at(sx, sy);
        }
    }
    return out;
}

// A pixel's value is y * width + x, so no two are equal and a copy from the wrong row or column
// cannot pass.
PixelBuffer pattern(std::uint32_t width, std::uint32_t height)
{
    PixelBuffer buffer(width, height);
    for (std::size_t i = 0; i < buffer.pixels.size(); ++i)
        buffer.pixels[i] = std::uint32_t(i);
    return buffer;
}

TEST(TargetScroll, MovesPixelsInBothDirections)
{
    // The odd cases are a rectangle that sticks out at the top left, a move of 20 rows in a
    // rectangle 15 high, a zero move, and a rectangle wholly outside the buffer. The last three
    // must change nothing.
    struct Case {
        DeviceRect rect;
        std::int32_t dx;
        std::int32_t dy;
    } cases[] = {{{2, 3, 50, 40}, 0, 5},   {{2, 3, 50, 40}, 0, -7},     {{0, 0, 64, 48}, 3, 0},
                 {{10, 0, 60, 48}, -4, 2}, {{-10, -10, 30, 30}, 2, -3}, {{5, 5, 20, 20}, 0, 20},
                 {{5, 5, 20, 20}, 0, 0},   {{100, 100, 200, 200}, 0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy);
        PixelBuffer buffer = pattern(64, 48);
        std::vector<std::uint32_t> expected = moved(buffer, c.rect, c.dx, c.dy);
        std::vector<std::uint32_t> store;
        target_scroll(buffer.target(), c.rect, c.dx, c.dy, store);
        EXPECT_EQ(buffer.pixels, expected);
    }
}

TEST(TargetScroll, ParallelBandsMatchTheSequentialMove)
{
    for (std::int32_t dy : {-300, -37, -1, 1, 64, 299, 700}) {
        for (DeviceRect rect : {DeviceRect{0, 0, 1024, 2400}, DeviceRect{7, 30, 1000, 2390}}) {
            SCOPED_TRACE(::testing::Message() << dy << " " << rect.x0);
            PixelBuffer banded = pattern(1024, 2400);
            PixelBuffer single = pattern(1024, 2400);
            // Both calls share the store, so the second one starts with whatever the first left in
            // it.
            std::vector<std::uint32_t> store;
            target_scroll(banded.target(4), rect, 0, dy, store);
            target_scroll(single.target(1), rect, 0, dy, store);
            ASSERT_TRUE(banded.pixels == single.pixels);
            ASSERT_TRUE(single.pixels == moved(pattern(1024, 2400), rect, 0, dy));
        }
    }
}

} // namespace
} // namespace vorn::render
