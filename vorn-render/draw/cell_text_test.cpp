/*
 * Checks the cell drawing functions at three levels: pure character and direction rules, pixel
 * positions on small canvases, and a whole terminal grid against stored images. The pixel tests
 * find ink by comparing with the canvas background, so the colour given to `GridCanvas` and the
 * one in the checks must stay equal. Tests that render skip themselves when the DejaVu fonts are
 * not installed.
 */
#include "vorn-render/draw/cell_text.h"

#include "quorv-core/text/utf8.h"
#include "vorn-render/draw/frame.h"
#include "vorn-render/testing/golden.h"
#include "vorn-render/testing/text_canvas.h"
#include "vorn-render/text/font_system.h"
#include "vorn-render/text/glyphs.h"
#include "vorn-render/text/unicode.h"

#include <cmath>

#include <gtest/gtest.h>

namespace vorn::render {

using quorv::core::utf8_decode;

namespace {

using testing::everywhere;

/// A canvas on the dark background of a terminal.
struct GridCanvas : testing::TextCanvas {
    GridCanvas(FontSystem& fonts, std::uint32_t width, std::uint32_t height, float scale)
        : TextCanvas(fonts, width, height, scale, 5, 0xFF1E2128u)
    {
    }
};

FontSpec editor_spec(float size)
{
    FontSpec spec;
    spec.size = size;
    spec.family.kind = FamilyKind::Editor;
    return spec;
}

TEST(CellText, ParagraphDirection)
{
    struct Case {
        const char* text;
        bool rtl;
    };
    // The cases cover both ways to reach false: "12:34 ..." has nothing to look up, while "abc
    // שלום" stops at its first Latin letter. In "(שלום)" the bracket is neutral and must be passed
    // over.
    const Case cases[] = {
        {"abc", false},
        {"مرحبا", true},
        {"abc שלום", false},
        {"\xE2\x81\xA7שלום\xE2\x81\xA9 abc", false}, // RLI Hebrew PDI Latin
        {"12 \xE2\x80\xA9 שלום", false},             // paragraph separator first
        {"12:34 ...", false},
        {"", false},
        {"(שלום)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text_is_rtl(c.text), c.rtl);
    }
}

TEST(CellText, AlphanumericAndJoiners)
{
    EXPECT_TRUE(char_is_alphanumeric(U'a'));
    EXPECT_TRUE(char_is_alphanumeric(U'7'));
    EXPECT_FALSE(char_is_alphanumeric(U'-'));
    // U+00A9 lies just below the first lookup threshold, U+00AA; that character and U+00B2 are the
    // first that must be accepted past ASCII.
    EXPECT_FALSE(char_is_alphanumeric(0xA9));
    EXPECT_TRUE(char_is_alphanumeric(0xAA));
    EXPECT_TRUE(char_is_alphanumeric(0xB2));
    EXPECT_TRUE(char_is_alphanumeric(0x4E2D));
    EXPECT_FALSE(char_is_alphanumeric(0x1F600));
    EXPECT_TRUE(char_joins_neighbours(0x2500));
    EXPECT_TRUE(char_joins_neighbours(0x2588));
    EXPECT_TRUE(char_joins_neighbours(0xE0B0));
    EXPECT_FALSE(char_joins_neighbours(0x4E2D));
}

/// The ink columns of the buffer between two x positions.
std::pair<int, int> ink_columns(const testing::PixelBuffer& b, int x0, int x1, std::uint32_t bg)
{
    // The bounds start inverted, so a buffer without ink returns lo = x1 and hi = x0. The upper
    // bound is exclusive: ink in column 5 alone gives {5, 6}.
    int lo = x1, hi = x0;
    for (int y = 0; y < int(b.height); ++y) {
        for (int x = x0; x < x1; ++x) {
            if (b.at(x, y) != bg)
                lo = std::min(lo, x), hi = std::max(hi, x + 1);
        }
    }
    return {lo, hi};
}

TEST(CellText, FittingIntoCells)
{
    auto fonts = testing::dejavu_font_system();
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    FontSpec spec = editor_spec(16);
    float cell = text_measure_width(*fonts, spec, "M");
    const Colour white{1, 1, 1, 1};
    {
        // A Han character in one cell is shrunk into it; in two cells it keeps its size.
        GridCanvas one(*fonts, 100, 40, 1);
        canvas_draw_char(one.canvas, spec, 1, 0x4E2D, white, everywhere, 10, 28, cell);
        auto [lo, hi] = ink_columns(one.buffer, 0, 100, 0xFF1E2128u);
        // The span starts at x = 10 and the scale is 1, so logical positions are pixel columns and
        // the ink must lie between 10 and 10 plus the rounded cell width.
        EXPECT_GE(lo, 10);
        EXPECT_LE(hi, 10 + int(std::lround(cell)));
        GridCanvas two(*fonts, 100, 40, 1);
        canvas_draw_char(two.canvas, spec, 2, 0x4E2D, white, everywhere, 10, 28, cell);
        auto [lo2, hi2] = ink_columns(two.buffer, 0, 100, 0xFF1E2128u);
        EXPECT_GT(hi2 - lo2, hi - lo);
    }
    {
        // Full blocks are never shrunk: neighbours touch.
        GridCanvas blocks(*fonts, 100, 40, 1);
        // Blocks are placed a whole number of pixels apart but given a span of only 0.8 of that
        // step. The glyph is then wider than its span and takes the path for joining characters,
        // where shrinking would leave gaps.
        float whole = std::round(cell);
        for (int i = 0; i < 3; ++i)
            canvas_draw_char(blocks.canvas, spec, 1, 0x2588, white, everywhere, 10 + i * whole, 28,
                             whole * 0.8f);
        // The outermost columns are left out, so only the joints and interiors have to be nearly
        // full.
        for (int x = 11; x < int(10 + 3 * whole) - 1; ++x)
            EXPECT_GE(blocks.buffer.at(x, 20) & 0xFF, 0xF0u) << x;
    }
    {
        // Spaces and no-break spaces that reach the fitting step draw nothing.
        GridCanvas blank(*fonts, 60, 40, 1);
        // The fitting step is called directly, and it returns on the character before it uses the
        // slot or glyph, so their values do not matter here.
        canvas_draw_char_fitted(blank.canvas, 0, 0, 0xA0, 1, 3, 16, 10, 28, 2, white, everywhere);
        canvas_draw_char_fitted(blank.canvas, 0, 0, U'\t', 1, 3, 16, 10, 28, 2, white, everywhere);
        for (std::uint32_t p : blank.buffer.pixels)
            ASSERT_EQ(p, 0xFF1E2128u);
    }
    {
        // A scale of 2 shows that extents come back in logical units: the height of "x" is
        // compared with the font's x-height, which is not scaled by the canvas.
        GridCanvas probe(*fonts, 10, 10, 2);
        EXPECT_FALSE(glyph_ink_extent(probe.canvas, spec, U' '));
        auto x = glyph_ink_extent(probe.canvas, spec, U'x');
        ASSERT_TRUE(x);
        FontMetrics metrics = font_system_metrics(*fonts, spec);
        EXPECT_NEAR(x->above, metrics.x_height, 1.0f);
        EXPECT_NEAR(x->below, 0.0f, 0.6f);
    }
}

TEST(CellText, TerminalGridGolden)
{
    auto fonts = testing::dejavu_font_system();
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    // Each row fills 14 cells, counting the Han characters and the emoji as two, so the vertical
    // borders line up only if every advance is right.
    const char* rows[] = {
        "┌──────┬─────┐", "│ quorv│终端 │", "├──────┼─────┤", "│ 😀 ok│ ▓▒░█│", "└──────┴─────┘",
    };
    for (float scale : {1.0f, 1.5f}) {
        SCOPED_TRACE(scale);
        FontSpec spec = editor_spec(15);
        float cell = text_measure_width(*fonts, spec, "M");
        FontMetrics metrics = font_system_metrics(*fonts, spec);
        // A whole line height keeps the rows at equal steps, so vertical box lines can meet
        // between them.
        float line = std::round(metrics.ascent + metrics.descent);
        // The 8 extra units leave a margin of 4 on each side of the origin and beyond the last
        // row.
        GridCanvas t(*fonts, std::uint32_t(std::ceil((16 * cell + 8) * scale)),
                     std::uint32_t(std::ceil((5 * line + 8) * scale)), scale);
        const Colour fg{0.85f, 0.88f, 0.92f, 1};
        for (int r = 0; r < 5; ++r) {
            std::string_view text = rows[r];
            std::size_t pos = 0;
            float x = 4;
            float baseline = 4 + float(r) * line + std::round(metrics.ascent);
            while (pos < text.size()) {
                std::size_t start = pos;
                char32_t c = utf8_decode(text, pos);
                std::uint64_t cells = char_is_wide_cjk(c) || c >= 0x1F000 ? 2 : 1;
                std::string_view cluster = text.substr(start, pos - start);
                // Characters below U+1F000 skip the emoji path; an emoji without a shape falls
                // back to the ordinary character path.
                if (c < 0x1F000 ||
                    !canvas_draw_emoji_in_cells(t.canvas, cells, cluster, fg, everywhere, spec.size,
                                                x, baseline, cell))
                    canvas_draw_char(t.canvas, spec, cells, c, fg, everywhere, x, baseline, cell);
                x += float(cells) * cell;
            }
        }
        auto result = testing::golden_compare(
            t.buffer, scale == 1 ? "terminal_grid_1" : "terminal_grid_1_5", 8);
        EXPECT_TRUE(result.found && result.same_size);
        // One pixel in 300 may differ, which leaves room for small rendering differences.
        EXPECT_LE(result.differing, t.buffer.pixels.size() / 300);
    }
}

} // namespace
} // namespace vorn::render
