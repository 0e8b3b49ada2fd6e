#include "vorn-render/draw/text_draw.h"

#include "vorn-render/draw/frame.h"
#include "vorn-render/testing/golden.h"
#include "vorn-render/text/font_system.h"
#include "vorn-render/text/glyphs.h"

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

namespace vorn::render {
namespace {

constexpr const char* dejavu_sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* dejavu_mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

FontSystemRef dejavu_system()
{
    if (!std::filesystem::exists(dejavu_sans) || !std::filesystem::exists(dejavu_mono))
        return nullptr;
    FontSystemConfig config;
    config.ui_fonts.push_back(ConfiguredFont{ConfiguredFont::File{dejavu_sans}});
    config.editor_fonts.push_back(ConfiguredFont{ConfiguredFont::File{dejavu_mono}});
    auto fonts = font_system_new(config);
    return fonts.ok() ? std::move(fonts).value() : nullptr;
}

/// A canvas over a buffer with a light background's contrast table.
struct TestCanvas {
    TestCanvas(FontSystem& fonts, std::uint32_t width, std::uint32_t height, float scale,
               std::uint8_t mode = 5, std::uint32_t fill = 0xFFFFFFFFu)
        : buffer(width, height, fill)
        , contrast(contrast_table_for(colour_from_pixel(fill)))
    {
        canvas.target = buffer.target();
        canvas.font_system = &fonts;
        canvas.contrast_table = &contrast;
        canvas.clip = {0, 0, std::int32_t(width), std::int32_t(height)};
        canvas.scale = scale;
        canvas.text_render_mode = mode;
        canvas.dark_background = is_dark_background(colour_from_pixel(fill));
    }
    testing::PixelBuffer buffer;
    ContrastTable contrast;
    Canvas canvas;
};

const LogicalRect everywhere{-1e6f, -1e6f, 2e6f, 2e6f};
const Colour black{0, 0, 0, 1};

std::uint64_t ink_pixels(const testing::PixelBuffer& buffer, std::uint32_t background)
{
    std::uint64_t n = 0;
    for (std::uint32_t p : buffer.pixels)
        n += p != background ? 1 : 0;
    return n;
}

TEST(TextDraw, MixedScriptLineGoldens)
{
    auto fonts = dejavu_system();
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    const std::string line = "Quorv fi 12:34 — 你好世界 مرحبا שלום 😀👍🏽 ok";
    struct Case {
        const char* name;
        float scale;
        std::uint8_t mode;
        std::uint8_t antialias;
    };
    const Case cases[] = {
        {"mixed_gray_1", 1, 5, 255}, {"mixed_gray_1_5", 1.5f, 5, 255}, {"mixed_gray_2", 2, 5, 255},
        {"mixed_rgb_1", 1, 0, 255},  {"mixed_bgr_1_5", 1.5f, 1, 255},  {"mixed_aliased_1", 1, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fonts->antialias_preference = c.antialias;
        fonts->raster.clear();
        FontSpec spec;
        spec.size = 16;
        float width = text_measure_width(*fonts, spec, line);
        auto w = std::uint32_t(std::ceil((width + 16) * c.scale));
        auto h = std::uint32_t(std::ceil(28 * c.scale));
        TestCanvas t(*fonts, w, h, c.scale, c.mode);
        float end =
            canvas_draw_text_range(t.canvas, spec, line, 0, line.size(), 8, 20, black, everywhere);
        EXPECT_FLOAT_EQ(end - 8, width);
        EXPECT_GT(ink_pixels(t.buffer, 0xFFFFFFFFu), 200u);
        auto result = testing::golden_compare(t.buffer, c.name, 8);
        EXPECT_TRUE(result.found);
        EXPECT_TRUE(result.same_size);
        EXPECT_LE(result.differing, t.buffer.pixels.size() / 200);
    }
    fonts->antialias_preference = 255;
}

} // namespace
} // namespace vorn::render
