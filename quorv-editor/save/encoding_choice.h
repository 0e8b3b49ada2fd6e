#pragma once

#include "quorv-core/result.h"
#include "quorv-search/text_encoding.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace quorv::editor {

/// One row of the encoding picker ("Reopen with Encoding", "Save with Encoding").
struct EncodingChoice {
    search::TextEncoding encoding;
    /// The label of the four Unicode rows, shown as it is; empty for the other rows.
    std::string_view fixed_label;
    /// The localisation message of the other rows' labels; empty for the four Unicode rows.
    std::string_view message_id;
    /// Legacy rows: the encoding's name as every bundle writes it between the parentheses of
    /// the label ("Windows 1252"); the short label shown where no lookup is possible.
    std::string_view short_name;
};

/// A label as the editor knows it: a fixed text, or a message the UI looks up in the current
/// language (the editor links no localisation).
struct EncodingLabel {
    /// The text itself when `message_id` is empty.
    std::string text;
    std::string message_id;
    /// Show only the part of the looked-up text that `short_label_of_choice_label` keeps.
    bool parenthesised = false;

    friend bool operator==(const EncodingLabel&, const EncodingLabel&) = default;
};

/// The picker's 23 rows in their order: the four Unicode forms, Unicode escapes, then the
/// legacy encodings.
std::span<const EncodingChoice> encoding_choices();

/// The row's label: its fixed text, or its message id for the UI to resolve (the UI keeps the
/// resolved text per language).
EncodingLabel encoding_choice_label(const EncodingChoice& row);

/// The short label of the status bar and of messages: "UTF-16 LE"; the part in parentheses of
/// a legacy row's label ("Windows 1252"), or the encoding's standard name for one outside the
/// picker; a message for the lossy, binary and escapes kinds.
EncodingLabel encoding_short_label(const search::TextEncoding& encoding);

/// The short form of a localised choice label: the text between the first " (" and a final
/// ")" ("Simplified Chinese (GB18030)" gives "GB18030"), else the whole label.
std::string_view short_label_of_choice_label(std::string_view label);

/// Resolves a label with the UI's message lookup (message id to text in the current language).
std::string encoding_label_text(const EncodingLabel& label,
                                const std::function<std::string(std::string_view)>& lookup);

/// The error of a character the encoding cannot represent: "editor-encoding-unencodable" with
/// `char` (the character) and `encoding` (its short label). A legacy encoding's short label is
/// the same in every language, so the failure carries it as text.
Failure unencodable_char_error(char32_t c, const search::TextEncoding& encoding);

} // namespace quorv::editor
