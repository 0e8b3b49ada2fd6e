/*
 * Checks the blend formulas, the rectangle and rounded fills and the paint pool against results
 * found in a simpler way: a per-pixel formula, a coordinate test or a second buffer painted along
 * another path. Fills go into small pixel buffers that start opaque black unless given another
 * pixel, and whole buffers are compared where one stray pixel would matter.
 */
#include "vorn-render/draw/fill.h"

#include "vorn-render/draw/blend.h"
#include "vorn-render/draw/paint_pool.h"
#include "vorn-render/testing/pixel_buffer.h"

#include <atomic>
#include <random>

#include <gtest/gtest.h>

namespace vorn::render {
namespace {

using testing::PixelBuffer;
using testing::SimdLimit;

TEST(Blend, RunBlendsMatchThePixelFormulaAtEveryWidth)
{
    std::mt19937 random(7);
    // 37 is a multiple of neither 4 nor 8, so steps of either width leave a tail: one pixel after
    // nine steps of 4, five after four steps of 8.
    std::vector<std::uint32_t> source(37);
    for (std::uint32_t& pixel : source)
        pixel = random();
    for (bool keeps_alpha : {false, true}) {
        for (std::uint32_t alpha : {0u, 1u, 77u, 128u, 254u, 255u}) {
            std::uint32_t colour = random() & 0x00FFFFFFu;
            std::vector<std::uint32_t> expected = source;
            // Alpha 0 must leave the run untouched. The formula cannot give that result here,
            // because its opaque variant writes alpha 255 even at alpha 0.
            if (alpha != 0) {
                for (std::uint32_t& pixel : expected)
                    pixel = blend_pixel(pixel, colour, alpha, keeps_alpha);
            }
            for (PixelSimd level : {PixelSimd::Scalar, PixelSimd::Wide4, PixelSimd::Wide8}) {
                SCOPED_TRACE(::testing::Message() << "alpha " << alpha << " level " << int(level)
                                                  << " keeps " << keeps_alpha);
                SimdLimit limit(level);
                std::vector<std::uint32_t> pixels = source;
                if (keeps_alpha)
                    blend_run_keep_alpha(pixels.data(), pixels.size(), colour, alpha);
                else
                    blend_run_opaque(pixels.data(), pixels.size(), colour, alpha);
                EXPECT_EQ(pixels, expected);
            }
        }
    }
    // div255 is the exactly rounded quotient over its whole range.
    for (std::uint32_t x = 0; x <= 65025; ++x)
        ASSERT_EQ(div255(x), (x * 2 + 255) / 510) << x;
}

TEST(Blend, KeepAlphaRaisesAlpha)
{
    EXPECT_EQ(blend_pixel_keep_alpha(0x00000000u, 0x00FFFFFFu, 128) >> 24, 128u);
    // 128 + div255(128 * 127) is 128 + 64, so two layers of alpha 128 give 192.
    EXPECT_EQ(blend_pixel_keep_alpha(0x80000000u, 0x00FFFFFFu, 128) >> 24,
              128u + div255(0x80 * 127));
    EXPECT_EQ(blend_pixel_opaque(0x00102030u, 0x00FFFFFFu, 0), 0xFF102030u);
}

TEST(FillRect, ClipsToRectClipTargetClipAndSize)
{
    PixelBuffer buffer(20, 10);
    PixelTarget target = buffer.target();
    target.clip = {2, 0, 20, 8};
    // The rectangle overhangs the buffer on every side. The two clips together leave columns [2,
    // 15) and rows [1, 8).
    target_fill_rect(target, {-5, -5, 30, 30}, 0xFF112233u, {0, 1, 15, 100}, std::nullopt, nullptr);
    for (std::int32_t y = 0; y < 10; ++y) {
        for (std::int32_t x = 0; x < 20; ++x) {
            bool inside = x >= 2 && x < 15 && y >= 1 && y < 8;
            ASSERT_EQ(buffer.at(x, y), inside ? 0xFF112233u : 0xFF000000u) << x << "," << y;
        }
    }
    PixelBuffer untouched(20, 10);
    PixelTarget other = untouched.target();
    target_fill_rect(other, {5, 5, 5, 9}, 0xFFFFFFFFu, other.clip, std::nullopt, nullptr);
    target_fill_rect(other, {5, 5, 9, 9}, 0x00FFFFFFu, other.clip, std::nullopt, nullptr);
    EXPECT_EQ(untouched.pixels, PixelBuffer(20, 10).pixels);
}

TEST(FillRect, HoleWithCornerInsetLeavesNotches)
{
    PixelBuffer buffer(20, 20);
    PixelTarget target = buffer.target();
    // The hole spans columns [4, 16) in its middle rows 7 to 12, but only [7, 13) in rows 4 to 6
    // and 13 to 15.
    target_fill_rect(target, {0, 0, 20, 20}, 0xFFFFFFFFu, target.clip, FillHole{4, 4, 16, 16, 3},
                     nullptr);
    auto painted = [&](std::int32_t x, std::int32_t y) {
        return buffer.at(x, y) == 0xFFFFFFFFu;
    };
    EXPECT_TRUE(painted(3, 10));
    EXPECT_FALSE(painted(4, 10));
    EXPECT_FALSE(painted(15, 10));
    EXPECT_TRUE(painted(16, 10));
    // The three top and bottom rows of the hole are narrower by 3 on each side.
    for (std::int32_t y : {4, 6, 13, 15}) {
        EXPECT_TRUE(painted(6, y)) << y;
        EXPECT_FALSE(painted(7, y)) << y;
        EXPECT_TRUE(painted(13, y)) << y;
    }
    EXPECT_FALSE(painted(5, 7));

    // A hole wider than the fill leaves its rows empty.
    PixelBuffer wide(10, 10);
    PixelTarget wide_target = wide.target();
    // The hole's columns [0, 10) enclose the fill's [2, 8), so both spans of rows 3 to 5 must come
    // out empty.
    target_fill_rect(wide_target, {2, 0, 8, 10}, 0xFFFFFFFFu, wide_target.clip,
                     FillHole{0, 3, 10, 6, 0}, nullptr);
    EXPECT_EQ(wide.at(4, 2), 0xFFFFFFFFu);
    EXPECT_EQ(wide.at(4, 4), 0xFF000000u);
}

TEST(FillRect, BandsGiveTheSamePixels)
{
    std::size_t calls = 0;
    // The translucent colour reveals a row painted by two bands, since a second blend changes it
    // further; the opaque one would hide that.
    for (std::uint32_t colour : {0xFF336699u, 0x80336699u}) {
        PixelBuffer single(1500, 1500, 0xFF808080u);
        PixelBuffer banded(1500, 1500, 0xFF808080u);
        FillHole hole{100, 100, 900, 1200, 7};
        PixelTarget a = single.target(1);
        PixelTarget b = banded.target(8);
        target_fill_rect(a, {10, 3, 1490, 1497}, colour, a.clip, hole, nullptr);
        target_fill_rect(b, {10, 3, 1490, 1497}, colour, b.clip, hole, nullptr);
        EXPECT_EQ(single.pixels, banded.pixels);
        ++calls;
    }
    EXPECT_EQ(calls, 2u);
}

TEST(RoundedFill, CornersAreAntialiasedAndClamped)
{
    PixelBuffer buffer(40, 40);
    PixelTarget target = buffer.target();
    // Radius far above half the side: a disc of diameter 40.
    fill_rounded_rect_device(target, {0, 0, 40, 40}, {100, 100, 100, 100}, 0xFFFFFFFFu, target.clip,
                             std::nullopt, nullptr);
    EXPECT_EQ(buffer.at(0, 0), 0xFF000000u);
    EXPECT_EQ(buffer.at(20, 20), 0xFFFFFFFFu);
    EXPECT_EQ(buffer.at(20, 1), 0xFFFFFFFFu);
    // The centre of pixel (5, 6) lies 14.5 and 13.5 from the disc's centre, about 19.8 away
    // against a radius of 20, so the pixel is only partly covered.
    std::uint32_t edge = buffer.at(5, 6) & 0xFF;
    EXPECT_GT(edge, 0u);
    EXPECT_LT(edge, 255u);
    for (std::int32_t i = 0; i < 40; ++i)
        EXPECT_EQ(buffer.at(i, 20), buffer.at(39 - i, 20)) << i;

    // Radii of 0.5 or less are the plain fill.
    PixelBuffer rounded(30, 30);
    PixelBuffer plain(30, 30);
    PixelTarget r = rounded.target();
    PixelTarget p = plain.target();
    // The largest radius is exactly 0.5, which still counts as plain. The translucent colour and
    // the notched hole must reach the plain fill unchanged.
    fill_rounded_rect_device(r, {3, 3, 27, 27}, {0.5f, 0.2f, 0, 0.5f}, 0x80FF0000u, r.clip,
                             FillHole{10, 10, 20, 20, 2}, nullptr);
    target_fill_rect(p, {3, 3, 27, 27}, 0x80FF0000u, p.clip, FillHole{10, 10, 20, 20, 2}, nullptr);
    EXPECT_EQ(rounded.pixels, plain.pixels);

    // Transparent colour changes nothing, at edges or in runs.
    PixelBuffer clear(30, 30);
    PixelTarget c = clear.target();
    fill_rounded_rect_device(c, {0, 0, 30, 30}, {9, 9, 9, 9}, 0x00FFFFFFu, c.clip, std::nullopt,
                             nullptr);
    EXPECT_EQ(clear.pixels, PixelBuffer(30, 30).pixels);
}

TEST(PaintPool, WorkerCountAndBudget)
{
    EXPECT_EQ(paint_pool_workers_for(1), 0u);
    EXPECT_EQ(paint_pool_workers_for(2), 1u);
    EXPECT_EQ(paint_pool_workers_for(16), 3u);
    // A setting other than 0 is returned as it is, even for 10 pixels. With 0 the area decides,
    // and 2097152 pixels is the first size given more than the single-thread budget when the pool
    // has workers.
    EXPECT_EQ(paint_thread_budget(5, 10), 5u);
    EXPECT_EQ(paint_thread_budget(0, 2097151), 1u);
    EXPECT_EQ(paint_thread_budget(0, 2097152), paint_pool_worker_count() + 1);
}

TEST(PaintPool, RunsEveryIndexOnceAndNestedRunsInline)
{
    // Counters rather than flags, so that an index run twice fails as well as one left out; atomic
    // because indices may run on different threads.
    std::vector<std::atomic<int>> hits(1000);
    paint_pool_run(hits.size(), [&](std::size_t i) {
        hits[i].fetch_add(1);
        if (i == 3) {
            // A run started from within an index must have finished when it returns, as its
            // results are read straight afterwards.
            std::vector<int> inner(50, 0);
            paint_pool_run(inner.size(), [&](std::size_t j) { inner[j] += 1; });
            for (int value : inner)
                EXPECT_EQ(value, 1);
        }
    });
    for (const auto& hit : hits)
        ASSERT_EQ(hit.load(), 1);
}

} // namespace
} // namespace vorn::render
