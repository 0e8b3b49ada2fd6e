#include "quorv-core/text/lines.h"

namespace quorv::core {

char32_t utf8_next(std::string_view text, std::size_t& pos)
{
    const auto b0 = static_cast<unsigned char>(text[pos]);
    std::size_t length = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    if (pos + length > text.size())
        length = text.size() - pos;
    char32_t c = length == 1   ? b0
                 : length == 2 ? (b0 & 0x1F)
                 : length == 3 ? (b0 & 0x0F)
                               : (b0 & 0x07);
    for (std::size_t k = 1; k < length; ++k)
        c = (c << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
    pos += length;
    return c;
}

void utf8_push(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::uint64_t slice_leading_blank_count(const RopeSlice& view)
{
    RopeChars chars = view.chars_at(CharIndex(0));
    std::uint64_t count = 0;
    while (std::optional<char32_t> c = chars.next()) {
        if (*c != ' ' && *c != '\t')
            break;
        ++count;
    }
    return count;
}

bool slice_first_non_blank_char(const RopeSlice& view)
{
    return slice_leading_blank_count(view) == view.len_chars().value();
}

bool slice_starts_with(const RopeSlice& view, std::string_view text)
{
    RopeChars chars = view.chars_at(CharIndex(0));
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t want = utf8_next(text, pos);
        const std::optional<char32_t> have = chars.next();
        if (!have || *have != want)
            return false;
    }
    return true;
}

void string_push_slice_capped(std::string& out, const RopeSlice& view, std::size_t cap)
{
    RopeChunks chunks = view.chunks();
    while (std::optional<std::string_view> chunk = chunks.next()) {
        if (out.size() + chunk->size() <= cap) {
            out.append(*chunk);
            continue;
        }
        std::size_t room = cap > out.size() ? cap - out.size() : 0;
        while (room > 0 && (static_cast<unsigned char>((*chunk)[room]) & 0xC0) == 0x80)
            --room;
        out.append(chunk->substr(0, room));
        return;
    }
}

bool text_is_blank_line(std::string_view text)
{
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n'))
        --end;
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] != ' ' && text[i] != '\t')
            return false;
    }
    return true;
}

void push_utf16_escapes(std::string& out, char32_t c, bool lowercase)
{
    const char* digits = lowercase ? "0123456789abcdef" : "0123456789ABCDEF";
    auto push_unit = [&](std::uint32_t unit) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out.push_back(digits[(unit >> shift) & 0xF]);
    };
    if (c < 0x10000) {
        push_unit(c);
    } else {
        const std::uint32_t v = c - 0x10000;
        push_unit(0xD800 + (v >> 10));
        push_unit(0xDC00 + (v & 0x3FF));
    }
}

} // namespace quorv::core
