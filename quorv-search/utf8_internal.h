#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorv::search::detail {

inline void append_utf8(std::string& out, char32_t c)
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

/// Length of the valid UTF-8 sequence at `at`, or 0 when the bytes there are not one (an
/// incomplete sequence at the end of the text counts as invalid).
inline std::size_t utf8_sequence_length(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) {
        return static_cast<std::uint8_t>(text[i]);
    };
    std::uint8_t lead = byte(at);
    if (lead < 0x80)
        return 1;
    std::size_t need;
    std::uint8_t lower = 0x80;
    std::uint8_t upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0)
            lower = 0xA0;
        if (lead == 0xED)
            upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0)
            lower = 0x90;
        if (lead == 0xF4)
            upper = 0x8F;
    } else {
        return 0;
    }
    if (at + need >= text.size())
        return 0;
    if (byte(at + 1) < lower || byte(at + 1) > upper)
        return 0;
    for (std::size_t i = 2; i <= need; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    }
    return need + 1;
}

/// The first invalid position of `text`, or its size when it is all valid UTF-8.
inline std::size_t utf8_valid_up_to(std::string_view text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        // Eight ASCII bytes at a time: most text is ASCII.
        while (i + 8 <= n) {
            std::uint64_t word = 0;
            for (std::size_t k = 0; k < 8; ++k)
                word |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(text[i + k]))
                        << (8 * k);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        std::size_t length = utf8_sequence_length(text, i);
        if (length == 0)
            return i;
        i += length;
    }
    return n;
}

inline bool utf8_valid(std::string_view text)
{
    return utf8_valid_up_to(text) == text.size();
}

/// Decodes the character at `at` of valid UTF-8 and moves `at` past it.
inline char32_t next_char(std::string_view text, std::size_t& at)
{
    const auto byte = [&](std::size_t i) {
        return static_cast<std::uint8_t>(text[i]);
    };
    std::uint8_t lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    if (lead < 0xE0) {
        char32_t c = (static_cast<char32_t>(lead & 0x1F) << 6) | (byte(at + 1) & 0x3F);
        at += 2;
        return c;
    }
    if (lead < 0xF0) {
        char32_t c = (static_cast<char32_t>(lead & 0x0F) << 12) |
                     (static_cast<char32_t>(byte(at + 1) & 0x3F) << 6) | (byte(at + 2) & 0x3F);
        at += 3;
        return c;
    }
    char32_t c = (static_cast<char32_t>(lead & 0x07) << 18) |
                 (static_cast<char32_t>(byte(at + 1) & 0x3F) << 12) |
                 (static_cast<char32_t>(byte(at + 2) & 0x3F) << 6) | (byte(at + 3) & 0x3F);
    at += 4;
    return c;
}

/// ISO-8859-1 reading: every byte is the character of the same code.
inline std::string latin1_to_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes)
        append_utf8(out, static_cast<unsigned char>(c));
    return out;
}

/// One byte per character of a valid UTF-8 text whose characters are all at most U+00FF.
inline std::string utf8_to_latin1(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size())
        out.push_back(static_cast<char>(next_char(text, at)));
    return out;
}

inline std::string_view as_chars(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace quorv::search::detail
