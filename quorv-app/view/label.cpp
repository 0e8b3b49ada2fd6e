/*
 * Places, measures, shortens and cleans single lines of UI text. The drawing functions pick a
 * baseline from the font metrics and pass the text to the renderer, while ellipsize_to_width and
 * text_widest_piece only measure. All of them take their font from ui_font, so a width measured
 * here matches what is drawn at the same size. No state is kept between calls.
 */
#include "quorv-app/view/label.h"

#include "quorv-app/view/shapes.h"
#include "quorv-core/text/grapheme.h"
#include "quorv-core/text/utf8.h"
#include "vorn-render/draw/text_draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorv::app {

namespace {

constexpr std::string_view k_ellipsis = "\u2026";

// Besides embeddings, overrides and isolates this takes in the invisible direction marks U+200E,
// U+200F and U+061C.
bool is_bidi_control(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
           c == 0x200F || c == 0x061C;
}

/// Byte offsets of the grapheme boundaries of `text`, first 0 and last its size.
std::vector<std::size_t> grapheme_byte_boundaries(std::string_view text)
{
    std::vector<char32_t> chars;
    std::vector<std::size_t> offsets;
    for (std::size_t pos = 0; pos < text.size();) {
        offsets.push_back(pos);
        chars.push_back(core::utf8_decode(text, pos));
    }
    offsets.push_back(text.size());
    std::vector<std::size_t> out{0};
    for (std::size_t at = 0; at < chars.size();) {
        const std::size_t next = core::grapheme_next_boundary(chars, at);
        // Steps at least one character even if the boundary found is not past `at`; otherwise the
        // loop could run forever.
        at = next > at ? next : at + 1;
        out.push_back(offsets[at]);
    }
    return out;
}

} // namespace

vorn::render::FontSpec ui_font(float size)
{
    vorn::render::FontSpec spec;
    spec.size = size;
    spec.weight = 400;
    return spec;
}

float label_baseline(vorn::render::FontSystem& fonts, const Rect& row, float size)
{
    const vorn::render::FontMetrics metrics =
        vorn::render::font_system_metrics(fonts, ui_font(size));
    // Rounding keeps the baseline on a whole logical pixel. A row at y 10, 22 high, with x-height
    // 7 and cap height 9 gives 21 + 4 = 25.
    return std::round(row.y + row.height / 2 + (metrics.x_height + metrics.cap_height) / 4);
}

std::pair<float, float> label_glyph_span(vorn::render::FontSystem& fonts, const Rect& row,
                                         float size)
{
    const vorn::render::FontMetrics metrics =
        vorn::render::font_system_metrics(fonts, ui_font(size));
    const float baseline = label_baseline(fonts, row, size);
    return {baseline - metrics.ascent, baseline + metrics.descent};
}

float draw_label_centered(vorn::render::Canvas& canvas, float x, const Rect& row,
                          std::string_view text, const Rgba& colour, float size, const Rect& clip)
{
    if (canvas.font_system == nullptr || text.empty())
        return x;
    const float baseline = label_baseline(*canvas.font_system, row, size);
    return vorn::render::canvas_draw_text_range(canvas, ui_font(size), text, 0, text.size(), x,
                                                baseline, colour, logical(clip));
}

float draw_text_centered_cjk(vorn::render::Canvas& canvas, float x, const Rect& row,
                             std::string_view text, const Rgba& colour, float size,
                             const Rect& clip)
{
    if (canvas.font_system == nullptr || text.empty())
        return x;
    bool wide = false;
    for (std::size_t pos = 0; pos < text.size() && !wide;)
        wide = core::utf8_decode(text, pos) > 0x2E7F;
    if (wide)
        return draw_label_centered(canvas, x, row, text, colour, size, clip);
    const vorn::render::FontSpec spec = ui_font(size);
    const vorn::render::FontMetrics metrics =
        vorn::render::font_system_metrics(*canvas.font_system, spec);
    // With the same row and a cap height of 9 this gives 21 + 4.5, rounded to 26, one pixel lower
    // than label_baseline.
    const float baseline = std::round(row.y + row.height / 2 + metrics.cap_height / 2);
    return vorn::render::canvas_draw_text_range(canvas, spec, text, 0, text.size(), x, baseline,
                                                colour, logical(clip));
}

