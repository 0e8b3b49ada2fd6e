#pragma once

#include "quorv-core/text/rope.h"
#include "quorv-editor/navigation/token_kinds.h"
#include "quorv-editor/navigation/usages.h"
#include "quorv-editor/symbols/document_symbols.h"
#include "quorv-syntax/language.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Going to the definition of the identifier at the caret without a language server: the
// decision between showing its usages, jumping within the document and searching the
// workspace. The command applies the outcome; only the workspace searches run elsewhere.
namespace quorv::editor {

/// What the decision reads of the active document and window.
struct DefinitionRequest {
    const core::Rope* text = nullptr;
    const syntax::LanguageDef* language = nullptr;
    /// The identifier at the caret.
    std::string name;
    TextPosition caret;
    /// A large text has no local candidates and no local usages.
    bool large = false;
    bool folder_open = false;
    /// The document's file, for telling whether a receiver type is defined in it.
    std::optional<std::string> path;
    /// The function-like scopes of the document (first and last line), for the usages of a
    /// local.
    std::span<const LineRangeCandidate> scopes;
};

/// A guessed receiver type of a member, with the local definition to fall back to.
struct TypeHint {
    std::string type_name;
    std::optional<TextPosition> fallback;
};

struct DefinitionOutcome {
    enum class Kind : std::uint8_t {
        /// The name gives no query.
        Nothing,
        /// The caret is on a local definition: its uses in the enclosing function (none,
        /// one to go to, or a list).
        LocalUsages,
        /// The caret is on a global definition and a folder is open.
        WorkspaceUsages,
        /// A definition in the document; select `length` chars at `target`.
        JumpTo,
        /// Search the workspace for the definition.
        WorkspaceDefinition,
    };
    Kind kind = Kind::Nothing;
    /// LocalUsages: one entry per line, in order.
    std::vector<TextPosition> usages;
    TextPosition target;
    std::uint64_t length = 0;
    /// WorkspaceDefinition: whether the document had any candidates, and the receiver type.
    bool had_candidates = false;
    std::optional<TypeHint> type_hint;
    /// WorkspaceUsages and WorkspaceDefinition: the query the search takes.
    std::optional<UsageQuery> usage_query;
};

/// Decides what going to the definition does. Runs on the caller's thread; one pass over the
/// document's lines (candidates, occurrences and the receiver scan).
DefinitionOutcome go_to_definition_or_usages(const DefinitionRequest& request);

/// 1 when the file name without its extension equals the name, 0 when it holds it
/// otherwise, 2 when it does not hold it or there is no file name.
int path_stem_matches_name(std::string_view path, std::string_view name);

} // namespace quorv::editor
