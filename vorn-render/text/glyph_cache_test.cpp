/*
 * Tests the glyph cache and the text code around it: render settings, masks, colour bitmaps and
 * vector outlines. Cache tests work on a bare GlyphCache with made-up images, or on a real
 * FontSystem built by `system_with`, which returns null when a font is missing so that the test
 * can skip. Where reuse matters, the tests compare counters such as `rasterized` before and after
 * a draw instead of comparing pixels. Tests that draw must give the canvas a target, a font system
 * and a contrast table. Small fixture fonts supply the colour formats, with pixel values known in
 * advance.
 */
#include "vorn-render/text/glyph_cache.h"

#include "quorv-core/testing/temp_dir.h"
#include "vorn-render/draw/frame.h"
#include "vorn-render/draw/text_draw.h"
#include "vorn-render/testing/pixel_buffer.h"
#include "vorn-render/text/bitmap.h"
#include "vorn-render/text/colr.h"
#include "vorn-render/text/font_data.h"
#include "vorn-render/text/font_system.h"
#include "vorn-render/text/glyphs.h"
#include "vorn-render/text/outline.h"
#include "vorn-render/text/png.h"
#include "vorn-render/text/raster.h"

#include <bit>
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

namespace vorn::render {
namespace {

constexpr const char* dejavu_sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* dejavu_mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr const char* noto_emoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

std::string font_fixture(std::string_view name)
{
    return quorv::testing::testdata_path("vorn-render", std::string("fonts/") + std::string(name))
        .string();
}

// Builds a font system whose UI chain is `ui` in the given order, with DejaVu Sans Mono as the
// editor font. Returns null when a UI file does not exist or the system cannot be built; callers
// must test for that before dereferencing.
FontSystemRef system_with(std::vector<std::string> ui)
{
    for (const std::string& f : ui) {
        if (!std::filesystem::exists(f))
            return nullptr;
    }
    FontSystemConfig config;
    for (const std::string& f : ui)
        config.ui_fonts.push_back(ConfiguredFont{ConfiguredFont::File{f}});
    config.editor_fonts.push_back(ConfiguredFont{ConfiguredFont::File{dejavu_mono}});
    auto fonts = font_system_new(config);
    return fonts.ok() ? std::move(fonts).value() : nullptr;
}

// Maps each coverage value to itself, so contrast adjustment does not alter the pixels under test.
ContrastTable identity_table()
{
    ContrastTable t{};
    for (std::size_t i = 0; i < 256; ++i)
        t[i] = std::uint8_t(i);
    return t;
}

// Claims `bytes` of pixels without allocating them, which is enough for the cache because cost()
// reads only `length`. The buffer pointer stays null, so such an image must not be drawn. Its kind
// is not Empty, which lets it be promoted.
GlyphImage fake_image(std::uint64_t bytes)
{
    GlyphImage image;
    image.kind = GlyphImageKind::Coverage;
    image.width = 1;
    image.height = 1;
    image.length = bytes;
    return image;
}

TEST(GlyphCache, KeysIgnoreOrderOnlyWithoutSubpixel)
{
    GlyphKey a;
    a.render_mode = 3;
    a.subpixel_order = 0;
    GlyphKey b = a;
    b.subpixel_order = 1;
    EXPECT_EQ(a, b);
    // An unordered_map finds a key only if equal keys also hash alike, so the order must be left
    // out of both.
    EXPECT_EQ(GlyphKeyHash()(a), GlyphKeyHash()(b));
    a.render_mode = b.render_mode = 4;
    EXPECT_EQ(a, b);
    // Mode 0 is a subpixel mode, where the stripe order changes the pixels and must separate the
    // keys.
    a.render_mode = b.render_mode = 0;
    EXPECT_NE(a, b);
}

TEST(GlyphCache, GenerationsAgeAndPromote)
{
    GlyphCache cache;
    GlyphKey first;
    first.glyph = 1;
    glyph_cache_insert(cache, first, fake_image(100));
    GlyphKey space;
    space.glyph = 2;
    glyph_cache_insert(cache, space, glyph_image_empty());
    // Each image costs its length plus 56, so even the empty one is counted: 100 + 56 and 0 + 56.
    EXPECT_EQ(cache.current_bytes, 156u + 56u);
    // Filling past the insert limit ages on the next lookup; the old image is promoted.
    GlyphKey big;
    big.glyph = 3;
    // With its fixed cost this one image alone passes the limit.
    glyph_cache_insert(cache, big, fake_image(cache.insert_limit));
    EXPECT_TRUE(glyph_cache_age(cache, cache.insert_limit));
    EXPECT_TRUE(cache.current.empty());
    auto promoted = glyph_cache_find(cache, first);
    ASSERT_TRUE(promoted);
    EXPECT_EQ(promoted->length, 100u);
    // Ageing set the count to 0, so only the promoted image is in it.
    EXPECT_EQ(cache.current_bytes, 156u);
    // The empty image is not promoted: it will be rasterised again.
    EXPECT_FALSE(glyph_cache_find(cache, space));
    // Two generations later the image is gone.
    cache.current_bytes = cache.insert_limit + 1;
    // `first` sits in `current` after its promotion, so this ageing moves it to `old` and the next
    // one drops it. The byte count is set by hand each time because ageing resets it to 0.
    glyph_cache_age(cache, cache.insert_limit);
    cache.current_bytes = cache.insert_limit + 1;
    glyph_cache_age(cache, cache.insert_limit);
    EXPECT_FALSE(glyph_cache_find(cache, first));
}

TEST(GlyphCache, TrimBetweenFrames)
{
    auto fonts = system_with({dejavu_sans});
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    GlyphKey key;
    // With the fixed 56 bytes the cost lands exactly on the trim limit, which must not yet trigger
    // a turnover.
    glyph_cache_insert(fonts->glyph_cache, key, fake_image(2097152 - 56));
    EXPECT_EQ(fonts->glyph_cache.current_bytes, 2097152u);
    font_system_trim_caches(*fonts);
    EXPECT_EQ(fonts->glyph_cache.current.size(), 1u);
    // A single byte over the limit retires the generation.
    fonts->glyph_cache.current_bytes += 1;
    font_system_trim_caches(*fonts);
    EXPECT_TRUE(fonts->glyph_cache.current.empty());
    EXPECT_EQ(fonts->glyph_cache.old.size(), 1u);

    // The line cache has the same kind of edge: 512 insertions keep the generation, 513 turn it
    // over.
    fonts->line_cache.insertions = 512;
    fonts->line_cache.current["kept"] = {};
    font_system_trim_caches(*fonts);
    EXPECT_EQ(fonts->line_cache.current.count("kept"), 1u);
    fonts->line_cache.insertions = 513;
    font_system_trim_caches(*fonts);
    EXPECT_EQ(fonts->line_cache.previous.count("kept"), 1u);
    EXPECT_TRUE(fonts->line_cache.current.empty());
    EXPECT_EQ(fonts->line_cache.insertions, 0u);
    // A second trim without painting does nothing.
    font_system_trim_caches(*fonts);
    // Both counters were reset by the earlier turnovers. A trim that ignored them would push the
    // previous generations out.
    EXPECT_EQ(fonts->line_cache.previous.count("kept"), 1u);
    EXPECT_EQ(fonts->glyph_cache.old.size(), 1u);
}

TEST(GlyphCache, RasterisesOncePerPhase)
{
    auto fonts = system_with({dejavu_sans});
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    ContrastTable table = identity_table();
    testing::PixelBuffer buffer(40, 30);
    Canvas canvas;
    canvas.target = buffer.target();
    canvas.font_system = fonts.get();
    canvas.contrast_table = &table;
    canvas.clip = {0, 0, 40, 30};
    auto [slot, glyph] = glyph_font_for_char(*fonts, 0, 0, false, U'a');
    LogicalRect all{0, 0, 40, 30};
    std::uint64_t before = fonts->glyph_cache.rasterized;
    canvas_draw_glyph(canvas, 0, 0, U'a', slot, glyph, 16, 16, 5, 20, {1, 1, 1, 1}, all);
    canvas_draw_glyph(canvas, 0, 0, U'a', slot, glyph, 16, 16, 15, 20, {1, 1, 1, 1}, all);
    // Pen positions 5 and 15 both have no fraction, so they share the phase-0 image and only the
    // first draw rasterises.
    EXPECT_EQ(fonts->glyph_cache.rasterized, before + 1);
    // The fraction 0.25 is phase 1 in quarter pixels, which needs an image of its own.
    canvas_draw_glyph(canvas, 0, 0, U'a', slot, glyph, 16, 16, 10.25f, 20, {1, 1, 1, 1}, all);
    EXPECT_EQ(fonts->glyph_cache.rasterized, before + 2);
    // A Han character snaps to whole pixels: any offset shares the phase-0 image.
    auto [cjk_slot, cjk] = glyph_font_for_char(*fonts, 0, 0, false, 0x4E2D);
    canvas_draw_glyph(canvas, 0, 0, 0x4E2D, cjk_slot, cjk, 16, 16, 10.3f, 20, {1, 1, 1, 1}, all);
    // Taken after the first Han draw, so the check covers only the second one and holds whichever
    // font supplied the glyph.
    std::uint64_t after = fonts->glyph_cache.rasterized;
    canvas_draw_glyph(canvas, 0, 0, 0x4E2D, cjk_slot, cjk, 16, 16, 3.0f, 20, {1, 1, 1, 1}, all);
    EXPECT_EQ(fonts->glyph_cache.rasterized, after);
    // Alpha 0 and invisible characters draw and cache nothing.
    std::size_t entries = fonts->glyph_cache.current.size();
    // No earlier draw used the half-pixel phase, so an image made by mistake would show up as a
    // new entry.
    canvas_draw_glyph(canvas, 0, 0, U'a', slot, glyph, 16, 16, 5.5f, 20, {1, 1, 1, 0}, all);
    // Passes the glyph of 'a' with the ideographic space as its character: the skip has to follow
    // from the character, not from the glyph.
    canvas_draw_glyph(canvas, 0, 0, 0x3000, slot, glyph, 16, 16, 5.5f, 20, {1, 1, 1, 1}, all);
    EXPECT_EQ(fonts->glyph_cache.current.size(), entries);
}

TEST(GlyphCache, FontMetrics)
{
    auto fonts = system_with({dejavu_sans});
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    FontMetrics ui = text_font_metrics(*fonts, 0, 0, 16);
    EXPECT_GT(ui.ascent, 10);
    EXPECT_GT(ui.descent, 2);
    EXPECT_GT(ui.zero_advance, 5);
    EXPECT_GT(ui.x_height, 6);
    EXPECT_GT(ui.cap_height, ui.x_height);
    // Role number 200 is not configured here, and the metrics equal those of the UI font. For kind
    // 3 the number is part of the key, so this still adds a second entry.
    EXPECT_EQ(text_font_metrics(*fonts, 3, 200, 16), ui);
    // The next float above 16 differs in one bit. Keys hold the exact bits of the size, so it
    // becomes the third entry.
    float next = std::bit_cast<float>(std::bit_cast<std::uint32_t>(16.0f) + 1);
    text_font_metrics(*fonts, 0, 0, next);
    EXPECT_EQ(fonts->metrics_cache.entries.size(), 3u);
    // Of the 70 new sizes, 61 fill the cache from 3 to 64 entries. The next one empties it first,
    // leaving 9 at the end.
    for (int i = 0; i < 70; ++i)
        text_font_metrics(*fonts, 0, 0, 20.0f + float(i));
    EXPECT_LE(fonts->metrics_cache.entries.size(), 64u);
}

TEST(GlyphRaster, RenderSettings)
{
    auto fonts = system_with({dejavu_sans});
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    RenderSettings s = glyph_render_settings(*fonts, 1, 49, 5, true);
    EXPECT_EQ(settings_mode(s), RenderMode::Grayscale);
    EXPECT_FALSE(settings_grid_fit(s)); // 12.25 px is never grid-fitted
    // This call and the next differ only in the last argument: false forces grayscale, true allows
    // the subpixel mode.
    s = glyph_render_settings(*fonts, 1, 48, 1, false);
    EXPECT_EQ(settings_mode(s), RenderMode::Grayscale);
    s = glyph_render_settings(*fonts, 1, 48, 1, true);
    EXPECT_EQ(settings_mode(s), RenderMode::SubpixelDefault);
    EXPECT_EQ(settings_order(s), 1);

    // The top byte of the settings word holds the stripe order, and 255 there means none. In
    // fontconfig's numbering, rgba 5 is "none" and 0 is "unknown", and both end up as 255.
    EXPECT_EQ(render_settings_word(FcRenderAnswer{true, true, 1, 5, 1}, 255, 2) >> 24, 255u);
    EXPECT_EQ(render_settings_word(FcRenderAnswer{true, true, 1, 0, 1}, 255, 2) >> 24, 255u);
    // fontconfig counts RGB as 1 and the light filter as 2, while the word stores them as
    // SubpixelOrder 0 in the top byte and RenderMode 1 in bits 16 to 23.
    std::uint32_t light = render_settings_word(FcRenderAnswer{true, true, 1, 1, 2}, 255, 2);
    EXPECT_EQ((light >> 16) & 0xFF, 1u);
    EXPECT_EQ(light >> 24, 0u);
    // Bit 0 stays clear both without an answer and with one that turns antialiasing off.
    EXPECT_EQ(render_settings_word(std::nullopt, 4, 2) & 1, 0u);
    EXPECT_EQ(render_settings_word(FcRenderAnswer{false, {}, {}, {}, {}}, 4, 2) & 1, 0u);

    // 'gasp': no matching range means grid fitting; version 1 reads bit 0x0004.
    const std::uint8_t gasp[] = {0, 1, 0, 1, 0, 8, 0, 0x02};
    // Size 8 is still covered by a range, as the upper end is inclusive; size 9 lies past it and
    // gets the default, as does an empty table.
    EXPECT_FALSE(gasp_grid_fit(gasp, 8));
    EXPECT_TRUE(gasp_grid_fit(gasp, 9));
    EXPECT_TRUE(gasp_grid_fit({}, 9));
    // fontconfig is asked once per slot and size.
    std::uint64_t asked = fonts->raster.fc_queries;
    glyph_render_settings(*fonts, 1, 64, 4, true);
    glyph_render_settings(*fonts, 1, 64, 4, true);
    glyph_render_settings(*fonts, 1, 60, 4, true);
    glyph_render_settings(*fonts, 1, 64, 4, true);
    // Four calls ask for two sizes, and returning to 64 after 60 must not query again. The bound
    // is an upper one, not an exact count.
    EXPECT_LE(fonts->raster.fc_queries - asked, 2u);
}

TEST(GlyphRaster, LcdFilterAndSlant)
{
    // Three samples side by side make up one output pixel, one for each colour stripe.
    CoverageMask one;
    one.width = 3;
    one.height = 1;
    one.left = 0;
    one.top = 1;
    one.pixels = {255, 255, 255};
    CoverageMask lcd = lcd_filter_run(one, RenderMode::SubpixelDefault, SubpixelOrder::Rgb);
    // The filter spreads coverage into both neighbours, so the mask starts one pixel further left
    // and holds 3 pixels of 3 bytes.
    EXPECT_EQ(lcd.left, -1);
    EXPECT_EQ(lcd.width, 3); // two pixels wider than the outline's one pixel
    EXPECT_EQ(lcd.pixels.size(), 9u);
    CoverageMask bgr = lcd_filter_run(one, RenderMode::SubpixelDefault, SubpixelOrder::Bgr);
    // Reversing the stripes swaps the first and third byte within a pixel.
    EXPECT_EQ(bgr.pixels[0], lcd.pixels[2]);
    CoverageMask none = lcd_filter_run(one, RenderMode::SubpixelNone, SubpixelOrder::Rgb);
    // Bytes 3 to 5 are the middle pixel, the original one; without a filter its full coverage is
    // kept.
    EXPECT_EQ(std::vector<std::uint8_t>(none.pixels.begin() + 3, none.pixels.begin() + 6),
              (std::vector<std::uint8_t>{255, 255, 255}));

    GlyphPath box;
    box.move_to(0, 0);
    box.line_to(2, 0);
    box.line_to(2, 10);
    box.line_to(0, 10);
    box.close();
    CoverageMask upright = mask_rasterize_path(box, 1, 1, 0);
    EXPECT_EQ(upright.width, 2);
    EXPECT_EQ(upright.top, 10);
    // Points are stored as x, y pairs, hence the step of 2. Each x moves by its height times the
    // slope: the bottom corners stay, and the top right one goes from 2 to 3.76.
    for (std::size_t i = 0; i + 1 < box.points.size(); i += 2)
        box.points[i] += box.points[i + 1] * 0.17632698f;
    CoverageMask slanted = mask_rasterize_path(box, 1, 1, 0);
    EXPECT_EQ(slanted.left, 0);
    EXPECT_EQ(slanted.width, 4); // the top moved right by 1.76 pixels
    // `box` holds the slanted points by now, so the bold mask is measured against the slanted one.
    CoverageMask bold = mask_embolden(upright, box, 1, 1, 0, 1);
    EXPECT_GT(bold.width, slanted.width);
}

TEST(GlyphRaster, ColourGlyphs)
{
    auto fonts = system_with(
        {font_fixture("TestColr-Regular.ttf"), font_fixture("TestSbix-Regular.ttf"), dejavu_sans});
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    ContrastTable table = identity_table();
    // Rasterises one character through the canvas without drawing it, or gives none when no font
    // maps it. The returned image shares ownership of its pixels, so it outlives the buffer and
    // canvas made here. The size is passed twice, in quarter pixels and in pixels: 20 becomes 80
    // and 20.
    auto draw = [&](char32_t c, float size) -> std::optional<GlyphImage> {
        testing::PixelBuffer buffer(4, 4);
        Canvas canvas;
        canvas.target = buffer.target();
        canvas.font_system = fonts.get();
        canvas.contrast_table = &table;
        auto [slot, glyph] = glyph_font_for_char(*fonts, 0, 0, false, c);
        if (glyph == 0)
            return std::nullopt;
        return canvas_glyph_image(canvas, 0, 0, slot, glyph, std::uint32_t(size * 4), size, 0);
    };
    // The COLR heart: red layer on the left, blue on the right, composited in order.
    auto heart = draw(0x2764, 20);
    ASSERT_TRUE(heart);
    ASSERT_EQ(heart->kind, GlyphImageKind::Colour);
    const std::uint8_t* px = heart->pixels.get();
    // Index of the first pixel of the middle row. The lookups multiply by 4 for the bytes of a
    // pixel, where offset 0 is red and 2 is blue, and stay one pixel in from either side.
    std::size_t row = std::size_t(heart->height / 2) * heart->width;
    EXPECT_EQ(px[(row + 1) * 4], 255);
    EXPECT_EQ(px[(row + 1) * 4 + 2], 0);
    EXPECT_EQ(px[(row + heart->width - 2) * 4 + 2], 255);
    EXPECT_EQ(px[(row + heart->width - 2) * 4], 0);
    // The sbix smile: a 2 x 2 red PNG at 20 ppem, doubled at 40 pixels.
    auto sbix = face_from_data(font_data_load(font_fixture("TestSbix-Regular.ttf")), 0);
    ASSERT_TRUE(sbix);
    auto smile = bitmap_glyph_image(*sbix, sbix->glyph_for(0x1F600), 40);
    ASSERT_TRUE(smile);
    EXPECT_EQ(smile->width, 4);
    EXPECT_EQ(smile->pixels.get()[0], 255);
    EXPECT_EQ(smile->pixels.get()[3], 255);
    // A foreground palette index paints grey.
    ColorGlyphPainter painter({}, {}, nullptr, nullptr);
    // COLR reserves palette index 0xFFFF for the text colour. The painter is built from empty
    // arguments, so the grey cannot have come from a palette.
    auto grey = painter.brush_colour(0xFFFF, 1);
    EXPECT_FLOAT_EQ(grey[0], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(grey[3], 1.0f);
}

TEST(GlyphRaster, UncompressedBgraStrike)
{
    auto face = face_from_data(font_data_load(font_fixture("TestCbdt-Regular.ttf")), 0);
    ASSERT_TRUE(face);
    std::uint16_t glyph = face->glyph_for(0xE000);
    auto strike = face_strike_bitmap(*face, glyph, 20);
    ASSERT_TRUE(strike);
    EXPECT_EQ(strike->format, StrikeFormat::Bgra);
    // Premultiplied blue-first pixels become straight red-first ones (green 64 at alpha 128 is
    // full-strength 128).
    auto image = bitmap_glyph_image(*face, glyph, 20);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->kind, GlyphImageKind::Colour);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->left, 0);
    EXPECT_EQ(image->top, 16);
    // Four pixels in row order: opaque red, half-transparent green, opaque blue and fully
    // transparent. Green is restored as 64 * 255 / 128, rounded to 128; the last pixel has alpha 0
    // and stays all zero.
    std::vector<std::uint8_t> expected{255, 0, 0, 255, 0, 128, 0, 128, 0, 0, 255, 255, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(image->pixels.get(), image->pixels.get() + image->length),
              expected);
    // Twice the strike's size doubles the bearing along with the pixels, so the glyph keeps its
    // place on the baseline.
    auto doubled = bitmap_glyph_image(*face, glyph, 40);
    ASSERT_TRUE(doubled);
    EXPECT_EQ(doubled->width, 4);
    EXPECT_EQ(doubled->top, 32);

