#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quorv::core {

/// What editing reads of a document's language definition. The syntax component fills it
/// from its language records; a new document has plain text.
struct EditLanguage {
    std::string id = "text";
    std::string name = "Plain Text";
    /// The first token is used.
    std::vector<std::string> line_comments;
    /// (open, close); the first pair is used.
    std::vector<std::pair<std::string, std::string>> block_comments;
    /// Chars after which a new line is indented one level deeper.
    std::vector<char32_t> indent_after;
    std::string indent_unit = "    ";
    bool markup = false;
    bool front_matter = false;
    bool single_quote_strings = false;
    bool backtick_strings = false;
    /// Typographic and CJK quotes and brackets pair as well.
    bool prose_pairs = false;
    /// Prefixes that may stand before a string's opening quote (f"…", b'…').
    std::vector<std::string> string_prefixes;
    /// Chars that belong to words besides letters, digits and "_".
    std::vector<char32_t> word_chars;
    /// Chars that wrap a selection when typed over it.
    std::vector<char32_t> surround;
};

/// ASCII letters and digits, "_", alphabetic and numeric chars, and the language's extra
/// word chars.
bool lang_is_word_char(const EditLanguage& language, char32_t c);

} // namespace quorv::core
