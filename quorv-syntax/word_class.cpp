/*
 * Decides which characters and strings count as words in a language, and finds the word around a
 * position in a line. Built-in letter and digit rules are widened by the language's name_chars,
 * while sigils and suffixes matter only at a word's edges. The range search grows outwards from
 * one character and then puts its result through the whole-word test.
 */
#include "quorv-syntax/word_class.h"

#include "quorv-core/text/unicode_tables.h"

namespace quorv::syntax {
namespace {

bool in_list(std::string_view ascii_chars, char32_t c)
{
    // The ASCII check must come before the cast: U+0141 cut down to a char would become 0x41 and
    // match "A".
    return c < 0x80 && ascii_chars.find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_ascii_letter(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool may_start_word(const LanguageDef& language, char32_t c)
{
    // Digits are missing here on purpose of the first-character rule: "a9" is a word but "9a" is
    // not, unless name_chars lists the digit.
    return is_ascii_letter(c) || c == '_' || (c >= 0xAA && core::unicode_is_alphabetic(c)) ||
           in_list(language.name_chars, c);
}

} // namespace

bool lang_is_word_char(const LanguageDef& language, char32_t c)
{
    return is_ascii_letter(c) || (c >= '0' && c <= '9') ||
           (c >= 0xAA && core::unicode_is_alphabetic(c)) ||
           (c >= 0xB2 && core::unicode_is_numeric(c)) || c == '_' ||
           in_list(language.name_chars, c);
}

bool lang_is_word(const LanguageDef& language, std::u32string_view text)
{
    while (!text.empty() && in_list(language.name_sigils, text.front()))
        text.remove_prefix(1);
    if (text.empty())
        return false;
    // At most one suffix goes, whereas sigils are stripped in a run. With "$" as sigil and "?" as
    // suffix, "$$ab?" passes and "$" alone fails.
    if (in_list(language.name_suffixes, text.back()))
        text.remove_suffix(1);
    if (text.empty() || !may_start_word(language, text.front()))
        return false;
    for (char32_t c : text.substr(1)) {
        if (!lang_is_word_char(language, c))
            return false;
    }
    return true;
}

std::optional<WordRange> lang_word_range_at(const LanguageDef& language,
                                            std::span<const char32_t> chars, std::size_t index)
{
    const std::size_t n = chars.size();
    std::size_t anchor;
    // The character at the index is preferred, then the one before it, so a position just past a
    // word still finds it: in "ab cd", index 2 gives the range 0 to 2. An index equal to the size
    // is allowed.
    if (index < n && lang_is_word_char(language, chars[index]))
        anchor = index;
    else if (index > 0 && index <= n && lang_is_word_char(language, chars[index - 1]))
        anchor = index - 1;
    else
        return std::nullopt;

    std::size_t start = anchor;
    while (start > 0 && lang_is_word_char(language, chars[start - 1]))
        --start;
    while (start > 0 && in_list(language.name_sigils, chars[start - 1]))
        --start;
    std::size_t end = anchor + 1;
    while (end < n && lang_is_word_char(language, chars[end]))
        ++end;
    if (end < n && in_list(language.name_suffixes, chars[end]))
        ++end;
    // The run may still be no word, such as "12", whose characters are all word characters but
    // which starts with a digit.
    const std::u32string_view candidate(chars.data() + start, end - start);
    if (!lang_is_word(language, candidate))
        return std::nullopt;
    return WordRange{start, end};
}

} // namespace quorv::syntax
