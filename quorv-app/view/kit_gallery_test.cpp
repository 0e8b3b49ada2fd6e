/*
 * Renders a sheet of the app's drawing primitives into an off-screen pixel buffer and compares it
 * with stored golden images at scales 1 and 2. paint_gallery gives each section a fixed origin on
 * a 620 by 655 sheet, and the sections stay apart only through those numbers. They work in logical
 * units and never see the scale. The theme is the dark default, and the scrollbar fades run on a
 * manual clock, so real time does not affect them.
 */
#include "quorv-app/theme/theme.h"
#include "quorv-app/view/file_kind_icon.h"
#include "quorv-app/view/icons.h"
#include "quorv-app/view/label.h"
#include "quorv-app/view/scrollbar.h"
#include "quorv-app/view/shapes.h"
#include "quorv-app/view/widgets.h"
#include "vorn-render/testing/golden.h"
#include "vorn-render/testing/text_canvas.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using vorn::render::testing::PixelBuffer;

constexpr float k_gallery_width = 620;
constexpr float k_gallery_height = 655;

void paint_icons(vorn::render::Canvas& canvas, const Theme& theme, float x0, float y0)
{
    const Rect clip{0, 0, k_gallery_width, k_gallery_height};
    // Twenty icons fill a row of 30-px cells. From the origin (10, 5), icon 45 falls in column 5
    // of row 2, centred at (175, 80). Eight rows end at y 245; a ninth would run into the labels
    // at 250.
    for (std::uint16_t n = 0; n < icon_count; ++n) {
        const float cx = x0 + 15 + float(n % 20) * 30;
        const float cy = y0 + 15 + float(n / 20) * 30;
        draw_icon(canvas, n, theme.text, clip, cx, cy, 16, 0, 1.25F);
    }
}

void paint_labels(vorn::render::Canvas& canvas, const Theme& theme, float y)
{
    const std::string name = "a-rather-long-file-name-for-the-tab-row.txt";
    const float widths[] = {110, 160, 200};
    float x = 10;
    for (const float width : widths) {
        for (const EllipsisPlace place : {EllipsisPlace::End, EllipsisPlace::Middle}) {
            const float row_y = y + (place == EllipsisPlace::End ? 0 : 24);
            const Rect row{x, row_y, width, 22};
            fill_rounded(canvas, row, theme.card_raise_1, 4);
            const std::string text =
                ellipsize_to_width(*canvas.font_system, name, place, 13, width - 12);
            draw_label_centered(canvas, x + 6, row, text, theme.text, 13, row);
        }
        x += width + 10;
    }
    // The three columns leave x at 510, so both boxes are 100 px wide. The first text holds
    // characters above U+2E7F and gets the ordinary label baseline; the second has none and gets
    // the cap-height one, which covers both branches of draw_text_centered_cjk.
    const Rect cjk{x, y, 620 - x - 10, 22};
    fill_rounded(canvas, cjk, theme.card_raise_1, 4);
    draw_text_centered_cjk(canvas, x + 6, cjk, "Hx \u6587\u4EF6 Hx", theme.text, 13, cjk);
    const Rect caps{x, y + 24, 620 - x - 10, 22};
    fill_rounded(canvas, caps, theme.card_raise_1, 4);
    draw_text_centered_cjk(canvas, x + 6, caps, "HEAD MAIN", theme.text, 13, caps);
}

