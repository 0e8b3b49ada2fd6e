#pragma once

#include <string_view>

namespace quorv::syntax {

/// The bytes of a built-in definition text by file name ("cangjie.syntax"); empty for an
/// unknown name. The texts are compiled into the program.
std::string_view builtin_definition_text(std::string_view name);

} // namespace quorv::syntax