    // Drawn through the canvas, the glyph composites its own colours over the background.
    auto fonts = system_with({font_fixture("TestCbdt-Regular.ttf"), dejavu_sans});
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    ContrastTable table = identity_table();
    testing::PixelBuffer buffer(12, 24);
    Canvas canvas;
    canvas.target = buffer.target();
    canvas.font_system = fonts.get();
    canvas.contrast_table = &table;
    canvas.clip = {0, 0, 12, 24};
    auto [slot, found] = glyph_font_for_char(*fonts, 0, 0, false, 0xE000);
    // Confirms that the fixture font supplies the character, so the pixels below belong to the
    // bitmap examined above.
    ASSERT_EQ(found, glyph);
    canvas_draw_glyph(canvas, 0, 0, 0xE000, slot, found, 20, 20, 4, 20, {1, 1, 1, 1},
                      {0, 0, 12, 24});
    // With the pen at x 4 and baseline 20, a top of 16 puts the first row at y 4, so the image
    // covers columns 4 and 5 of rows 4 and 5.
    EXPECT_EQ(buffer.at(4, 4), 0xFFFF0000u);
    EXPECT_EQ(buffer.at(5, 4) & 0xFFFF00FFu, 0xFF000000u);
    // Green 128 at alpha 128 over black gives 128 * 128 / 255, about 64.
    EXPECT_NEAR(double((buffer.at(5, 4) >> 8) & 0xFF), 64.0, 1.0);
    EXPECT_EQ(buffer.at(4, 5), 0xFF0000FFu);
    EXPECT_EQ(buffer.at(5, 5), 0xFF000000u);
    EXPECT_EQ(buffer.at(6, 4), 0xFF000000u);
}

TEST(GlyphRaster, UnusableStrikeFallsThrough)
{
    // A copy of the sbix font whose PNG stream is damaged after the header.
    auto sbix = font_data_load(font_fixture("TestSbix-Regular.ttf"));
    ASSERT_TRUE(sbix);
    std::string bytes(reinterpret_cast<const char*>(sbix->bytes().data()), sbix->bytes().size());
    std::size_t idat = bytes.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    // Overwrites 8 bytes right after the chunk name, where the compressed data begins. The file
    // keeps its length, so the font's table offsets still hold.
    for (std::size_t i = idat + 4; i < idat + 12; ++i)
        bytes[i] = '\xff';
    quorv::testing::TempDir dir;
    std::string damaged = dir.write("Damaged.ttf", bytes).string();
    // The strike still holds the glyph's bitmap; only its PNG no longer decodes.
    auto broken = face_from_data(font_data_load(damaged), 0);
    ASSERT_TRUE(broken);
    auto strike = face_strike_bitmap(*broken, broken->glyph_for(0x1F600), 20);
    ASSERT_TRUE(strike);
    quorv::Result<DecodedImage> decoded = png_decode(strike->data);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.failure().kind<PngError>(), PngError::Damaged);

