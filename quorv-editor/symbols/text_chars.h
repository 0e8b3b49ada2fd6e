#pragma once

#include <string>
#include <string_view>

// Char tests and conversions that the symbol and navigation scans share.
namespace quorv::editor {

/// Letters, digits and "_", with Unicode alphabetic and numeric chars.
bool is_ident_char(char32_t c);
/// ASCII 9 to 13 and the space, and the Unicode White_Space chars.
bool is_blank_char(char32_t c);

std::u32string decode_chars(std::string_view text);
std::string encode_chars(std::u32string_view chars);

/// Without blank chars at either end, at the start only, or at the end only.
std::string_view trim_blank(std::string_view text);
std::string_view trim_blank_start(std::string_view text);
std::string_view trim_blank_end(std::string_view text);
std::u32string_view trim_blank(std::u32string_view text);

/// The text with every ASCII char that is not a letter, a digit or "_" escaped, for use as a
/// literal inside a regular expression.
std::string regex_escape(std::string_view text);

} // namespace quorv::editor
