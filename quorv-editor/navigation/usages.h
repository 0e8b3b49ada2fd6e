#pragma once

#include "quorv-core/text/rope.h"
#include "quorv-editor/navigation/definition_query.h"
#include "quorv-editor/navigation/token_kinds.h"
#include "quorv-syntax/language.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Whole-word occurrences of an identifier and the filter that keeps its real uses.
namespace quorv::editor {

/// A usage search for one identifier of a language.
struct UsageQuery {
    std::u32string name;
    /// The definition query without locals, to tell definition lines from uses.
    DefinitionQuery definition;
    const syntax::LanguageDef* language = nullptr;
    bool case_insensitive = false;
};

/// None when the name is no identifier of the language or its definition query cannot be
/// built.
std::optional<UsageQuery> usage_query_new(std::string_view name,
                                          const syntax::LanguageDef& language);

/// The name stands at `column` of the line as a whole word: no name char or sigil before it,
/// no name char or suffix after it; case as the query says.
bool usage_word_at(const UsageQuery& query, std::u32string_view line, std::uint64_t column);

/// The name's chars stand at `index` and the char before is no identifier char.
bool line_name_at(std::u32string_view line, std::u32string_view name, std::uint64_t index);

/// Every whole-word occurrence in the text, in order; line endings are not compared.
std::vector<TextPosition> usage_occurrences(const UsageQuery& query, const core::Rope& text);

/// One flag per occurrence: a whole word that is not the name on a definition line, not in a
/// comment, and not in a string (unless the language counts uses inside strings). None passes
/// when the text's language is not of the query's family.
std::vector<bool> usage_filter(const UsageQuery& query, const core::Rope& text,
                               const syntax::LanguageDef& text_language,
                               std::span<const TextPosition> occurrences);

} // namespace quorv::editor
