#include "quorv-app/view/view_text.h"

#include "quorv-core/text/unicode_tables.h"
#include "quorv-core/text/utf8.h"

namespace quorv::app {

namespace {

constexpr std::size_t k_preview_chars = 120;

bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

} // namespace

std::u32string fold_query_chars(std::string_view query)
{
    std::u32string out;
    for (std::size_t pos = 0; pos < query.size();) {
        const std::size_t start = pos;
        if (is_white_space(core::utf8_decode(query, pos)))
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
        if (chars == k_preview_chars)
            return out + "\u2026";
        out.append(text.substr(start, pos - start));
        ++chars;
    }
    return out;
}

} // namespace quorv::app