void paint_widgets(vorn::render::Canvas& canvas, const Theme& theme, float y)
{
    const Rect clip{0, 0, k_gallery_width, k_gallery_height};
    float x = 18;
    for (const CheckState state : {CheckState::Mixed, CheckState::On, CheckState::Off}) {
        paint_checkbox(canvas, state, theme.accent, theme.text_dim, theme.white, clip, x, y + 11);
        x += 22;
    }
    paint_checkbox_labeled(canvas, theme, {x, y, 100, 22}, "Wrap lines", true, 13);
    paint_checkbox_labeled(canvas, theme, {x, y + 26, 100, 22}, "Match case", false, 13);

    const Rect panel{200, y, 200, 74};
    paint_floating_panel(canvas, theme, panel, 8);
    // Painted after the panel call, the fill covers whatever that call left inside the same
    // rounded rectangle; the labels and the icon must follow it.
    fill_rounded(canvas, panel, theme.popup, 8);
    draw_label_centered(canvas, panel.x + 12, {panel.x, panel.y + 6, panel.width, 22},
                        "Floating panel", theme.text, 13, panel);
    draw_icon(canvas, 125, theme.text_muted, panel, panel.x + 20, panel.y + 48, 14, 0, 1.25F);
    draw_label_centered(canvas, panel.x + 34, {panel.x, panel.y + 37, panel.width, 22},
                        "with an icon row", theme.text_muted, 12, panel);

    // Text running under a control on either side, hidden by an edge fade.
    const Rect strip{430, y, 180, 22};
    fill_rounded(canvas, strip, theme.card_raise_1, 0);
    draw_label_centered(canvas, strip.x - 20, strip, "text that runs under both edges of it",
                        theme.text, 13, strip);
    // The fades must come after the text, since they hide it by painting the strip's own colour
    // over it. The left one is reversed so that the colour is strongest at the outer edge.
    paint_edge_fade(canvas, {strip.x, strip.y, 30, strip.height}, theme.card_raise_1, true);
    paint_edge_fade(canvas, {strip.right() - 30, strip.y, 30, strip.height}, theme.card_raise_1,
                    false);
    // At 0.4 wide this stays under one device pixel at both scales: 0.4 and 0.8.
    paint_edge_fade(canvas, {strip.x, strip.y + 30, 0.4F, 22}, theme.accent, false);
    paint_edge_fade(canvas, {strip.x + 10, strip.y + 30, 160, 22}, theme.accent, false);
}

/// Bars of a 200-px track over 1,000 px of content, each a few milliseconds into its fade.
void paint_scrollbars(vorn::render::Canvas& canvas, const Theme& theme, float y)
{
    core::ManualClock clock;
    AnimationContext context;
    context.clock = &clock;
    context.platform_window = true;
    // One store serves all the bars, so each needs its own id to keep its fade apart. The clock is
    // shared too and never reset; a stage counts from where the previous one left it.
    ScrollbarFades fades;
    const struct {
        std::int64_t since_scroll_ms;
        bool hovered;
        float offset;
    } stages[] = {
        {-1, false, 0},    {40, false, 200},   {75, false, 400}, {150, false, 800},
        {950, false, 800}, {1100, false, 800}, {200, true, 400},
    };
    float x = 10;
    std::uint8_t id = 0;
    for (const auto& stage : stages) {
        const Rect track{x, y, 60, 200};
        fill_rounded(canvas, track, theme.card_raise_1, 4);
        if (stage.since_scroll_ms >= 0) {
            // A frame before the scroll, the scroll, then a frame every 10 ms.
            (void)scrollbar_fade_state(fades, context, id, 1, track, 0, false);
            // Time moves in whole 10-ms steps: 40 gives four frames, while 75 gives eight and so
            // paints that bar 80 ms after its scroll. A negative value skips this block, leaving a
            // bar with no earlier frame.
            for (std::int64_t t = 0; t < stage.since_scroll_ms; t += 10) {
                (void)scrollbar_fade_state(fades, context, id, 1, track, stage.offset,
                                           stage.hovered);
                clock.advance_millis(10);
            }
        }
        paint_scrollbar(canvas, theme, fades, context, id, 1, track, stage.offset, 1000,
                        stage.hovered);
        x += 70;
        ++id;
    }
    // The thumb alone at fixed opacities and hover amounts.
    for (int i = 0; i <= 4; ++i) {
        paint_scrollbar_thumb(canvas, theme, {x + 8 + static_cast<float>(i) * 14, y, 6, 90},
                              static_cast<float>(i) / 4, 0);
        paint_scrollbar_thumb(canvas, theme, {x + 8 + static_cast<float>(i) * 14, y + 110, 6, 90},
                              1, static_cast<float>(i) / 4);
    }
}