std::string ellipsize_to_width(vorn::render::FontSystem& fonts, std::string_view text,
                               EllipsisPlace place, float size, float width)
{
    const vorn::render::FontSpec spec = ui_font(size);
    // Returning early for empty text also means that at least one grapheme exists below.
    if (text.empty() || vorn::render::text_measure_width(fonts, spec, text) <= width)
        return std::string(text);
    const std::vector<std::size_t> bounds = grapheme_byte_boundaries(text);
    const std::size_t graphemes = bounds.size() - 1;
    const bool middle = place == EllipsisPlace::Middle;
    auto piece_width = [&](std::size_t index) {
        return vorn::render::text_measure_width(
            fonts, spec, text.substr(bounds[index], bounds[index + 1] - bounds[index]));
    };
    // Greedy count over graphemes measured alone: first, last, second, second-to-last in the
    // middle form.
    const std::size_t most = middle ? (graphemes > 0 ? graphemes - 1 : 0) : graphemes;
    // The ellipsis is paid for first. The middle form may keep at most all graphemes but one,
    // since keeping them all would insert an ellipsis where nothing was cut.
    float sum = vorn::render::text_measure_width(fonts, spec, k_ellipsis);
    std::size_t n = 0;
    while (n < most) {
        std::size_t index = n;
        // Alternates between the ends: with five graphemes, n = 0, 1, 2, 3 picks 0, 4, 1, 3.
        if (middle)
            index = n % 2 == 0 ? n / 2 : graphemes - 1 - n / 2;
        const float next = sum + piece_width(index);
        if (next > width)
            break;
        sum = next;
        ++n;
    }
    auto candidate = [&](std::size_t k) {
        const std::size_t head = middle ? (k + 1) / 2 : k;
        const std::size_t tail = middle ? k / 2 : 0;
        std::string out(text.substr(0, bounds[head]));
        out += k_ellipsis;
        out += text.substr(bounds[graphemes - tail]);
        return out;
    };
    auto fits = [&](std::size_t k) {
        return vorn::render::text_measure_width(fonts, spec, candidate(k)) <= width;
    };
    // Shaping joins pieces differently from measuring them alone: correct both ways.
    while (n > 0 && !fits(n))
        --n;
    // Runs on only if the loop above lowered nothing, because otherwise n + 1 has just failed. A
    // count of 0 is accepted without a check, so the bare ellipsis is returned even when it is
    // wider than `width`.
    while (n < most && fits(n + 1))
        ++n;
    return candidate(n);
}

float text_widest_piece(vorn::render::FontSystem& fonts, std::string_view text, char separator,
                        float size)
{
    float widest = 0;
    if (text.empty())
        return widest;
    const vorn::render::FontSpec spec = ui_font(size);
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        const std::string_view piece = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        widest = std::max(widest, vorn::render::text_measure_width(fonts, spec, piece));
        if (end == std::string_view::npos)
            return widest;
        // May equal the text's size after a trailing separator; substr allows that and yields an
        // empty last piece.
        start = end + 1;
    }
}

std::string display_safe_text(std::string_view text, std::size_t cap)
{
    std::string out;
    out.reserve(std::min(text.size(), cap) + 3);
    for (std::size_t pos = 0; pos < text.size();) {
        const core::Utf8Step step = core::utf8_step(text, pos);
        // Tested before the character is consumed, so a multi-byte character is kept whole or
        // dropped whole. The cap limits input bytes: the ellipsis and the three-byte replacements
        // can make the output longer.
        if (pos + step.length > cap) {
            out += k_ellipsis;
            break;
        }
        pos += step.length;
        char32_t c = step.valid ? step.value : core::utf8_replacement_char;
        // The control pictures lie in the same order as the C0 controls, so adding 0x2400 finds
        // the right one: tab, 0x09, becomes U+2409. DEL lies outside that run and needs its own
        // case.
        if (c < 0x20)
            c = 0x2400 + c;
        else if (c == 0x7F)
            c = 0x2421;
        else if ((c >= 0x80 && c < 0xA0) || is_bidi_control(c))
            c = core::utf8_replacement_char;
        core::utf8_push(out, c);
    }
    return out;
}

} // namespace quorv::app
