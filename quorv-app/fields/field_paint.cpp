/*
 * Lays out and paints single-line text fields, including masked text, selection, caret and input
 * method composition. Painting first refreshes the cached grapheme positions, then settles the
 * horizontal scroll from the caret's place, and only then draws, since every x depends on that
 * scroll. Results are written back to the field's layout cache, where the next paint compares
 * against them. The window variant fills the style from window state and stores the caret's
 * rectangle for the input method.
 */
#include "quorv-app/fields/field_paint.h"

#include "quorv-app/app/window_state.h"
#include "quorv-app/text_field/field_text.h"
#include "quorv-app/view/label.h"
#include "quorv-app/view/shapes.h"
#include "quorv-core/text/utf8.h"
#include "vorn-render/draw/text_draw.h"

#include <algorithm>
#include <cmath>

namespace quorv::app {

namespace {

/// A masked grapheme's width.
constexpr float k_dot_pitch = 10;
constexpr float k_caret_height = 16;

/// Rebuilds the grapheme positions when the text or the size changed.
void refresh_positions(vorn::render::FontSystem* fonts, TextField& field, float size)
{
    // Measuring is repeated only when needed. Each position pairs a byte offset with the x of that
    // grapheme boundary.
    FieldLayoutCache& cache = field.layout;
    if (cache.text && *cache.text == field.text && cache.font_size == size &&
        !cache.positions.empty())
        return;
    cache.positions.clear();
    // The start is present even for an empty text, so reading the last position is valid after any
    // refresh.
    cache.positions.emplace_back(0, 0.0F);
    const std::string_view text = field.text;
    const std::vector<std::uint64_t> bounds = grapheme_bounds(text);
    std::vector<float> advances;
    if (!field.masked && fonts != nullptr && !text.empty())
        advances = vorn::render::text_char_advances(*fonts, ui_font(size), text, 0, text.size());
    float x = 0;
    std::size_t at = 0;
    std::size_t char_index = 0;
    for (std::size_t i = 1; i < bounds.size(); ++i) {
        if (field.masked) {
            x += k_dot_pitch;
        } else {
            // Advances come per character but positions are kept per grapheme, so the widths of
            // all characters up to the boundary are added. An "e" of width 8 with a two-byte
            // combining accent of width 0 gives one position, offset 3 at x 8.
            while (at < bounds[i]) {
                core::utf8_decode(text, at);
                if (char_index < advances.size())
                    x += advances[char_index];
                ++char_index;
            }
        }
        cache.positions.emplace_back(bounds[i], x);
    }
    cache.text = field.text;
    cache.font_size = size;
}

float x_at_offset(const FieldLayoutCache& cache, std::uint64_t offset)
{
    // Finds the first boundary at or after the offset: one inside a grapheme lands on its end, and
    // one past the text on the total width.
    const auto it = std::lower_bound(
        cache.positions.begin(), cache.positions.end(), offset,
        [](const std::pair<std::uint64_t, float>& p, std::uint64_t o) { return p.first < o; });
    return it == cache.positions.end() ? cache.positions.back().second : it->second;
}

float text_width(vorn::render::FontSystem* fonts, std::string_view text, float size, bool masked)
{
    if (text.empty())
        return 0;
    // Boundaries include the start, so three graphemes give four of them and a width of 30.
    if (masked)
        return k_dot_pitch * static_cast<float>(grapheme_bounds(text).size() - 1);
    return fonts == nullptr ? 0 : vorn::render::text_measure_width(*fonts, ui_font(size), text);
}

/// One dot per grapheme, starting at x.
void paint_dots(vorn::render::Canvas& canvas, std::string_view text, float x, const Rect& rect,
                const Rgba& colour)
{
    const std::size_t count = text.empty() ? 0 : grapheme_bounds(text).size() - 1;
    // Dots are 6 wide in a pitch of 10, so the offset of 2 below leaves equal space on both sides.
    const float y = rect.y + (rect.height - 6) / 2;
    for (std::size_t i = 0; i < count; ++i)
        fill_rounded(canvas, {x + 2 + k_dot_pitch * static_cast<float>(i), y, 6, 6}, colour, 3,
                     rect);
}

void paint_part(vorn::render::Canvas& canvas, std::string_view text, float x, const Rect& rect,
                const Rgba& colour, float size, bool masked)
{
    if (text.empty())
        return;
    if (masked)
        paint_dots(canvas, text, x, rect, colour);
    else
        draw_label_centered(canvas, x, rect, text, colour, size, rect);
}

/// The byte offset of a character count into a text.
std::size_t byte_of_char(std::string_view text, std::uint64_t chars)
{
    // Decoding moves the offset on by one character, so a count beyond the text ends at its size.
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < chars && at < text.size(); ++i)
        core::utf8_decode(text, at);
    return at;
}

void paint_caret(vorn::render::Canvas& canvas, const Theme& theme, const Rect& rect, float x)
{
    // Three units wider than the field on each side, so that a caret at either edge is not cut
    // off.
    const Rect clip{rect.x - 3, rect.y, rect.width + 6, rect.height};
    // Centres the 1.5 wide bar on x, so x 100 spans 99.25 to 100.75, and holds it inside the right
    // edge of the clip.
    const float left = std::min(x - 0.75F, clip.right() - 1.5F);
    fill_rounded(canvas, {left, rect.y + (rect.height - k_caret_height) / 2, 1.5F, k_caret_height},
                 theme.text_bright, 0, clip);
}

} // namespace

