#include "quorv-app/view/label.h"

#include "quorv-app/view/icons.h"
#include "quorv-core/text/grapheme.h"
#include "quorv-core/text/utf8.h"
#include "vorn-render/draw/text_draw.h"

#include <vector>

namespace quorv::app {

namespace {

constexpr std::string_view k_ellipsis = "\u2026";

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

float draw_label_centered(vorn::render::Canvas& canvas, float x, const Rect& row,
                          std::string_view text, const Rgba& colour, float size, const Rect& clip)
{
    if (canvas.font_system == nullptr || text.empty())
        return x;
    const vorn::render::FontSpec spec = ui_font(size);
    const vorn::render::FontMetrics metrics =
        vorn::render::font_system_metrics(*canvas.font_system, spec);
    const float line = metrics.ascent + metrics.descent;
    const float baseline = row.y + (row.height - line) / 2 + metrics.ascent;
    return vorn::render::canvas_draw_text_range(canvas, spec, text, 0, text.size(), x, baseline,
                                                colour, logical(clip));
}

std::string ellipsize_to_width(vorn::render::FontSystem& fonts, std::string_view text,
                               EllipsisPlace place, float size, float width)
{
    const vorn::render::FontSpec spec = ui_font(size);
    if (vorn::render::text_measure_width(fonts, spec, text) <= width)
        return std::string(text);
    const std::vector<std::size_t> bounds = grapheme_byte_boundaries(text);
    const std::size_t graphemes = bounds.size() - 1;
    // The text with the first `k` graphemes kept (alternating start and end in the middle
    // form); its width grows with k, so the longest that fits is found by bisection.
    auto candidate = [&](std::size_t k) {
        std::size_t head = k;
        std::size_t tail = 0;
        if (place == EllipsisPlace::Middle) {
            head = (k + 1) / 2;
            tail = k / 2;
        }
        std::string out(text.substr(0, bounds[head]));
        out += k_ellipsis;
        out += text.substr(bounds[graphemes - tail]);
        return out;
    };
    std::size_t low = 0;
    std::size_t high = graphemes > 0 ? graphemes - 1 : 0;
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (vorn::render::text_measure_width(fonts, spec, candidate(mid)) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    return candidate(low);
}

std::string display_safe_text(std::string_view text, std::size_t cap)
{
    std::string out;
    out.reserve(std::min(text.size(), cap) + 3);
    for (std::size_t pos = 0; pos < text.size();) {
        const core::Utf8Step step = core::utf8_step(text, pos);
        if (pos + step.length > cap) {
            out += k_ellipsis;
            break;
        }
        pos += step.length;
        char32_t c = step.valid ? step.value : core::utf8_replacement_char;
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