void paint_file_kinds(vorn::render::Canvas& canvas, const Theme& theme, float y)
{
    const Rect clip{0, 0, k_gallery_width, k_gallery_height};
    float x = 10;
    for (int kind = 0; kind <= 25; ++kind) {
        // A badge depends on the letters argument, which is empty in this row. Skipping it leaves
        // no gap, because x moves only for kinds that are drawn.
        if (kind == static_cast<int>(FileKind::Badge))
            continue;
        const FileKindIcon icon = file_kind_icon(
            file_kind_style(static_cast<FileKind>(kind), {}, 0x9AA0AA, 0x5F6570), theme.dark);
        draw_file_kind_icon(canvas, icon, clip, icon.tint, x, y);
        x += 22;
    }
    x = 10;
    for (const std::string_view name :
         {"a.c", "a.cpp", "a.cs", "a.ets", "a.go", "a.js", "a.kt", "a.py", "a.rb", "a.rs",
          "a.swift", "a.tex", "a.ts", "Dockerfile", "README.md", "LICENSE", ".env.local"}) {
        const FileKindIcon icon = file_kind_icon(file_kind_by_name(name), theme.dark);
        draw_file_kind_icon(canvas, icon, clip, icon.tint, x, y + 22);
        x += 22;
    }
    x += 10;
    for (std::uint8_t severity = 0; severity < 4; ++severity) {
        draw_severity_glyph(canvas, severity, clip, severity_colour(theme, severity), x,
                            y + 22 + 7.5F);
        x += 22;
    }
}

void paint_gallery(vorn::render::Canvas& canvas, const Theme& theme)
{
    // A section that grows needs the later origins and the sheet height moved with it. The
    // floating panel ends at 306 + 74 = 380, before 394, and the scrollbar tracks end at 645, 10
    // px above the bottom.
    paint_icons(canvas, theme, 10, 5);
    paint_labels(canvas, theme, 250);
    paint_widgets(canvas, theme, 306);
    paint_file_kinds(canvas, theme, 394);
    paint_scrollbars(canvas, theme, 445);
}

PixelBuffer render_gallery(vorn::render::FontSystem& fonts, float scale)
{
    const std::shared_ptr<const Theme> theme = default_theme(true);
    const auto width = static_cast<std::uint32_t>(std::lround(k_gallery_width * scale));
    const auto height = static_cast<std::uint32_t>(std::lround(k_gallery_height * scale));
    vorn::render::testing::TextCanvas surface(fonts, width, height, scale, 5,
                                              vorn::render::color_pack_argb(theme->card));
    // The canvas holds only a pointer to this, so it has to outlast paint_gallery.
    vorn::render::CanvasScratch scratch;
    surface.canvas.scratch = &scratch;
    paint_gallery(surface.canvas, *theme);
    return std::move(surface.buffer);
}

TEST(KitGallery, MatchesReviewedGolden)
{
    auto fonts = vorn::render::testing::dejavu_font_system();
    if (!fonts)
        GTEST_SKIP() << "DejaVu fonts are not installed";
    for (const float scale : {1.0F, 2.0F}) {
        // The cast drops fractions: a scale of 1.5 would share the image name of scale 1.
        const std::string name = "kit_gallery_s" + std::to_string(static_cast<int>(scale));
        SCOPED_TRACE(name);
        const vorn::render::testing::GoldenResult result = vorn::render::testing::golden_compare(
            render_gallery(*fonts, scale), name, 2, "quorv-app");
        // A missing image or a wrong size ends the whole test, so scale 2 is not tried after scale
        // 1 fails here. Differing pixels only record a failure and let the loop go on.
        ASSERT_TRUE(result.found) << "golden image missing";
        ASSERT_TRUE(result.same_size);
        EXPECT_EQ(result.differing, 0U) << "largest difference " << result.largest_difference;
    }
}

} // namespace
} // namespace quorv::app
