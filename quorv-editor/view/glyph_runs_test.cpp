#include "quorv-editor/view/glyph_runs.h"

#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/testing/view_scenes.h"
#include "vorn-render/testing/text_canvas.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

// The test font (quorv-editor/testdata/ligature_font) joins "-" ">" into one glyph that inks the
// top of both cells, where neither char has ink of its own. Its generator script says which box
// each glyph is.
vorn::render::FontSystemRef ligature_font_system()
{
    const std::filesystem::path font =
        quorv::testing::testdata_path("quorv-editor", "ligature_font/ligature_test.ttf");
    if (!std::filesystem::exists(vorn::render::testing::dejavu_sans))
        return nullptr;
    vorn::render::FontSystemConfig config;
    config.ui_fonts.push_back(vorn::render::ConfiguredFont{
        vorn::render::ConfiguredFont::File{vorn::render::testing::dejavu_sans}});
    config.editor_fonts.push_back(
        vorn::render::ConfiguredFont{vorn::render::ConfiguredFont::File{font.string()}});
    auto fonts = vorn::render::font_system_new(config);
    return fonts.ok() ? std::move(fonts).value() : nullptr;
}

struct LigatureFrame {
    vorn::render::testing::PixelBuffer pixels{1, 1};
    float origin = 0;
    float cell = 0;
    float baseline = 0;
    float size = 0;
};

LigatureFrame paint_line(vorn::render::FontSystemRef fonts, const std::string& text, bool ligatures,
                         std::vector<StyleSpan> spans)
{
    testing::ViewScene scene;
    scene.fonts = std::move(fonts);
    scene.metrics = editor_metrics_measure(*scene.fonts, 20, 13);
    LigatureFrame out;
    vorn::render::testing::TextCanvas canvas(*scene.fonts, 480, 40, 1, 5,
                                             testing::k_scene_background);
    const std::vector<char32_t> chars = core::utf8_decode_all(text);
    const GlyphPainter painter{&canvas.canvas, &scene.colours, &scene.metrics,
                               ligatures,      false,          &scene.cache.ligatures};
    out.origin = 10;
    out.cell = scene.metrics.char_width;
    out.size = scene.metrics.font_size;
    out.baseline =
        row_baseline(0, scene.metrics.line_height, scene.metrics.ascent, scene.metrics.descent);
    const LineGlyphInput input{chars, spans, {}};
    const ColumnExtras extras{4, {}};
    (void)paint_line_glyphs(painter, input, extras, {0, 0}, chars.size(), {0, 0, 480, 40},
                            out.origin, out.baseline, LigatureUse::WhenEnabled);
    out.pixels = std::move(canvas.buffer);
    return out;
}

// Whether any pixel of display column `column` differs from the background in the band where
// only the joined glyph has ink (0.6 to 0.68 em above the baseline).
bool joined_ink_in_column(const LigatureFrame& frame, std::uint64_t column)
{
    const auto top = static_cast<std::uint32_t>(frame.baseline - 0.68F * frame.size);
    const auto bottom = static_cast<std::uint32_t>(frame.baseline - 0.6F * frame.size);
    const auto left = static_cast<std::uint32_t>(frame.origin + frame.cell * float(column) + 1);
    const auto right =
        static_cast<std::uint32_t>(frame.origin + frame.cell * float(column + 1) - 1);
    for (std::uint32_t y = top; y < bottom; ++y) {
        for (std::uint32_t x = left; x < right; ++x) {
            if (frame.pixels.pixels[y * frame.pixels.width + x] != testing::k_scene_background)
                return true;
        }
    }
    return false;
}

