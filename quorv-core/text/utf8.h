#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// UTF-8 encoding and decoding. Three decoders differ only in what they make of malformed
// bytes, so each caller picks the one whose handling it relies on:
//   utf8_next    text known to be valid (document text): no checks, never reads past the end;
//   utf8_decode  checks the shape of a sequence (lead byte, continuation bytes, room left)
//                and reads a broken one as U+FFFD one byte long; overlong forms and
//                surrogates pass;
//   utf8_step    full validation (no overlong form, surrogate or value above U+10FFFF); a
//                broken sequence is its lead byte and the continuation bytes that fit it.
namespace quorv::core {

constexpr char32_t utf8_replacement_char = 0xFFFD;

constexpr bool utf8_is_continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

/// Bytes of the sequence a lead byte starts, by its high bits: 1 for ASCII, 2 for 110xxxxx, 3
/// for 1110xxxx, 4 for 11110xxx, and 1 for a byte that starts none (a continuation byte, F8
/// to FF).
constexpr std::size_t utf8_sequence_length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

/// Appends the char as UTF-8 (1 to 4 bytes, by its value).
inline void utf8_push(std::string& out, char32_t c)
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

/// Decodes one char of valid UTF-8 starting at `pos` and moves `pos` past it. The length comes
/// from the lead byte alone (cut at the end of the text); malformed bytes give a meaningless
/// value but never a read out of bounds.
inline char32_t utf8_next(std::string_view text, std::size_t& pos)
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

/// Decodes the char starting at `pos` and advances `pos` past it. A byte that starts no
/// sequence, a sequence cut by the end of the text or one missing a continuation byte decodes
/// as U+FFFD and advances by one byte, so no scan can loop or read past the end.
inline char32_t utf8_decode(std::string_view text, std::size_t& pos)
{
    const auto b0 = static_cast<unsigned char>(text[pos]);
    const std::size_t length = utf8_sequence_length(b0);
    if (length == 1) {
        ++pos;
        return b0 < 0x80 ? char32_t(b0) : utf8_replacement_char;
    }
    if (pos + length > text.size()) {
        ++pos;
        return utf8_replacement_char;
    }
    char32_t value = b0 & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[pos + k]);
        if (!utf8_is_continuation(b)) {
            ++pos;
            return utf8_replacement_char;
        }
        value = (value << 6) | (b & 0x3F);
    }
    pos += length;
    return value;
}

/// Decodes, as `utf8_decode` does, the char that ends at `pos` (above zero) and moves `pos`
/// back to its first byte; bytes that do not end a whole char give U+FFFD one byte long.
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
        return utf8_replacement_char;
    }
    pos = start;
    return c;
}

/// Every char of the text, as `utf8_decode` reads them.
std::vector<char32_t> utf8_decode_all(std::string_view text);

/// One step of strict decoding: the bytes taken and whether they formed a valid char. An
/// invalid sequence is its lead byte and the continuation bytes that fit it (one replacement
/// char), so a lossy decoder emits one U+FFFD per step.
struct Utf8Step {
    std::size_t length = 1;
    bool valid = false;
    char32_t value = utf8_replacement_char;
};

inline Utf8Step utf8_step(std::string_view bytes, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80)
        return {1, true, lead};
    std::size_t need = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0; // overlong below U+0800
        if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90; // overlong below U+10000
        if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    } else {
        return {};
    }
    std::size_t taken = 1;
    for (std::size_t i = 0; i < need; ++i) {
        if (at + taken >= bytes.size())
            return {taken, false, utf8_replacement_char};
        const auto byte = static_cast<unsigned char>(bytes[at + taken]);
        if (byte < low || byte > high)
            return {taken, false, utf8_replacement_char};
        low = 0x80;
        high = 0xBF;
        value = (value << 6) | (byte & 0x3F);
        ++taken;
    }
    return {taken, true, value};
}

/// Chars (Unicode scalar values) in UTF-8 text: the bytes that are not continuation bytes.
/// Meant for valid text; see `utf8_count_chars` for text that may be malformed.
std::uint64_t utf8_char_count(std::string_view text);
/// Chars of a byte run as a lossy decoder makes them: the same as `utf8_char_count` when the
/// run is valid UTF-8, else the valid runs' chars plus one per invalid sequence (`utf8_step`).
std::uint64_t utf8_count_chars(std::string_view bytes);
/// Byte offset of the char `index` chars after the start (the end when the text is shorter),
/// counting chars as `utf8_char_count` does.
std::size_t utf8_byte_of_char(std::string_view text, std::uint64_t index);

/// The first byte of `text` that does not start a valid sequence (a sequence cut by the end
/// of the text included), or its size when all of it is valid UTF-8.
std::size_t utf8_valid_up_to(std::string_view text);
/// True when the run is valid UTF-8.
inline bool utf8_is_valid(std::string_view bytes)
{
    return utf8_valid_up_to(bytes) == bytes.size();
}
/// Decodes into `out` (cleared first), one U+FFFD per invalid sequence.
void utf8_decode_lossy(std::string_view bytes, std::string& out);
/// The longest prefix length of at most `limit` bytes that does not end inside a char: `limit`
/// moved back over continuation bytes, or the text's size when it is no longer than `limit`.
std::size_t utf8_prefix_within(std::string_view text, std::size_t limit);
/// The length of `bytes` cut back so that no char is split at the end (looks back at most
/// four bytes; never below zero).
std::size_t utf8_trim_partial_tail(std::string_view bytes);

/// The text with the ASCII capitals A to Z lowered; every other byte, those of UTF-8
/// sequences included, stays as it is.
std::string ascii_lower(std::string_view text);

} // namespace quorv::core
