#pragma once

#include "quorv-core/text/rope.h"
#include "quorv-editor/navigation/definition_query.h"
#include "quorv-syntax/language.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Whether a line that a definition pattern matches really defines the name, and the
// definitions of one document.
namespace quorv::editor {

struct DefinitionHit {
    /// Chars before the name.
    std::uint64_t column = 0;
    DefinitionKind kind = DefinitionKind::Definition;
    /// The line's first char is white space.
    bool indented = false;
    DefinitionMode mode = DefinitionMode::None;

    friend bool operator==(const DefinitionHit&, const DefinitionHit&) = default;
};

struct DefinitionCandidate {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    DefinitionKind kind = DefinitionKind::Definition;
    bool indented = false;

    friend bool operator==(const DefinitionCandidate&, const DefinitionCandidate&) = default;
};

/// The hit of the query on one line, after the checks that need only the line: a flow keyword
/// before the name, and statements that only look like C declarations.
std::optional<DefinitionHit> definition_match_line(const DefinitionQuery& query,
                                                   std::string_view line);

/// The same with the checks that look at the lines above (declaration prefixes, enum bodies).
std::optional<DefinitionHit> definition_line_hit(const DefinitionQuery& query,
                                                 const core::Rope& text, std::uint64_t line,
                                                 std::string_view line_text,
                                                 std::string_view language_id);

/// The line above holds only the start of a declaration (a return type).
bool prev_line_is_decl_prefix(const core::Rope& text, std::uint64_t line);
/// The nearest unmatched "{" within 4096 lines above opens an enum.
bool line_in_enum_body(const core::Rope& text, std::uint64_t line);
/// The last char is an identifier char, "&", "*" or ">".
bool text_ends_with_type_char(std::string_view text);
/// The last word, after trailing blanks, "&" and "*", is a flow keyword ("return", "new", ...).
bool last_word_is_flow_keyword(std::string_view text);

/// The definitions of the name in a rope text, in line order, without those inside strings
/// and comments.
std::vector<DefinitionCandidate> definition_candidates(const DefinitionQuery& query,
                                                       const core::Rope& text,
                                                       const syntax::LanguageDef& language);

/// Whether a file (by the last component of its path) is of the language's family.
bool file_in_language_family(std::string_view language_id, std::string_view path);

/// A line of a rope text without its ending.
void rope_line_text(const core::Rope& text, std::uint64_t line, std::string& out);

} // namespace quorv::editor