TEST(GlyphRuns, ProgrammingLigaturesJoinOnlyWholeCandidates)
{
    vorn::render::FontSystemRef fonts = ligature_font_system();
    if (!fonts)
        GTEST_SKIP() << "DejaVu Sans is not installed";
    // Each starts with an arrow, so the first candidate is shaped and the next one starts
    // right after it.
    const std::string fits = "->" + std::string(28, '=') + "->";
    const std::string cut = "->" + std::string(29, '=') + "->";
    struct Case {
        const char* name;
        std::string text;
        bool ligatures;
        std::vector<StyleSpan> spans;
        /// The column of the "-" whose joined glyph is looked for, and whether it shows.
        std::uint64_t column;
        bool joined;
    };
    const std::vector<Case> cases{
        {"arrow joined", "a->b", true, {}, 1, true},
        {"ligatures off", "a->b", false, {}, 1, false},
        {"single punctuation", "a-b>", true, {}, 1, false},
        // The two chars sit in different colour runs, so they are shaped apart.
        {"span boundary", "x->y", true, {{1, 2, 1}}, 1, false},
        {"within 32 chars", fits, true, {}, 30, true},
        // The 32-char candidate ends between the two chars; ">" starts the next one alone.
        {"cut by the 32-char cap", cut, true, {}, 31, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LigatureFrame frame = paint_line(fonts, c.text, c.ligatures, c.spans);
        EXPECT_EQ(joined_ink_in_column(frame, c.column), c.joined);
        // The joined glyph covers the cells of both chars, starting on the hyphen's.
        EXPECT_EQ(joined_ink_in_column(frame, c.column + 1), c.joined);
        EXPECT_FALSE(joined_ink_in_column(frame, c.column + 2));
        if (c.column > 0) {
            EXPECT_FALSE(joined_ink_in_column(frame, c.column - 1));
        }
        if (c.text.starts_with("->")) {
            EXPECT_TRUE(joined_ink_in_column(frame, 0));
        }
    }
}

// Where a painted frame differs from the background.
struct Ink {
    std::uint32_t left = ~0U;
    std::uint32_t right = 0;
    std::uint32_t top = ~0U;
    std::uint32_t bottom = 0;
    /// Per pixel column: it holds ink.
    std::vector<bool> columns;

    std::uint32_t height() const { return bottom > top ? bottom - top : 0; }
};

Ink ink_of(const vorn::render::testing::PixelBuffer& pixels)
{
    Ink ink;
    ink.columns.assign(pixels.width, false);
    for (std::uint32_t y = 0; y < pixels.height; ++y) {
        for (std::uint32_t x = 0; x < pixels.width; ++x) {
            if (pixels.pixels[y * pixels.width + x] == testing::k_scene_background)
                continue;
            ink.columns[x] = true;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x + 1);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y + 1);
        }
    }
    return ink;
}

// Paints `text` at x = 10 through the grid walk, or as one right-to-left run over its cells.
Ink painted_ink(vorn::render::FontSystemRef fonts, const std::string& text, bool rtl_run)
{
    testing::ViewScene scene;
    scene.fonts = std::move(fonts);
    scene.metrics = editor_metrics_measure(*scene.fonts, 20, 13);
    vorn::render::testing::TextCanvas canvas(*scene.fonts, 240, 40, 1, 5,
                                             testing::k_scene_background);
    const std::vector<char32_t> chars = core::utf8_decode_all(text);
    const GlyphPainter painter{&canvas.canvas, &scene.colours, &scene.metrics,
                               false,          false,          &scene.cache.ligatures};
    const float baseline =
        row_baseline(0, scene.metrics.line_height, scene.metrics.ascent, scene.metrics.descent);
    const LineGlyphInput input{chars, {}, {}};
    if (rtl_run) {
        paint_rtl_run(painter, input, 0, chars.size(), 10,
                      static_cast<float>(chars.size()) * scene.metrics.char_width, baseline,
                      {0, 0, 240, 40});
    } else {
        (void)paint_line_glyphs(painter, input, ColumnExtras{4, {}}, {0, 0}, chars.size(),
                                {0, 0, 240, 40}, 10, baseline, LigatureUse::Never);
    }
    return ink_of(canvas.buffer);
}

TEST(GlyphRuns, StackedMarksKeepTheLettersSize)
{
    vorn::render::FontSystemRef fonts = vorn::render::testing::dejavu_font_system();
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    const Ink plain = painted_ink(fonts, "x", false);
    ASSERT_GT(plain.height(), 4U);
    // Overlays from a short stroke to a long solidus: the letter under them keeps its height.
    for (const char* marked : {"x\u0335", "x\u0336", "x\u0337", "x\u0338", "x\u0301"}) {
        SCOPED_TRACE(marked);
        const Ink ink = painted_ink(fonts, marked, false);
        EXPECT_GE(ink.height() + 1, plain.height());
        EXPECT_LE(ink.left, plain.left);
        EXPECT_GE(ink.right, plain.right);
    }
}

TEST(GlyphRuns, RightToLeftRunsAreShapedJoined)
{
    vorn::render::FontSystemRef fonts = vorn::render::testing::dejavu_font_system();
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    // Four letters that join on both sides: shaped as one run their ink has no gap.
    const Ink ink = painted_ink(fonts, "\u0628\u064A\u062A\u0643", true);
    ASSERT_LT(ink.left, ink.right);
    for (std::uint32_t x = ink.left; x < ink.right; ++x)
        EXPECT_TRUE(ink.columns[x]) << "gap at x = " << x;
}

} // namespace
} // namespace quorv::editor
