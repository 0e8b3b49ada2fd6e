/*
 * Paints the small form elements that panes share: input frames, buttons, search option toggles
 * and the search field. Fills, hover shades and selection tints come from the theme through the
 * colour helpers at the top, so a change to one helper reaches each element that uses it. Text is
 * centred by measuring it with the canvas's font system first, which is why labels are left out
 * when the canvas has none, while the shapes are still drawn.
 */
#include "quorv-app/panes/input_frames.h"

#include "quorv-app/view/icons.h"
#include "quorv-app/view/label.h"
#include "vorn-render/draw/stroke.h"
#include "vorn-render/draw/text_draw.h"

#include <algorithm>
#include <cmath>

namespace quorv::app {

namespace {

/// The text `glyph` with its left edge at cx minus half its width, centred vertically in `box`.
void draw_centred_text(vorn::render::Canvas& canvas, std::string_view glyph, const Rect& box,
                       float cx, const Rgba& colour, float size, const Rect& clip)
{
    // Without a font system the width cannot be measured, so nothing is drawn.
    if (canvas.font_system == nullptr)
        return;
    const float width = vorn::render::text_measure_width(*canvas.font_system, ui_font(size), glyph);
    draw_label_centered(canvas, cx - width / 2, box, glyph, colour, size, clip);
}

} // namespace

Rgba hover_overlay(const Theme& theme)
{
    return theme.contrast_2;
}

Rgba selected_tint(const Theme& theme)
{
    return theme.card_accent_strong;
}

Rgba card_hover(const Theme& theme)
{
    return theme.card_raise_3;
}

Rgba divider_shade(const Theme& theme)
{
    return theme.card_raise_2;
}

Rgba drop_highlight(const Theme& theme)
{
    return theme.accent_soft;
}

void paint_input_frame(const Theme& theme, vorn::render::Canvas& canvas, const Rect& rect,
                       const Rgba& background, bool focused, bool invalid)
{
    if (!focused && !invalid) {
        const Rgba overlay = hover_overlay(theme);
        // Mixes one channel of the overlay into the background by the overlay's alpha, giving an
        // opaque fill. A background of 0.9 under a black overlay with alpha 0.045 becomes 0.8595.
        auto over = [&](float bg, float ov) {
            return bg + (ov - bg) * overlay.a;
        };
        const Rgba colour{over(background.r, overlay.r), over(background.g, overlay.g),
                          over(background.b, overlay.b), 1.0F};
        fill_rounded(canvas, rect, colour, 6);
        return;
    }
    // The snapping below divides by the scale, so zero or less counts as 1.
    const float s = canvas.scale > 0 ? canvas.scale : 1;
    auto snap = [s](float v) {
        return std::round(v * s) / s;
    };
    // Each edge is snapped on its own, not the width, so both sides land on whole device pixels.
    // At scale 2 an edge at 10.3 becomes round(20.6) / 2 = 10.5.
    const float left = snap(rect.x);
    const float top = snap(rect.y);
    const float right = snap(rect.right());
    const float bottom = snap(rect.bottom());
    // The ring's width is a whole number of device pixels: 1 at scale 1, 2 at scale 1.5 or 2. The
    // lower bound keeps one pixel where a scale under 0.5 would round to none.
    const float p = std::max(std::round(s), 1.0F) / s;
    const Rect ring{left - p, top - p, std::max(right - left + 2 * p, 0.0F),
                    std::max(bottom - top + 2 * p, 0.0F)};
    // The ring is a full rounded rectangle with the card painted over its middle, so the order
    // matters. Its radius grows by the ring's width to keep the outer corners parallel to the
    // inner ones.
    fill_rounded(canvas, ring, invalid ? theme.error : theme.accent, 6 + p);
    fill_rounded(canvas, {left, top, right - left, bottom - top}, theme.card, 6);
}

void paint_button(const Theme& theme, vorn::render::Canvas& canvas, const Rect& rect,
                  std::string_view label, ButtonStyle style, bool enabled, bool hovered,
                  float text_size)
{
    // A disabled button keeps these two colours whatever its style, and does not react to
    // hovering.
    Rgba background = hover_overlay(theme);
    Rgba text = theme.text_dim;
    if (enabled) {
        switch (style) {
        case ButtonStyle::Primary:
            background = hovered ? with_alpha(theme.accent_fill, 0.85F) : theme.accent_fill;
            text = theme.white;
            break;
        case ButtonStyle::Secondary:
            background = hovered ? card_hover(theme) : hover_overlay(theme);
            text = theme.text;
            break;
        case ButtonStyle::Danger:
            background = hovered ? card_hover(theme) : hover_overlay(theme);
            text = theme.error;
            break;
        }
    }
    fill_rounded(canvas, rect, background, 6);
    if (canvas.font_system == nullptr)
        return;
    const float width =
        vorn::render::text_measure_width(*canvas.font_system, ui_font(text_size), label);
    // A label wider than the button starts left of it and loses both ends to the clip: 60 wide in
    // a 40 wide button at x 0, it starts at -10.
    const float x = std::round(rect.x + rect.width / 2 - width / 2);
    draw_label_centered(canvas, x, rect, label, text, text_size, rect);
}

void paint_toggle_highlight(vorn::render::Canvas& canvas, const Theme& theme, const Rect& rect,
                            const Rect& clip, bool hovered, bool on)
{
    if (on)
        fill_rounded(canvas, rect, selected_tint(theme), 6, clip);
    if (hovered)
        fill_rounded(canvas, rect, hover_overlay(theme), 6, clip);
}

void paint_search_option_toggles(const Theme& theme, vorn::render::Canvas& canvas,
                                 const std::array<SearchOptionToggle, 3>& toggles, const Rect& clip,
                                 float small_text_size)
{
    for (std::size_t i = 0; i < toggles.size(); ++i) {
        const SearchOptionToggle& toggle = toggles[i];
        if (toggle.state == SearchOptionToggle::State::Absent)
            return;
        const bool on = toggle.state == SearchOptionToggle::State::On;
        paint_toggle_highlight(canvas, theme, toggle.rect, clip, toggle.hovered, on);
        const Rgba colour = on ? theme.accent : theme.text_muted;
        const Rect& r = toggle.rect;
        const float cx = r.x + r.width / 2;
        const float cy = r.y + r.height / 2;
        // The position in the array alone picks the mark, so callers must keep the order.
        if (i == 0) {
            draw_centred_text(canvas, "Aa", r, cx, colour, small_text_size, clip);
        } else if (i == 1) {
            // The letters move up by 2 to make room for the bracket, which is 13 wide and runs
            // from 3.5 to 6 below the centre.
            draw_centred_text(canvas, "ab", {r.x, r.y - 2, r.width, r.height}, cx, colour,
                              small_text_size, clip);
            using vorn::render::PathSegment;
            const std::array<PathSegment, 3> bracket{{
                {PathSegment::Kind::Line, cx - 6.5F, cy + 3.5F, cx - 6.5F, cy + 6, 0},
                {PathSegment::Kind::Line, cx - 6.5F, cy + 6, cx + 6.5F, cy + 6, 0},
                {PathSegment::Kind::Line, cx + 6.5F, cy + 6, cx + 6.5F, cy + 3.5F, 0},
            }};
            vorn::render::canvas_stroke_path(canvas, bracket, colour, logical(clip), 1.25F);
        } else {
            draw_icon(canvas, icon::regex, colour, clip, cx, cy, 14, 0, 1.25F);
        }
    }
}

std::optional<Rect> centered_action_button_rect(vorn::render::FontSystem& fonts, const Rect& area,
                                                std::string_view label, float text_size, float top)
{
    const float tw = vorn::render::text_measure_width(fonts, ui_font(text_size), label);
    const float w = std::isnan(area.width) ? tw + 24 : std::min(tw + 24, area.width);
    const Rect button{std::round(area.x + (area.width - w) / 2), top + 14, w, 28};
    // Touching the area's bottom still fits: with top 58 the button ends at 58 + 14 + 28 = 100. An
    // area without width gives no button.
    if (w > 0 && button.bottom() <= area.bottom())
        return button;
    return std::nullopt;
}

void paint_search_field(const Theme& theme, FrameState& frame, vorn::render::Canvas& canvas,
                        const Rect& rect, const Rgba& fill, bool focused,
                        const FieldTextPainter& paint_text)
{
    paint_input_frame(theme, canvas, rect, fill, focused, false);
    draw_icon(canvas, icon::magnifier, theme.text_dim, rect, rect.x + 13.5F,
              rect.y + rect.height / 2 - 0.5F, 13.354837F, 0, 1.5F);
    const Rect text{rect.x + 26, rect.y, std::max(rect.width - 32, 0.0F), rect.height};
    std::optional<Rect> caret;
    // Calling an empty std::function would throw, so a field without a painter shows only its
    // frame and magnifier.
    if (paint_text)
        caret = paint_text(canvas, text);
    // If the painter returns no caret, the input-method area keeps its earlier value.
    if (focused && caret)
        frame.ime_area = caret;
}

} // namespace quorv::app
