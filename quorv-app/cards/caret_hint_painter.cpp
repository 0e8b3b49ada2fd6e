/*
 * Draws a small message card beside a character in the current editor pane. The paint call needs a
 * current hint, a pane record for the same document and an anchor rectangle in that record;
 * lacking one, it draws nothing. It then wraps the text, derives the opening animation from the
 * time since the hint was shown, and lets plain_card_place turn sizes into a position without
 * touching window state. Panel, point and text rows are drawn in that order under a temporary
 * opacity.
 */
#include "quorv-app/cards/caret_hint_painter.h"

#include "quorv-app/view/frame_timing.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/editor_commands/caret_hint.h"
#include "quorv-app/cards/card_text.h"
#include "quorv-app/view/label.h"
#include "quorv-app/view/shapes.h"
#include "quorv-app/view/widgets.h"
#include "vorn-render/draw/stroke.h"
#include "vorn-render/draw/text_draw.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quorv::app {

namespace {

constexpr float k_row = 20;
constexpr float k_max_width = 700;

const EditorPaneRecord* active_pane_record(const WindowState& window)
{
    for (const EditorPaneRecord& record : window.frame.editor_panes) {
        if (record.pane == window.docs.current_pane)
            return &record;
    }
    return nullptr;
}

/// The card's small point toward the anchor: 6 px high, about 12.4 px wide at its base.
void paint_card_point(vorn::render::Canvas& canvas, const PlainCardPlace& place, const Rgba& colour)
{
    const Rect& r = place.rect;
    // The base sits half a pixel inside the card's edge, so the point overlaps the card and no gap
    // shows between them.
    const float base = place.above ? r.bottom() - 0.5F : r.y + 0.5F;
    const float tip = place.above ? r.bottom() + 6 : r.y - 6;
    const std::array<std::array<float, 2>, 3> points{
        {{place.pointer_x - 6.2F, base}, {place.pointer_x + 6.2F, base}, {place.pointer_x, tip}}};
    vorn::render::canvas_fill_polygon(canvas, points, colour,
                                      logical(Rect{r.x, r.y - 7, r.width, r.height + 14}));
}

} // namespace

PlainCardPlace plain_card_place(const Rect& editor, float anchor_x, float anchor_y,
                                float line_height, float width, std::size_t lines, float slide)
{
    PlainCardPlace out;
    // One row takes 34 px (20 plus 7 above and below) and three take 74. The max comes before the
    // subtraction because 0 - 1 would wrap around in size_t.
    const float height = static_cast<float>(std::max<std::size_t>(lines, 1) - 1) * k_row + 34;
    const float x = std::round(
        std::max(editor.x + 8, std::min(anchor_x - 20, editor.x + editor.width - 20 - width)));
    // Decided before the slide is added, so the opening movement cannot switch sides.
    out.above = anchor_y - 8 - height >= editor.y + 4;
    float y = out.above ? anchor_y - 8 - height : anchor_y + line_height + 8;
    y += out.above ? 3 * slide : -3 * slide;
    out.rect = {x, std::round(y), width, height};
    // The point stays 16 px from both card edges. The inner max keeps the upper bound from falling
    // below the lower one on cards narrower than 32 px, which std::clamp does not allow.
    out.pointer_x = std::round(std::clamp(anchor_x + 6, x + 16, std::max(x + width - 16, x + 16)));
    return out;
}

void paint_caret_hint_card(WindowState& window, vorn::render::Canvas& canvas)
{
    const core::MonoTime now = window.clock->now();
    const CaretHint* hint = caret_hint_current(window, now);
    const EditorPaneRecord* record = active_pane_record(window);
    if (hint == nullptr || record == nullptr || canvas.font_system == nullptr ||
        record->doc_id != hint->document_id)
        return;
    const std::optional<editor::LogicalRect>& anchor = record->output.text.hint_anchor_rect;
    const Rect& editor = record->area;
    if (!anchor || anchor->y < editor.y || anchor->y + anchor->h > editor.bottom())
        return;

    const float size = window.frame.ui_font_size;
    const float max_width = std::min(std::max(editor.width - 28, 29.0F), k_max_width);
    vorn::render::FontSystem& fonts = *canvas.font_system;
    const MeasureText measure = [&](std::string_view text) {
        return vorn::render::text_measure_width(fonts, ui_font(size), text);
    };
    // The card takes at most half of a tall enough editor: at 600 px, (300 - 14) / 20 gives 14
    // rows and a 294 px card. The minimum of one row also keeps a negative value out of the
    // unsigned cast.
    const auto max_lines =
        static_cast<std::size_t>(std::max(std::floor((editor.height * 0.5F - 14) / k_row), 1.0F));
    const CardTextLines lines =
        wrap_card_text(hint->text, std::max(max_width - 28, 1.0F), max_lines, measure);
    float widest = 0;
    for (const std::string& line : lines.lines)
        widest = std::max(widest, measure(line));

    // Opening: the card fades in and comes 3 px toward its anchor.
    const double t = std::min(duration_ms(mono_since(now, hint->shown)) /
                                  static_cast<double>(k_caret_hint_open_millis),
                              1.0);
    // u runs from 1 down to 0; halfway through, opacity is 0.75 and slide 0.125.
    const auto u = static_cast<float>(1 - t);
    const float opacity = 1 - u * u;
    const float slide = u * u * u;
    if (t < 1)
        window.redraw = true;

    const PlainCardPlace place =
        plain_card_place(editor, anchor->x, anchor->y, anchor->h, std::min(widest + 28, max_width),
                         lines.lines.size(), slide);
    const Theme& theme = *window.theme;
    const float saved = canvas.opacity;
    canvas.opacity = saved * std::clamp(opacity, 0.0F, 1.0F);
    paint_floating_panel(canvas, theme, place.rect, 8);
    fill_rounded(canvas, place.rect, theme.popup, 8);
    paint_card_point(canvas, place, theme.popup);
    for (std::size_t i = 0; i < lines.lines.size(); ++i) {
        const Rect row{place.rect.x + 14, place.rect.y + 7 + k_row * static_cast<float>(i),
                       place.rect.width - 28, k_row};
        draw_label_centered(canvas, row.x, row, lines.lines[i], theme.text, size, place.rect);
    }
    canvas.opacity = saved;
}

} // namespace quorv::app
