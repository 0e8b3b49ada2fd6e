#pragma once

#include "quorv-search/text_encoding.h"

#include <optional>
#include <string>
#include <string_view>

namespace quorv::search {

/// The escaped form of a text with the hex case and `latin1` flag of `encoding`.
std::string escape(std::string_view text, const TextEncoding& encoding);

/// Walks a text line by line, each line with its own terminator.
struct LineCursor {
    std::string_view rest;
    bool done = false;
};

struct LineWithTerminator {
    std::string_view line;
    /// "\r\n", "\r", "\n", or empty for the last line.
    std::string_view terminator;
};

/// The next line of `cursor`; an empty rest yields one empty line, so a text that ends in a
/// line break yields a final empty line.
std::optional<LineWithTerminator> next_line_with_terminator(LineCursor& cursor);

/// A text decoded from escapes, with the encoding and the record that restores its lines.
struct UnescapedText {
    std::string text;
    TextEncoding encoding;
    EscapeRecord record;
};

/// Decodes the escapes of a text read as `found` (UTF-8, or windows-1252 which is then read as
/// ISO-8859-1). `requested` is the encoding the caller asked for, none for automatic; with
/// automatic, a text without escapes to decode answers none.
std::optional<UnescapedText> detect_unicode_escapes(std::string_view text,
                                                    const TextEncoding& found,
                                                    const std::optional<TextEncoding>& requested);

/// Encodes a text for writing. With a `UnicodeEscapes` target and a record made for the same
/// `latin1` flag, lines the record knows get their file spellings back (repeated lines in file
/// order, cyclically); otherwise as `encode_text`.
EncodedText encode_with_unicode_escapes(std::string_view text, const TextEncoding& target,
                                        const EscapeRecord* record);

} // namespace quorv::search
