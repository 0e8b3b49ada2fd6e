#pragma once

#include "quorv-core/result.h"

#include <string>
#include <string_view>

namespace quorv::syntax {

/// The message id of every problem found in a definition text, in its compilation or in a
/// rule pattern. Its one argument, "problem", is a finished English text that begins with
/// the place it concerns (source name, ":", line number): definition authors read these
/// texts as they are, like a compiler's diagnostics.
inline constexpr std::string_view definition_problem_id = "editor-syntax-definition-problem";

Failure definition_failure(std::string problem);

/// The text carried by a failure made by `definition_failure`; empty for any other failure.
std::string_view definition_problem(const Failure& failure);

} // namespace quorv::syntax
