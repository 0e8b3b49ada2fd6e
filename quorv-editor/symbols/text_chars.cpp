/*
 * Classifies chars, converts between UTF-8 and UTF-32, trims blanks and escapes text for regular
 * expressions. The UTF-8 trims decode one char at a time from the end they work on, so a blank of
 * several bytes is removed whole. Trimmed results are views into the caller's text and must not
 * outlive it.
 */
#include "quorv-editor/symbols/text_chars.h"

#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/utf8.h"

namespace quorv::editor {

bool is_ident_char(char32_t c)
{
    return c == '_' || core::unicode_is_alphanumeric(c);
}

bool is_blank_char(char32_t c)
{
    return c == ' ' || (c >= 9 && c <= 13) || core::unicode_is_white_space(c);
}

std::u32string decode_chars(std::string_view text)
{
    std::u32string out;
    // A char takes at least one byte, so the byte count is always enough room.
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();)
        out.push_back(core::utf8_next(text, at));
    return out;
}

std::string encode_chars(std::u32string_view chars)
{
    std::string out;
    for (const char32_t c : chars)
        core::utf8_push(out, c);
    return out;
}

std::string_view trim_blank_start(std::string_view text)
{
    while (!text.empty()) {
        std::size_t next = 0;
        if (!is_blank_char(core::utf8_next(text, next)))
            break;
        text.remove_prefix(next);
    }
    return text;
}

std::string_view trim_blank_end(std::string_view text)
{
    while (!text.empty()) {
        std::size_t start = text.size();
        // The call moves start back to the first byte of the last char, which is where the text is
        // cut if that char is blank.
        if (!is_blank_char(core::utf8_decode_before(text, start)))
            break;
        text = text.substr(0, start);
    }
    return text;
}

std::string_view trim_blank(std::string_view text)
{
    return trim_blank_end(trim_blank_start(text));
}

std::u32string_view trim_blank(std::u32string_view text)
{
    while (!text.empty() && is_blank_char(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank_char(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string regex_escape(std::string_view text)
{
    std::string escaped;
    for (const char c : text) {
        // Bytes from 0x80 up are parts of longer chars; a backslash between them would split the
        // char. "a.b" becomes "a\.b".
        const bool plain = static_cast<unsigned char>(c) >= 0x80 || (c >= 'a' && c <= 'z') ||
                           (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!plain)
            escaped.push_back('\\');
        escaped.push_back(c);
    }
    return escaped;
}

} // namespace quorv::editor
