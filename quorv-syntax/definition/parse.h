#pragma once

#include "quorv-core/result.h"
#include "quorv-syntax/definition/syntax_definition.h"

#include <span>
#include <string>
#include <string_view>

namespace quorv::syntax {

/// Reads one definition text. Checks the shape of every line and stores its tokens; kinds,
/// mode names, fragments and regexes are resolved by compilation. The first problem ends the
/// parse (a definition problem, see definition_error.h); nothing partial is returned.
Result<SyntaxDefinition> parse_syntax_definition(std::string source_path, std::string_view text);

/// One line of a mode or fragment block, already cut into tokens.
Result<RuleItem> parse_rule_line(std::span<const std::string> tokens,
                                 const SourceLocation& location);

} // namespace quorv::syntax