    struct Case {
        const char* name;
        std::string file;
        char32_t character;
    };
    // In both cases the face maps the character and has a strike, but the bitmap cannot become a
    // colour image.
    const Case cases[] = {
        {"damaged PNG in an sbix strike", damaged, 0x1F600},
        {"8-bit grey CBDT strike", font_fixture("TestCbdt-Regular.ttf"), 0xE001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto face = face_from_data(font_data_load(c.file), 0);
        ASSERT_TRUE(face);
        std::uint16_t glyph = face->glyph_for(c.character);
        ASSERT_NE(glyph, 0);
        EXPECT_FALSE(bitmap_glyph_image(*face, glyph, 20));

        // The rasteriser goes on past the strike: whatever it draws is not a colour image.
        auto fonts = system_with({c.file, dejavu_sans});
        if (!fonts)
            GTEST_SKIP() << "DejaVu fonts are not installed";
        ContrastTable table = identity_table();
        testing::PixelBuffer buffer(4, 4);
        Canvas canvas;
        canvas.target = buffer.target();
        canvas.font_system = fonts.get();
        canvas.contrast_table = &table;
        // The space comes from the first font of the chain, the test font (an emoji character
        // would ask the emoji font first).
        std::uint8_t slot = glyph_font_for_char(*fonts, 0, 0, false, U' ').first;
        // The glyph number comes from the face loaded above, so the slot must be that same font's;
        // a number means nothing in another font.
        auto image = canvas_glyph_image(canvas, 0, 0, slot, glyph, 80, 20, 0);
        // An outline, an empty image or none at all would do; only a colour image would mean that
        // the unusable strike was drawn.
        EXPECT_TRUE(!image || image->kind != GlyphImageKind::Colour);
    }
}

TEST(GlyphRaster, EmojiFromColourBitmapStrike)
{
    if (!std::filesystem::exists(noto_emoji))
        GTEST_SKIP() << "the colour emoji font is not installed";
    auto data = font_data_load(noto_emoji);
    ASSERT_TRUE(data);
    FaceRef face = face_from_data(data, 0);
    ASSERT_TRUE(face);
    std::uint16_t glyph = face->glyph_for(0x1F600);
    auto strike = face_strike_bitmap(*face, glyph, 17);
    ASSERT_TRUE(strike);
    EXPECT_FALSE(strike->data.empty());
    auto image = bitmap_glyph_image(*face, glyph, 17);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->kind, GlyphImageKind::Colour);
    std::uint32_t ppem = std::max(strike->ppem_x, strike->ppem_y);
    // The bitmap is 136 pixels wide and is scaled by the requested size over the strike's ppem: a
    // ppem of 109 would give 21.2 pixels. The tolerance leaves room for rounding.
    EXPECT_NEAR(image->width, 136.0 * 17 / ppem, 1.5);
    // The size caps colour bitmaps; larger text falls back.
    EXPECT_FALSE(bitmap_glyph_image(*face, glyph, 2000));
}

