/*
 * Finds where a name occurs as a whole word and tells which of those places are real uses. A query
 * is built first and carries the decoded name, its definition matcher and the case rule; the
 * search then collects positions from the text alone, and the filter drops definitions, comments
 * and strings. Both stages use the same word test, so they agree on what counts as an occurrence.
 * Columns are in chars, which is why lines are decoded before matching.
 */
#include "quorv-editor/navigation/usages.h"

#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/unicode_tables.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/document/rope_line_reader.h"
#include "quorv-editor/navigation/definition_lines.h"
#include "quorv-editor/symbols/text_chars.h"
#include "quorv-syntax/word_class.h"

#include <algorithm>

namespace quorv::editor {

namespace {

// Lowers one char to exactly one char. Folding a text therefore keeps its length, and columns in
// the folded line are those of the original.
char32_t fold(char32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    std::string one;
    core::utf8_push(one, c);
    const std::string lowered = core::unicode_to_lower(one);
    std::size_t at = 0;
    const char32_t first = core::utf8_next(lowered, at);
    return at == lowered.size() ? first : c; // a char that lowers to several keeps itself
}

std::u32string fold_all(std::u32string_view text)
{
    std::u32string out(text);
    for (char32_t& c : out)
        c = fold(c);
    return out;
}

// The lists hold bytes, so a char beyond ASCII is turned away before the cast could cut it down to
// some unrelated byte.
bool in_list(std::string_view list, char32_t c)
{
    return c < 0x80 && list.find(static_cast<char>(c)) != std::string_view::npos;
}

bool chars_at(std::u32string_view line, std::u32string_view name, std::uint64_t column,
              bool case_insensitive)
{
    // The column is compared first so that the subtraction cannot wrap; a column past the end
    // simply does not match.
    if (column > line.size() || line.size() - column < name.size())
        return false;
    for (std::size_t k = 0; k < name.size(); ++k) {
        const char32_t a = line[column + k];
        const char32_t b = name[k];
        if (a != b && !(case_insensitive && fold(a) == fold(b)))
            return false;
    }
    return true;
}

} // namespace

// Gives none when the name is not a word of the language or no definition matcher can be made for
// it. The query keeps a pointer to the language, which must outlive it.
std::optional<UsageQuery> usage_query_new(std::string_view name,
                                          const syntax::LanguageDef& language)
{
    std::u32string chars = decode_chars(name);
    if (!syntax::lang_is_word(language, chars))
        return std::nullopt;
    const bool case_insensitive = definition_case_insensitive(name, language);
    std::optional<DefinitionQuery> definition =
        definition_query_new(name, DefinitionLocals::Without, case_insensitive);
    if (!definition)
        return std::nullopt;
    return UsageQuery{std::move(chars), std::move(*definition), &language, case_insensitive};
}

// The name must match and neither neighbour may extend it. Besides word chars, the language's
// sigils count before the name and its suffixes after it, so a name carrying one of those is a
// different name. The line's start and end are valid borders.
bool usage_word_at(const UsageQuery& query, std::u32string_view line, std::uint64_t column)
{
    if (!chars_at(line, query.name, column, query.case_insensitive))
        return false;
    const syntax::LanguageDef& language = *query.language;
    if (column > 0) {
        const char32_t before = line[column - 1];
        if (syntax::lang_is_word_char(language, before) || in_list(language.name_sigils, before))
            return false;
    }
    const std::size_t end = column + query.name.size();
    if (end < line.size()) {
        const char32_t after = line[end];
        if (syntax::lang_is_word_char(language, after) || in_list(language.name_suffixes, after))
            return false;
    }
    return true;
}

// Checks the left border only and always minds case, so "run" also matches at the start of
// "runner".
bool line_name_at(std::u32string_view line, std::u32string_view name, std::uint64_t index)
{
    if (!chars_at(line, name, index, false))
        return false;
    return index == 0 || !is_ident_char(line[index - 1]);
}

std::vector<TextPosition> usage_occurrences(const UsageQuery& query, const core::Rope& text)
{
    std::vector<TextPosition> found;
    if (query.name.empty())
        return found;
    std::string name_utf8;
    for (char32_t c : query.name)
        core::utf8_push(name_utf8, c);
    // Only the case-insensitive path needs this: the byte search below would miss a line that
    // spells the name in other case, so such lines are decoded and folded before the quick test.
    const std::u32string folded_name = fold_all(query.name);
    std::string line;
    RopeLineReader lines(text);
    for (std::uint64_t index = 0; lines.next(line); ++index) {
        // Most lines lack the name; a byte search spares decoding them.
        if (!query.case_insensitive && line.find(name_utf8) == std::string::npos)
            continue;
        const std::u32string chars = decode_chars(line);
        if (query.case_insensitive) {
            const std::u32string folded = fold_all(chars);
            if (folded.find(folded_name) == std::u32string::npos)
                continue;
        }
        // Tries each column where the name still fits; the addition on the left avoids an
        // underflow when the line is shorter than the name.
        for (std::size_t column = 0; column + query.name.size() <= chars.size(); ++column) {
            if (usage_word_at(query, chars, column))
                found.push_back({index, column});
        }
    }
    return found;
}

// Returns one flag per occurrence, in the given order. The positions need not be sorted, but
// keeping those of a line together saves loading it again.
std::vector<bool> usage_filter(const UsageQuery& query, const core::Rope& text,
                               const syntax::LanguageDef& text_language,
                               std::span<const TextPosition> occurrences)
{
    std::vector<bool> passes(occurrences.size(), false);
    // A text in an unrelated language cannot use the name, so all flags stay false and nothing is
    // highlighted.
    if (occurrences.empty() ||
        !syntax::syntax_languages_related(query.language->id, text_language.id))
        return passes;
    const std::vector<std::uint8_t> kinds = token_kinds_at(text, text_language.id, occurrences);
    const std::uint64_t line_count = text.len_lines();
    std::string line;
    std::uint64_t loaded = UINT64_MAX;
    std::u32string chars;
    std::optional<std::uint64_t> definition_column;
    for (std::size_t k = 0; k < occurrences.size(); ++k) {
        const TextPosition at = occurrences[k];
        if (at.line >= line_count)
            continue;
        // The line's chars and its definition column are kept until the line changes, so several
        // occurrences on one line share the work.
        if (at.line != loaded) {
            loaded = at.line;
            rope_line_text(text, at.line, line);
            chars = decode_chars(line);
            const std::optional<DefinitionHit> hit = definition_match_line(query.definition, line);
            definition_column = hit ? std::optional<std::uint64_t>(hit->column) : std::nullopt;
        }
        // The positions come from the caller, so the word test runs again; one that does not sit
        // on the name in this text fails.
        if (!usage_word_at(query, chars, at.column))
            continue;
        // Only the column of the definition is dropped. Another occurrence on the same line, such
        // as the right side of an assignment, can still pass.
        if (definition_column && *definition_column == at.column)
            continue;
        // No language counts uses inside strings yet, so strings fail like comments.
        if (kinds[k] == 7 || kinds[k] == 4)
            continue;
        passes[k] = true;
    }
    return passes;
}

} // namespace quorv::editor
