/*
 * Turns theme colours and font sizes into the values the painters draw with. A style index is
 * looked up in a slot table that leads into the theme's syntax colours. Measuring asks the font
 * system for the metrics of both fonts and combines them with a nominal row height. Nothing is
 * kept between calls.
 */
#include "quorv-editor/view/view_style.h"

#include "vorn-render/text/font_system.h"

#include <algorithm>
#include <cmath>

namespace quorv::editor {

namespace {

// Style index to syntax slot (text, keyword, type, string, number, comment, function,
// decorator, property, interpolation); 20 and 21 are error and warning, 22 dim text.
constexpr std::array<std::uint8_t, 20> k_style_slots{0, 1, 2, 2, 3, 4, 4, 5, 6, 7,
                                                     8, 8, 9, 1, 8, 7, 2, 1, 6, 3};

} // namespace

Colour style_colour(const EditorColours& colours, std::uint8_t style)
{
    // Styles 0 to 19 go through the table: style 7 gives slot 5, the comment colour. Slots must
    // stay below 10, as neither lookup checks its index.
    if (style < k_style_slots.size())
        return colours.syntax[k_style_slots[style]];
    switch (style) {
    case 20:
        return colours.error;
    case 21:
        return colours.warning;
    case style_dim:
        return colours.text_dim;
    default:
        return colours.text;
    }
}

Colour marker_colour(const EditorColours& colours)
{
    return colours.dark ? Colour{1, 1, 1, 0.2F} : Colour{0, 0, 0, 0.24F};
}

Colour active_guide_colour(const EditorColours& colours)
{
    return marker_colour(colours);
}

float editor_nominal_line_height(float editor_size)
{
    // Size 13 gives 20 and size 14 gives 22 (21.54 rounded); size 4 would give 6 and is raised to
    // 8.
    return std::max(std::round(editor_size * 20 / 13), 8.0F);
}

EditorMetrics editor_metrics_measure(vorn::render::FontSystem& fonts, float editor_size,
                                     float ui_size)
{
    EditorMetrics metrics;
    metrics.font_size = editor_size;
    metrics.ui_font_size = ui_size;
    // Rounded to quarter pixels: 13 gives 11, 14 gives 11.75.
    metrics.small_ui_font_size = std::round(ui_size * 11 / 13 * 4) / 4;
    // `editor_font` takes its size from `metrics`, so `font_size` has to be set before this call.
    const vorn::render::FontMetrics editor =
        vorn::render::font_system_metrics(fonts, editor_font(metrics, false));
    metrics.ascent = editor.ascent;
    // Accepts a descent of either sign and stores it positive.
    metrics.descent = std::fabs(editor.descent);
    // Without a measured digit, 0.6 of the font size stands in, so the column width doesn't become
    // zero.
    metrics.char_width = editor.zero_advance > 0 ? editor.zero_advance : editor_size * 0.6F;
    metrics.line_height = std::max(editor_nominal_line_height(editor_size),
                                   std::ceil(metrics.ascent + metrics.descent));
    const vorn::render::FontMetrics ui = vorn::render::font_system_metrics(fonts, ui_font(ui_size));
    metrics.ui_ascent = ui.ascent;
    metrics.ui_descent = std::fabs(ui.descent);
    return metrics;
}

float row_baseline(float top, float height, float ascent, float descent)
{
    // Centres the font's height in the row: top 0, height 20, ascent 12 and descent 3 give 14.5,
    // rounded to 15.
    return std::round(top + ascent + (height - (ascent + descent)) * 0.5F);
}

vorn::render::FontSpec editor_font(const EditorMetrics& metrics, bool italic)
{
    vorn::render::FontSpec spec;
    spec.size = metrics.font_size;
    spec.family.kind = vorn::render::FamilyKind::Editor;
    spec.weight = 400;
    spec.italic = italic ? 1 : 0;
    return spec;
}

vorn::render::FontSpec ui_font(float size)
{
    vorn::render::FontSpec spec;
    spec.size = size;
    spec.family.kind = vorn::render::FamilyKind::Ui;
    return spec;
}

} // namespace quorv::editor
