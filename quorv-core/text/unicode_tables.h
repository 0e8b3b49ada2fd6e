#pragma once

#include <string>
#include <string_view>

// Unicode character properties from tables generated at build time out of the installed
// Unicode data files. Lookups halve sorted range lists; ASCII is answered without a lookup.
namespace quorv::core {

/// The Alphabetic property (letters, ideographs, kana, hangul, letter-like marks).
bool unicode_is_alphabetic(char32_t c);
/// A numeric general category: Nd, Nl or No.
bool unicode_is_numeric(char32_t c);
bool unicode_is_cased(char32_t c);
bool unicode_is_case_ignorable(char32_t c);
/// East Asian Width W or F.
bool unicode_is_wide(char32_t c);
/// A nonspacing or enclosing mark (general category Mn or Me).
bool unicode_is_mark(char32_t c);

/// Full upper-case mapping of UTF-8 text (one char may become several: ß gives SS).
std::string unicode_to_upper(std::string_view text);
/// Full lower-case mapping with the final-sigma rule.
std::string unicode_to_lower(std::string_view text);
/// Appends the full upper (or title) case mapping of one char.
void unicode_append_upper(std::string& out, char32_t c);
void unicode_append_title(std::string& out, char32_t c);

} // namespace quorv::core
