/*
 * Drives the text drawing functions against a font system and an in-memory pixel buffer. The
 * central rule under test is that the pen moves by the measured width, whether or not the clip
 * cuts the drawing short. Other cases compare pixels with stored goldens or between two canvases,
 * and check punctuation squeezing, weight levels and the matching of kept layers. Cases that ask
 * for the DejaVu fonts skip when these are missing, while the punctuation case loads its own test
 * font.
 */
#include "vorn-render/draw/text_draw.h"

#include "quorv-core/testing/temp_dir.h"
#include "vorn-render/draw/frame.h"
#include "vorn-render/testing/golden.h"
#include "vorn-render/testing/text_canvas.h"
#include "vorn-render/text/font_system.h"
#include "vorn-render/text/glyphs.h"

#include <cmath>

#include <gtest/gtest.h>

namespace vorn::render {
namespace {

using testing::everywhere;
using TestCanvas = testing::TextCanvas;

const Colour black{0, 0, 0, 1};

// Compares whole pixel words, so a partly covered glyph edge counts as ink just like a solid
// pixel.
std::uint64_t ink_pixels(const testing::PixelBuffer& buffer, std::uint32_t background)
{
    std::uint64_t n = 0;
    for (std::uint32_t p : buffer.pixels)
        n += p != background ? 1 : 0;
    return n;
}

TEST(TextDraw, MixedScriptLineGoldens)
{
    auto fonts = testing::dejavu_font_system();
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
        // Cleared after the preference changes, so that nothing held from the previous case's
        // setting carries over into this golden.
        fonts->raster.clear();
        FontSpec spec;
        spec.size = 16;
        float width = text_measure_width(*fonts, spec, line);
        // The 16 extra logical units leave 8 on each side, matching the pen start at x 8. A
        // measured width of 200 at scale 1.5 gives ceil(216 x 1.5) = 324 device pixels, by 42
        // rows.
        auto w = std::uint32_t(std::ceil((width + 16) * c.scale));
        auto h = std::uint32_t(std::ceil(28 * c.scale));
        TestCanvas t(*fonts, w, h, c.scale, c.mode);
        float end =
            canvas_draw_text_range(t.canvas, spec, line, 0, line.size(), 8, 20, black, everywhere);
        EXPECT_FLOAT_EQ(end - 8, width);
        // Proves that something was drawn even when the golden comparison itself fails to find its
        // image.
        EXPECT_GT(ink_pixels(t.buffer, 0xFFFFFFFFu), 200u);
        auto result = testing::golden_compare(t.buffer, c.name, 8);
        EXPECT_TRUE(result.found);
        EXPECT_TRUE(result.same_size);
        // Half a percent of the pixels may differ: a 324 x 42 canvas has 13608 pixels and
        // tolerates 68.
        EXPECT_LE(result.differing, t.buffer.pixels.size() / 200);
    }
    // The last case leaves the preference at 4, so the value the gray cases use is put back.
    fonts->antialias_preference = 255;
}

TEST(TextDraw, DrawingAdvancesAsMeasured)
{
    auto fonts = testing::dejavu_font_system();
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    FontSpec spec;
    spec.size = 15;
    TestCanvas t(*fonts, 400, 30, 1);
    // Each string stresses a different source of disagreement between measuring and drawing:
    // digits with a colon, right-to-left letters, a combining accent, an emoji joined from several
    // code points and wide characters.
    for (const char* text :
         {"12:34", "a1", "Hello, wörld", "\u05e9\u05dc\u05d5\u05dd abc", "e\u0301x",
          "\U0001F468\u200D\U0001F469\u200D\U0001F467 ok", "\u4e2d\u6587"}) {
        SCOPED_TRACE(text);
        std::string_view view(text);
        float measured = text_measure_width(*fonts, spec, view);
        float drawn =
            canvas_draw_text_range(t.canvas, spec, view, 0, view.size(), 3, 20, black, everywhere);
        EXPECT_NEAR(drawn - 3, measured, 1e-3f);
        std::vector<float> advances = text_char_advances(*fonts, spec, view, 0, view.size());
        float sum = 0;
        for (float a : advances)
            sum += a;
        EXPECT_NEAR(sum, measured, 1e-3f);
        // An empty range must hand the pen back untouched. Byte 2 lies inside a character for the
        // accent, emoji and Chinese strings, so the same result is required for offsets off a
        // character boundary.
        EXPECT_FLOAT_EQ(
            canvas_draw_text_range(t.canvas, spec, view, 2, 2, 7, 20, black, everywhere), 7);
    }
    // A cluster's width lands on its first character.
    std::string combining = "e\u0301";
    auto advances = text_char_advances(*fonts, spec, combining, 0, combining.size());
    // Two code points need two entries, even though they form one cluster. The assertion stops the
    // test before the indexing below if the size is wrong.
    ASSERT_EQ(advances.size(), 2u);
    EXPECT_GT(advances[0], 0);
    EXPECT_EQ(advances[1], 0);
    EXPECT_TRUE(text_char_advances_of_chars(*fonts, spec, {}).empty());
    // A range off a character boundary is a caller error: nothing drawn, pen unchanged.
    EXPECT_EQ(canvas_draw_text_range(t.canvas, spec, "\u00e9a", 1, 3, 5, 20, black, everywhere), 5);
}

TEST(TextDraw, ClipStopsDrawingNotTheAdvance)
{
    auto fonts = testing::dejavu_font_system();
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    FontSpec spec;
    spec.size = 16;
    const std::string text = "clipped line of text that runs on";
    float width = text_measure_width(*fonts, spec, text);
    TestCanvas t(*fonts, 400, 30, 1);
    // Taken after measuring, so the difference below counts only the lookups made while drawing.
    std::uint64_t before = fonts->glyph_cache.lookups;
    float end =
        canvas_draw_text_range(t.canvas, spec, text, 0, text.size(), 0, 20, black, {0, 0, 40, 30});
    EXPECT_FLOAT_EQ(end, width);
    // The text has 33 characters but only a few fit into 40 pixels. A low count shows that glyphs
    // past the clip edge are not even looked up, although the returned pen still covers the full
    // width.
    EXPECT_LT(fonts->glyph_cache.lookups - before, 8u);
    for (std::uint32_t y = 0; y < 30; ++y) {
        // Any pixel that is not opaque white here means a glyph leaked past the clip's right edge
        // at 40.
        for (std::uint32_t x = 41; x < 400; ++x)
            ASSERT_EQ(t.buffer.at(std::int32_t(x), std::int32_t(y)), 0xFFFFFFFFu);
    }
}

TEST(TextDraw, BandedBatchMatchesDirectDrawing)
{
    auto fonts = testing::dejavu_font_system();
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    FontSpec spec;
    spec.size = 56;
    const std::string text = "Banded glyphs \u4e2d\u6587 ok";
    TestCanvas direct(*fonts, 900, 420, 1);
    TestCanvas banded(*fonts, 900, 420, 1);
    DeferredGlyphBatch batch;
    banded.canvas.target = banded.buffer.target(4);
    banded.canvas.glyph_batch = &batch;
    for (int row = 0; row < 7; ++row) {
        float y = 50 + float(row) * 58;
        // The two copies lie 2.25 pixels apart, so they overlap and also start at different
        // fractions of a pixel. The batch has to match direct drawing where glyphs blend over each
        // other too.
        for (float x : {5.0f, 7.25f}) {
            canvas_draw_text_range(direct.canvas, spec, text, 0, text.size(), x, y, black,
                                   everywhere);
            canvas_draw_text_range(banded.canvas, spec, text, 0, text.size(), x, y, black,
                                   everywhere);
        }
    }
    // Queued items show that the second canvas deferred its glyphs. This and the area check must
    // come before the flush, which empties the batch.
    EXPECT_FALSE(batch.items.empty());
    EXPECT_GE(batch.area >> DeferredGlyphBatch::band_area_shift, 2u); // drawn in bands
    canvas_flush_deferred_batch(banded.canvas);
    EXPECT_TRUE(batch.items.empty());
    // Exact equality, with no tolerance: banding may change who draws a row but not a single pixel
    // value.
    EXPECT_EQ(direct.buffer.pixels, banded.buffer.pixels);
}

TEST(TextDraw, CjkPunctuationSqueeze)
{
    std::string punct = quorv::testing::testdata_path("vorn-render", "fonts/TestPunct-Regular.ttf");
    FontSystemConfig config;
    config.ui_fonts.push_back(ConfiguredFont{ConfiguredFont::File{punct}});
    config.editor_fonts.push_back(ConfiguredFont{ConfiguredFont::File{punct}});
    auto made = font_system_new(config);
    ASSERT_TRUE(made.ok());
    FontSystem& fonts = *made.value();
    FontSpec spec;
    spec.size = 20;
    TestCanvas t(fonts, 200, 30, 1);
    struct Case {
        const char* text;
        float width;
    };
    // At size 20 each character is 20 wide on its own, and a squeezed pair loses 10, so 40 becomes
    // 30.
    const Case cases[] = {
        {"\u300c\u300d", 40}, // opening, closing: no squeeze
        {"\u300d\u300c", 30}, // closing, opening
        {"\u3002\u300d", 30}, // closing, closing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string_view view(c.text);
        EXPECT_FLOAT_EQ(
            canvas_draw_text_range(t.canvas, spec, view, 0, view.size(), 0, 20, black, everywhere),
            c.width);
    }
    // The trailing squeeze: a range ending in a full stop followed by a closing bracket.
    std::string text = "\u4e2d\u3002\u300d";
    // Bytes 0 to 6 hold the first two characters, at three bytes each. The result is 20 + 10
    // because the bracket just outside the range still squeezes the full stop.
    float range = canvas_draw_text_range(t.canvas, spec, text, 0, 6, 0, 20, black, everywhere);
    EXPECT_FLOAT_EQ(range, 30);
}

TEST(TextDraw, StyleKeysAndLayerChecks)
{
    auto level = [](std::uint16_t weight) {
        FontSpec spec;
        spec.weight = weight;
        return style_weight_level(font_spec_style_key(spec));
    };
    // The levels step at the midpoint between hundreds: 449 still counts as 400 and gives 0, while
    // 450 counts as 500 and gives 1. A weight of 1000 stays at the top level of 5.
    EXPECT_EQ(level(449), 0);
    EXPECT_EQ(level(450), 1);
    EXPECT_EQ(level(899), 5);
    EXPECT_EQ(level(1000), 5);
    EXPECT_EQ(level(99), -3);

    CanvasLayer layer;
    layer.rect = {0, 0, 11, 10};
    layer.scale = 1;
    // The right edge 10.5 rounds to 11 and matches the layer, while 10.49 rounds to 10 and does
    // not.
    EXPECT_TRUE(layer_cache_matches_rect(layer, {0, 0, 10.5f, 10}, 1));
    EXPECT_FALSE(layer_cache_matches_rect(layer, {0, 0, 10.49f, 10}, 1));
    layer.scale = 2;
    layer.rect = {0, 0, 20, 20};
    // The edges would agree, since 13.333 x 1.5 rounds to 20, so only the scale difference can
    // reject this layer.
    EXPECT_FALSE(layer_cache_matches_rect(layer, {0, 0, 13.333f, 13.333f}, 1.5f));
    EXPECT_TRUE(layer_cache_matches_rect(layer, {0, 0, 10, 10}, 2));
    // NaN never compares equal to itself, so a layer with such a scale is never reused.
    layer.scale = NAN;
    EXPECT_FALSE(layer_cache_matches_rect(layer, {0, 0, 10, 10}, NAN));
}

} // namespace
} // namespace vorn::render
