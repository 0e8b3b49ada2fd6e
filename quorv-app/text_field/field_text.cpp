/*
 * Prepares text for an input field: one function finds where graphemes begin and end, the other
 * normalizes incoming text before it is inserted.
 */
#include "quorv-app/text_field/field_text.h"

#include "quorv-core/text/grapheme.h"
#include "quorv-core/text/utf8.h"

namespace quorv::app {

std::vector<std::uint64_t> grapheme_bounds(std::string_view text)
{
    std::vector<std::uint64_t> bounds{0};
    core::GraphemeScan scan;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        const char32_t c = core::utf8_decode(text, at);
        // The scan must see the first character too, so push comes before the start test, which
        // keeps 0 from being listed twice. For "e", U+0301, "x" the result is 0, 3, 4.
        if (scan.push(c) && start > 0)
            bounds.push_back(start);
    }
    if (!text.empty())
        bounds.push_back(text.size());
    return bounds;
}

std::string field_filter_text(std::string_view text, bool multi_line, FieldCharFilter filter)
{
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t c = core::utf8_decode(text, at);
        if (c == '\r' || c == '\n') {
            // A CR LF pair is one break.
            if (c == '\r' && at < text.size() && text[at] == '\n')
                ++at;
            c = multi_line ? U'\n' : U' ';
        } else if (c == '\t') {
            c = U' ';
        } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
            continue;
        }
        // The filter judges the folded character, so a filter that refuses spaces also drops
        // one-line breaks and tabs.
        if (filter != nullptr && !filter(c))
            continue;
        core::utf8_push(out, c);
    }
    return out;
}

} // namespace quorv::app