Rgba inactive_selection_colour(const Theme& theme)
{
    return theme.dark ? colour_mix(theme.card, Rgba{1, 1, 1, 1}, 0.12F)
                      : colour_mix(theme.card, Rgba{0, 0, 0, 1}, 0.07F);
}

std::optional<Rect> paint_text_field(vorn::render::Canvas& canvas, const FieldPaintStyle& style,
                                     const Rect& rect, TextField& field,
                                     std::string_view placeholder, bool focused)
{
    const Theme& theme = *style.theme;
    const float size = style.font_size;
    vorn::render::FontSystem* fonts = canvas.font_system;
    // A composition belongs to the focused field only; others must not paint it or make room for
    // it.
    const std::string_view preedit = focused ? style.preedit : std::string_view();
    refresh_positions(fonts, field, size);
    FieldLayoutCache& cache = field.layout;

    const float caret_x = x_at_offset(cache, field.caret);
    const float total = cache.positions.back().second;
    const float u = text_width(fonts, preedit, size, field.masked);
    const float visible = rect.width - 4;
    float scroll = cache.scroll;
    // A scroll marked to be kept lasts until the caret moves, the text's length changes or a
    // composition starts; after that the caret is followed again.
    const bool keep = cache.keep_scroll && cache.caret == field.caret &&
                      cache.text_length == field.text.size() && preedit.empty();
    if (!keep) {
        // Scrolls just far enough: in a field 200 wide, 196 are visible, so a caret at 250 with no
        // composition gives a scroll of 54.
        if (caret_x + u - scroll > visible)
            scroll = caret_x + u - visible;
        if (caret_x < scroll)
            scroll = caret_x;
        cache.keep_scroll = false;
    }
    // Pulls the content back after text was deleted, so no gap stays at the right, and gives 0
    // when everything fits.
    scroll = std::clamp(scroll, 0.0F, std::max(0.0F, total + u - visible));
    const float origin = rect.x - scroll;
    cache.caret = field.caret;
    cache.text_length = field.text.size();
    cache.rect = rect;
    cache.width = total;
    cache.scroll = scroll;

    const float caret_top = rect.y + (rect.height - k_caret_height) / 2;
    if (field.text.empty() && preedit.empty()) {
        if (!placeholder.empty())
            draw_label_centered(canvas, rect.x, rect, placeholder, theme.text_dim, size, rect);
        if (focused && style.caret_visible)
            paint_caret(canvas, theme, rect, rect.x);
        if (!focused)
            return std::nullopt;
        // Returned even while the caret is blinked off, so the input method's place does not come
        // and go.
        return Rect{rect.x, caret_top, 2, k_caret_height};
    }

    // Painted before the text, which therefore lies on top of it.
    if (field.anchor != field.caret) {
        const auto [start, end] = field_selection(field);
        const float x1 = origin + x_at_offset(cache, start);
        const float x2 = origin + x_at_offset(cache, end);
        fill_rounded(canvas, {x1, rect.y + (rect.height - 20) / 2, x2 - x1, 20},
                     focused ? theme.selection : inactive_selection_colour(theme), 3, rect);
    }

    const Rgba colour = focused || style.keep_text_colour ? theme.text : theme.text_muted;
    const std::string_view text = field.text;
    float caret_at = origin + caret_x;
    if (preedit.empty()) {
        paint_part(canvas, text, origin, rect, colour, size, field.masked);
    } else {
        // The composition is not part of the field's text, so the text is split at the caret and
        // its second half shifted right by the composition's width.
        const std::size_t split = std::min<std::size_t>(field.caret, text.size());
        paint_part(canvas, text.substr(0, split), origin, rect, colour, size, field.masked);
        paint_part(canvas, preedit, caret_at, rect, colour, size, field.masked);
        paint_part(canvas, text.substr(split), caret_at + u, rect, colour, size, field.masked);
        fill_rounded(canvas, {caret_at, rect.y + rect.height / 2 + 8, u, 1}, theme.accent, 0, rect);
        if (style.preedit_cursor) {
            // The composition's cursor counts characters, while the substring needs bytes.
            const std::size_t bytes = byte_of_char(preedit, style.preedit_cursor->first);
            caret_at += text_width(fonts, preedit.substr(0, bytes), size, field.masked);
        }
    }
    // With a selection no caret is painted, though its rectangle is still returned.
    if (focused && style.caret_visible && field.anchor == field.caret)
        paint_caret(canvas, theme, rect, caret_at);
    if (!focused)
        return std::nullopt;
    return Rect{caret_at, caret_top, 2, k_caret_height};
}

std::optional<Rect> paint_window_text_field(WindowState& window, vorn::render::Canvas& canvas,
                                            const Rect& rect, TextField& field,
                                            std::string_view placeholder, bool focused)
{
    FieldPaintStyle style;
    style.theme = window.theme.get();
    style.font_size = window.frame.ui_font_size;
    style.preedit = window.input.preedit_field;
    style.preedit_cursor = window.input.preedit_cursor;
    style.caret_visible = window.input.caret_on;
    std::optional<Rect> caret = paint_text_field(canvas, style, rect, field, placeholder, focused);
    // Only the focused field writes here, so other fields painted in the same frame leave the area
    // alone.
    if (focused && caret)
        window.frame.ime_area = caret;
    return caret;
}

} // namespace quorv::app
