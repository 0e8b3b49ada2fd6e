#pragma once

#include "quorv-search/capture_regex.h"
#include "quorv-syntax/language.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Definitions found without a language server: a fixed, language-independent list of line
// patterns built around one identifier and joined into one expression.
namespace quorv::editor {

/// What a definition pattern recognises.
enum class DefinitionKind : std::uint8_t {
    /// Function, type, macro, constant, module, enum member.
    Definition = 0,
    /// A variable binding or initialised declaration.
    Binding = 1,
    /// An assignment; the first one counts as the definition.
    Assignment = 2,
    Parameter = 3,
};

/// Which further check a hit of the pattern needs.
enum class DefinitionMode : std::uint8_t {
    None = 0,
    /// Rejected when a flow keyword stands before the name.
    NoFlowKeyword = 1,
    /// C-style declaration checks.
    CDeclaration = 2,
    /// For "c" and "objective-c": only at column 0 after a declaration-prefix line.
    CColumnZero = 3,
    /// C family only, after a declaration-prefix line.
    CAfterPrefix = 4,
    /// Only inside an enum body.
    EnumBody = 5,
};

struct DefinitionPattern {
    /// Holds exactly one group "(?P<NAME>...)" around the identifier.
    std::string source;
    DefinitionKind kind = DefinitionKind::Definition;
    DefinitionMode mode = DefinitionMode::None;
};

/// One pattern of a built query: its group number in the combined expression.
struct DefinitionQueryPattern {
    std::size_t group = 0;
    DefinitionKind kind = DefinitionKind::Definition;
    DefinitionMode mode = DefinitionMode::None;
};

/// A compiled definition search for one identifier; built once per search.
struct DefinitionQuery {
    std::string name;
    std::vector<DefinitionQueryPattern> patterns;
    search::CaptureRegex regex;
    bool case_insensitive = false;
};

/// Whether the language compares names without case, for this name (names that begin with
/// one of the language's sigils keep their case).
bool definition_case_insensitive(std::string_view name, const syntax::LanguageDef& language);

/// The patterns for the name, in order: 30, or 34 with the local ones.
enum class DefinitionLocals : std::uint8_t {
    Without,
    With,
};
std::vector<DefinitionPattern> definition_patterns(std::string_view name, DefinitionLocals locals);

/// The combined expression: the patterns joined by "|", pattern i's group renamed "k" + i,
/// "(?i)" in front when case-insensitive.
std::string definition_regex_source(const std::vector<DefinitionPattern>& patterns,
                                    bool case_insensitive);

/// None for a name holding white space or an expression that does not compile.
std::optional<DefinitionQuery> definition_query_new(std::string_view name, DefinitionLocals locals,
                                                    bool case_insensitive);

} // namespace quorv::editor
