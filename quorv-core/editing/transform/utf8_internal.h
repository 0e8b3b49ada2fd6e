#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Small UTF-8 helpers shared by the diff, wrap and transform code of this component. Input is
// assumed to be valid UTF-8 (document text is); a malformed byte decodes as U+FFFD and
// advances by one so that no scan can loop or read past the end.
namespace quorv::core::detail {

constexpr bool utf8_is_continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

/// Number of chars (scalar values) in UTF-8 text: the bytes that are not continuation bytes.
inline std::uint64_t utf8_char_count(std::string_view text)
{
    std::uint64_t count = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    // Eight bytes at a time: count the bytes whose top two bits are not 10.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word = 0;
        for (std::size_t b = 0; b < 8; ++b)
            word |= std::uint64_t(static_cast<unsigned char>(text[i + b])) << (8 * b);
        const std::uint64_t continuation = (word & ~(word << 1)) & 0x8080808080808080ULL;
        count += 8 - static_cast<std::uint64_t>(std::popcount(continuation));
    }
    for (; i < n; ++i)
        count += utf8_is_continuation(static_cast<unsigned char>(text[i])) ? 0 : 1;
    return count;
}

/// Decodes the char starting at `pos` and advances `pos` past it.
inline char32_t utf8_decode(std::string_view text, std::size_t& pos)
{
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    std::size_t length = 0;
    char32_t value = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        value = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        value = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        value = b0 & 0x07;
    } else {
        ++pos;
        return 0xFFFD;
    }
    if (pos + length > text.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[pos + k]);
        if (!utf8_is_continuation(b)) {
            ++pos;
            return 0xFFFD;
        }
        value = (value << 6) | (b & 0x3F);
    }
    pos += length;
    return value;
}

/// Decodes the char that ends at `pos` and moves `pos` back to its first byte.
inline char32_t utf8_decode_before(std::string_view text, std::size_t& pos)
{
    std::size_t start = pos - 1;
    while (start > 0 && pos - start < 4 &&
           utf8_is_continuation(static_cast<unsigned char>(text[start])))
        --start;
    std::size_t probe = start;
    const char32_t c = utf8_decode(text, probe);
    if (probe != pos) {
        pos -= 1;
        return 0xFFFD;
    }
    pos = start;
    return c;
}

inline void utf8_append(std::string& out, char32_t c)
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

/// Byte offset of the char `index` chars after the start (the end when the text is shorter).
inline std::size_t utf8_byte_of_char(std::string_view text, std::uint64_t index)
{
    std::size_t pos = 0;
    while (index > 0 && pos < text.size()) {
        ++pos;
        while (pos < text.size() && utf8_is_continuation(static_cast<unsigned char>(text[pos])))
            ++pos;
        --index;
    }
    return pos;
}

/// The Unicode White_Space property.
constexpr bool is_unicode_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

} // namespace quorv::core::detail
