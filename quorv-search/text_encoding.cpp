/*
 * Converts between encoding labels, TextEncoding values and the bytes written for a text. Both
 * label readers try the fixed spellings first and fall back to the charset lookup, and
 * encoding_label produces text that encoding_from_name reads back to an equal value. encode_text
 * takes UTF-8 and picks the byte form by kind, leaving charset tables to encode_bytes and escaping
 * to escape.
 */
#include "quorv-search/text_encoding.h"

#include "quorv-search/unicode_escapes.h"
#include "quorv-search/utf8_internal.h"

namespace quorv::search {

namespace {

std::optional<TextEncoding> parse_fixed_label(std::string_view label)
{
    if (label == "UTF-8")
        return TextEncoding::of(TextEncodingKind::Utf8);
    if (label == "UTF-8 BOM")
        return TextEncoding::of(TextEncodingKind::Utf8Bom);
    if (label == "UTF-16LE")
        return TextEncoding::of(TextEncodingKind::Utf16Le);
    if (label == "UTF-16BE")
        return TextEncoding::of(TextEncodingKind::Utf16Be);
    // Whole labels are compared, so the suffix order is fixed: "UNICODE-ESCAPES-LATIN1-LOWER" sets
    // both flags, while "UNICODE-ESCAPES-LOWER-LATIN1" is no fixed label.
    if (label == "UNICODE-ESCAPES" || label == "UNICODE-ESCAPES-LOWER" ||
        label == "UNICODE-ESCAPES-LATIN1" || label == "UNICODE-ESCAPES-LATIN1-LOWER")
        return TextEncoding::unicode_escapes(label.ends_with("-LOWER"),
                                             label.find("-LATIN1") != std::string_view::npos);
    return std::nullopt;
}

// The unit must be at most 0xFFFF, since higher bits are lost in the casts. Callers split larger
// characters first.
void append_utf16_unit(std::string& out, char32_t unit, bool big_endian)
{
    char high = static_cast<char>(unit >> 8);
    char low = static_cast<char>(unit & 0xFF);
    if (big_endian) {
        out.push_back(high);
        out.push_back(low);
    } else {
        out.push_back(low);
        out.push_back(high);
    }
}

std::string encode_utf16(std::string_view text, bool big_endian)
{
    std::string out;
    // Well-formed UTF-8 never needs more than two output bytes per input byte (1 to 2, 2 to 2, 3
    // to 2, 4 to 4), and two more hold the byte-order mark.
    out.reserve(text.size() * 2 + 2);
    append_utf16_unit(out, 0xFEFF, big_endian);
    std::size_t at = 0;
    while (at < text.size()) {
        // utf8_next moves the position forward, which is what ends the loop.
        char32_t c = core::utf8_next(text, at);
        if (c > 0xFFFF) {
            // Surrogate pair: U+1F600 gives v = 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D
            // and the low unit is 0xDC00 + 0x200 = 0xDE00.
            char32_t v = c - 0x10000;
            append_utf16_unit(out, 0xD800 + (v >> 10), big_endian);
            append_utf16_unit(out, 0xDC00 + (v & 0x3FF), big_endian);
        } else {
            append_utf16_unit(out, c, big_endian);
        }
    }
    return out;
}

} // namespace

bool operator==(const TextEncoding& a, const TextEncoding& b)
{
    if (a.kind != b.kind)
        return false;
    if (a.kind == TextEncodingKind::Legacy)
        return a.legacy == b.legacy;
    if (a.kind == TextEncodingKind::UnicodeEscapes)
        return a.lowercase_hex == b.lowercase_hex && a.latin1 == b.latin1;
    return true;
}

std::optional<TextEncoding> parse_encoding_label(std::string_view label)
{
    // The fixed labels must win here, because the charset lookup would turn "UTF-8" into the
    // Legacy kind.
    if (std::optional<TextEncoding> fixed = parse_fixed_label(label))
        return fixed;
    std::optional<Charset> charset = charset_for_label(label);
    // The replacement encoding decodes a whole file to one U+FFFD, which a save would write.
    if (!charset || *charset == Charset::Replacement)
        return std::nullopt;
    // The standard has no UTF-16 encoder (its output encoding is UTF-8): a file read with
    // such a label must be saved as UTF-16 again.
    if (*charset == Charset::Utf16Le)
        return TextEncoding::of(TextEncodingKind::Utf16Le);
    if (*charset == Charset::Utf16Be)
        return TextEncoding::of(TextEncodingKind::Utf16Be);
    return TextEncoding::legacy_of(*charset);
}

std::optional<TextEncoding> encoding_from_name(std::string_view name)
{
    if (std::optional<TextEncoding> fixed = parse_fixed_label(name))
        return fixed;
    std::optional<Charset> charset = charset_for_label(name);
    // The lookup accepts aliases and other letter case, so comparing with the canonical name
    // rejects them. It also stops "utf-16le" from becoming a Legacy value, as the exact "UTF-16LE"
    // was already taken above.
    if (!charset || *charset == Charset::Replacement || charset_name(*charset) != name)
        return std::nullopt;
    return TextEncoding::legacy_of(*charset);
}

std::optional<std::string> encoding_label(const TextEncoding& encoding)
{
    switch (encoding.kind) {
    case TextEncodingKind::Utf8:
        return "UTF-8";
    case TextEncodingKind::Utf8Bom:
        return "UTF-8 BOM";
    case TextEncodingKind::Utf16Le:
        return "UTF-16LE";
    case TextEncodingKind::Utf16Be:
        return "UTF-16BE";
    case TextEncodingKind::Legacy:
        return std::string(charset_name(encoding.legacy));
    case TextEncodingKind::UnicodeEscapes: {
        std::string label = "UNICODE-ESCAPES";
        // "-LATIN1" has to come before "-LOWER", the one order parse_fixed_label accepts.
        if (encoding.latin1)
            label += "-LATIN1";
        if (encoding.lowercase_hex)
            label += "-LOWER";
        return label;
    }
    case TextEncodingKind::Lossy:
    case TextEncodingKind::Binary:
        break;
    }
    return std::nullopt;
}

EncodedText encode_text(std::string_view text, const TextEncoding& encoding)
{
    switch (encoding.kind) {
    case TextEncodingKind::Utf8Bom:
        // The mark is written even for an empty text, giving a three-byte file.
        return {"\xEF\xBB\xBF" + std::string(text), std::nullopt};
    case TextEncodingKind::Utf16Le:
        return {encode_utf16(text, false), std::nullopt};
    case TextEncodingKind::Utf16Be:
        return {encode_utf16(text, true), std::nullopt};
    case TextEncodingKind::Legacy: {
        EncodedBytes bytes = encode_bytes(encoding.legacy, text);
        return {std::move(bytes.bytes), bytes.unencodable};
    }
    case TextEncodingKind::UnicodeEscapes: {
        std::string escaped = escape(text, encoding);
        if (!encoding.latin1)
            return {std::move(escaped), std::nullopt};
        return {detail::utf8_to_latin1(escaped), std::nullopt};
    }
    // These kinds write the UTF-8 text unchanged. For Lossy that means the decoded text, not the
    // bytes it was decoded from.
    case TextEncodingKind::Utf8:
    case TextEncodingKind::Lossy:
    case TextEncodingKind::Binary:
        break;
    }
    return {std::string(text), std::nullopt};
}

} // namespace quorv::search