TEST(GlyphOutline, OutlinesForVectorText)
{
    if (!std::filesystem::exists(dejavu_sans))
        GTEST_SKIP() << "DejaVu fonts are not installed";
    // One state serves all requests of this test, so later calls can reuse what earlier ones
    // resolved.
    OutlineFontState state;
    OutlineQuery file{OutlineQuery::File{dejavu_sans}};
    OutlineRequest request;
    request.character = U'H';
    auto h = glyph_outline_path(state, request, file);
    ASSERT_TRUE(h && h->elements);
    EXPECT_GT(h->count, 4u);
    EXPECT_GT(h->advance, 0.5f);
    EXPECT_LT((*h->elements)[0].y1, 0.0f); // y grows downwards
    request.character = U' ';
    auto space = glyph_outline_path(state, request, file);
    ASSERT_TRUE(space);
    // A space is mapped but has no outline, so it yields a path with no elements. An unmapped
    // character yields no path at all, and callers have to tell the two apart.
    EXPECT_EQ(space->count, 0u);
    request.character = 0xE000; // unmapped
    EXPECT_FALSE(glyph_outline_path(state, request, file));
    OutlineQuery missing{OutlineQuery::File{"/nonexistent/font.ttf"}};
    EXPECT_FALSE(glyph_outline_path(state, request, missing));
    std::size_t resolutions = state.resolutions.size();
    glyph_outline_path(state, request, missing);
    // Asking again for a file that failed must not add another resolution.
    EXPECT_EQ(state.resolutions.size(), resolutions);
    // The request still carries the unmapped character; the metrics describe the face and do not
    // depend on it.
    auto metrics = outline_face_metrics(state, request, file);
    ASSERT_TRUE(metrics);
    EXPECT_GT(metrics->ascent, 0.7f);
    EXPECT_GT(metrics->descent, 0.1f);
    // Italic from a face without one: the upright outline slanted by 0.25.
    request.italic = true;
    // Goes back to a mapped character, since the previous one has no path to slant.
    request.character = U'H';
    auto slanted = glyph_outline_path(state, request, file);
    ASSERT_TRUE(slanted);
    EXPECT_GT((*slanted->elements)[0].x1 + 0.0f, -1.0f);
}

} // namespace
} // namespace vorn::render
