/*
 * Derives a folded query and a one-line preview by walking UTF-8 text character by character. Both
 * loops rely on utf8_decode moving pos past the character it read, so the bytes from start to pos
 * are that character.
 */
#include "quorv-app/view/view_text.h"

#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/unicode_tables.h"
#include "quorv-core/text/utf8.h"

namespace quorv::app {

namespace {

constexpr std::size_t k_preview_chars = 120;

} // namespace

std::u32string fold_query_chars(std::string_view query)
{
    std::u32string out;
    for (std::size_t pos = 0; pos < query.size();) {
        const std::size_t start = pos;
        if (core::unicode_is_white_space(core::utf8_decode(query, pos)))
            continue;
        // Each character alone: no context rules such as the final sigma.
        const std::string lowered = core::unicode_to_lower(query.substr(start, pos - start));
        for (std::size_t at = 0; at < lowered.size();)
            out.push_back(core::utf8_decode(lowered, at));
    }
    return out;
}

std::string one_line_preview(std::string_view text)
{
    std::string out;
    std::size_t chars = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = core::utf8_decode(text, pos);
        if (c == '\n' || c == '\r')
            return out + "\u2026";
        // Tested before appending, when a further character is known to exist: 120 characters come
        // back unchanged, 121 give the first 120 and the ellipsis.
        if (chars == k_preview_chars)
            return out + "\u2026";
        out.append(text.substr(start, pos - start));
        ++chars;
    }
    return out;
}

} // namespace quorv::app
