#pragma once

#include "quorv-syntax/language.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace quorv::syntax {

/// Letters, digits and "_" (Unicode alphabetic and numeric chars included), plus the
/// language's extra name characters.
bool lang_is_word_char(const LanguageDef& language, char32_t c);

/// Whether all of `text` is one word: sigils may lead it and one suffix char may end it.
bool lang_is_word(const LanguageDef& language, std::u32string_view text);

struct WordRange {
    std::size_t start;
    std::size_t end;

    friend bool operator==(const WordRange&, const WordRange&) = default;
};

/// The word at or just before char index `index` of a line, as char indexes.
std::optional<WordRange> lang_word_range_at(const LanguageDef& language,
                                            std::span<const char32_t> chars, std::size_t index);

} // namespace quorv::syntax
