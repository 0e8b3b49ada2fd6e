#pragma once

#include "quorv-core/guarded.h"
#include "quorv-core/result.h"
#include "quorv-syntax/definition/rules.h"
#include "quorv-syntax/definition/syntax_definition.h"
#include "quorv-syntax/runtime/matcher.h"
#include "quorv-syntax/runtime/scanner_state.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorv::syntax {

/// Limits of one compiled language.
inline constexpr std::size_t max_modes = 128;
inline constexpr std::size_t max_expanded_rules = 512;
inline constexpr int max_fragment_depth = 8;
inline constexpr int max_base_links = 8;
inline constexpr int max_extends_depth = 4;

/// A definition compiled for the scanner. Immutable apart from the scanner cache, and shared
/// between the registry and every scan that uses it.
struct CompiledSyntax {
    std::vector<CompiledMode> modes;
    std::vector<CompiledRole> roles;
    /// Every keyword with the kind of the first list that names it (lower-cased in ASCII when
    /// the language ignores case).
    std::map<std::string, RuleKind, std::less<>> keywords;
    std::optional<std::uint16_t> first_line_mode;
    bool ignore_case = false;
    /// One per mode, same index.
    std::vector<ModeMatcherSet> matchers;
    mutable Guarded<ScannerCache> scanner_cache;
};

/// Registered definitions by id, copied from the registry for one compilation.
using DefinitionsById = std::map<std::string, SyntaxDefinition, std::less<>>;

/// Compiles `definition`, resolving `extends` against `registered`. The first problem ends it.
Result<std::shared_ptr<const CompiledSyntax>>
compile_syntax_modes(const SyntaxDefinition& definition, const DefinitionsById& registered);

/// The definition merged with its `extends` chain; `depth` is 0 at the top.
Result<SyntaxDefinition> resolve_syntax_extends(const SyntaxDefinition& definition,
                                                const DefinitionsById& registered, int depth);

} // namespace quorv::syntax
