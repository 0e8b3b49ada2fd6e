#pragma once

#include "quorv-search/charset.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::search {

/// How a text maps to the bytes of its file. The values are stored (automatic detection is
/// the absence of an encoding, 255 where a tag byte is stored).
enum class TextEncodingKind : std::uint8_t {
    Utf8 = 0,
    Utf8Bom = 1,
    Utf16Le = 2,
    Utf16Be = 3,
    /// An encoding of the WHATWG Encoding Standard, held in `legacy`.
    Legacy = 4,
    /// Not text in any recognised encoding; shown as lossy UTF-8.
    Lossy = 5,
    Binary = 6,
    /// ASCII text with "\uXXXX" escapes (properties files).
    UnicodeEscapes = 7,
};

/// The tag byte that stands for automatic detection where an optional encoding is stored.
inline constexpr std::uint8_t text_encoding_auto_tag = 255;

/// The encoding of a file's text; a small value copied freely.
struct TextEncoding {
    TextEncodingKind kind = TextEncodingKind::Utf8;
    /// `UnicodeEscapes` only: escapes are written with lower-case hexadecimal digits.
    bool lowercase_hex = false;
    /// `UnicodeEscapes` only: the file's bytes are ISO-8859-1 instead of UTF-8.
    bool latin1 = false;
    /// `Legacy`: the encoding. A `Lossy` value made when a legacy decoding failed keeps it;
    /// nothing reads it there.
    Charset legacy = Charset::Utf8;

    static TextEncoding utf8() { return {}; }
    static TextEncoding of(TextEncodingKind kind) { return {kind, false, false, Charset::Utf8}; }
    static TextEncoding legacy_of(Charset charset)
    {
        return {TextEncodingKind::Legacy, false, false, charset};
    }
    static TextEncoding unicode_escapes(bool lowercase_hex, bool latin1)
    {
        return {TextEncodingKind::UnicodeEscapes, lowercase_hex, latin1, Charset::Utf8};
    }

    /// Kinds equal; for `Legacy` the same encoding, for `UnicodeEscapes` both flags equal.
    friend bool operator==(const TextEncoding& a, const TextEncoding& b);
};

/// What reading a Unicode-escapes file remembers so that writing gives back every line the
/// user did not change exactly as the file had it. Built once, then shared read-only between
/// a document and its save jobs.
struct EscapeRecord {
    /// A line's decoded text (without terminator) -> its spellings in the file, in file order.
    std::map<std::string, std::vector<std::string>, std::less<>> spellings;
    /// Lines without a recorded spelling are written raw instead of escaped.
    bool keep_raw = false;
    /// The `latin1` flag the record was made for.
    bool latin1 = false;
};
using UnicodeEscapeState = EscapeRecord;

/// Reads a stored encoding label: the eight fixed texts ("UTF-8", "UTF-8 BOM", "UTF-16LE",
/// "UTF-16BE", "UNICODE-ESCAPES" with "-LATIN1" and "-LOWER") exactly, any other text as a
/// label of the Encoding Standard (so "utf-8" is `Legacy` UTF-8). None when unknown.
std::optional<TextEncoding> parse_encoding_label(std::string_view label);

/// The stricter reading used for stored document encodings: as `parse_encoding_label`, except
/// that a `Legacy` text must be exactly the standard's name of an encoding other than the
/// replacement encoding ("Shift_JIS", not "shift_jis" or "sjis").
std::optional<TextEncoding> encoding_from_name(std::string_view name);

/// The label written for an encoding in stored state; none for `Lossy` and `Binary`.
std::optional<std::string> encoding_label(const TextEncoding& encoding);

/// Bytes of a whole text, or the first character the encoding cannot represent.
struct EncodedText {
    std::string bytes;
    std::optional<char32_t> unencodable;
};

/// Encodes a UTF-8 text for writing, with the byte-order mark of `Utf8Bom`, `Utf16Le` and
/// `Utf16Be`. Only `Legacy` can fail.
EncodedText encode_text(std::string_view text, const TextEncoding& encoding);

} // namespace quorv::search
