#include "vorn-render/draw/blend.h"

#include "vorn-render/testing/pixel_buffer.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace vorn::render {
namespace {

using testing::SimdLimit;

/// One mask draw: a coverage image of `rect` over a small target, cut by `clip`.
struct MaskDraw {
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint8_t> coverage;
    DeviceRect rect;
    DeviceRect clip;
    std::uint32_t argb = 0;
    bool keeps_alpha = false;
};

MaskDraw random_mask_draw(std::mt19937& random)
{
    constexpr std::int32_t width = 48;
    constexpr std::int32_t height = 10;
    MaskDraw draw;
    draw.pixels.resize(std::size_t(width * height));
    for (std::uint32_t& pixel : draw.pixels)
        pixel = random();
    std::int32_t w = std::int32_t(random() % 40) + 1;
    std::int32_t h = std::int32_t(random() % 6) + 1;
    draw.rect.x0 = std::int32_t(random() % 60) - 8;
    draw.rect.y0 = std::int32_t(random() % 12) - 2;
    draw.rect.x1 = draw.rect.x0 + w;
    draw.rect.y1 = draw.rect.y0 + h;
    draw.clip = {std::int32_t(random() % 12), 0, std::int32_t(random() % 30) + 20, height};
    // Runs of empty and full coverage take the blends' shortcuts; a short image ends mid-row.
    std::size_t length = std::size_t(w * h);
    if (random() % 4 == 0)
        length -= random() % length;
    draw.coverage.resize(length);
    std::uint32_t kind = 0;
    for (std::uint8_t& c : draw.coverage) {
        if (random() % 6 == 0)
            kind = random() % 3;
        c = kind == 0 ? 0 : kind == 1 ? 255 : std::uint8_t(random());
    }
    draw.argb = random();
    if (random() % 2 == 0)
        draw.argb |= 0xFF000000u;
    draw.keeps_alpha = random() % 2 == 0;
    return draw;
}

std::vector<std::uint32_t> drawn(MaskDraw draw)
{
    PixelTarget target = whole_target(draw.pixels.data(), 48, 10);
    target.keeps_alpha = draw.keeps_alpha;
    target_blend_mask(target, draw.rect, draw.coverage.data(), draw.coverage.size(), draw.argb,
                      draw.clip);
    return draw.pixels;
}

TEST(MaskBlend, WideBlendsGiveTheScalarPixels)
{
    // Every row width from 1 to 40 (tails of every length after 4- and 8-pixel steps), opaque
    // and translucent colours, kept and forced alpha over pixels of any alpha, clipped and
    // short images. The coverage vector is exactly as long as the image, so a read past it
    // shows under the address sanitizer.
    std::mt19937 random(20);
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        MaskDraw draw = random_mask_draw(random);
        std::vector<std::uint32_t> expected;
        {
            SimdLimit limit(PixelSimd::Scalar);
            expected = drawn(draw);
        }
        for (PixelSimd level : {PixelSimd::Wide4, PixelSimd::Wide8}) {
            SimdLimit limit(level);
            ASSERT_EQ(drawn(draw), expected) << int(level);
        }
    }
}

TEST(MaskBlend, UncoveredPixelsKeepTheirAlpha)
{
    // An opaque target forces alpha 255 only where the mask covers something.
    for (PixelSimd level : {PixelSimd::Scalar, PixelSimd::Wide4, PixelSimd::Wide8}) {
        SimdLimit limit(level);
        std::vector<std::uint32_t> pixels(16, 0x40102030u);
        const std::vector<std::uint8_t> coverage{0, 255, 128, 0, 0, 0, 0, 0, 0, 1, 0};
        PixelTarget target = whole_target(pixels.data(), 16, 1);
        target_blend_mask(target, {0, 0, 11, 1}, coverage.data(), coverage.size(), 0xFFFFFFFFu,
                          {0, 0, 16, 1});
        EXPECT_EQ(pixels[0], 0x40102030u) << int(level);
        EXPECT_EQ(pixels[1], 0xFFFFFFFFu) << int(level);
        EXPECT_EQ(pixels[2], 0xFF889098u) << int(level);
        EXPECT_EQ(pixels[8], 0x40102030u) << int(level);
        EXPECT_EQ(pixels[9], 0xFF112131u) << int(level);
        EXPECT_EQ(pixels[11], 0x40102030u) << int(level);
    }
}

} // namespace
} // namespace vorn::render
