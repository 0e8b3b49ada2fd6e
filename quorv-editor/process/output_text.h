#pragma once

#include <string_view>
#include <vector>

namespace quorv::editor {

/// The text without ASCII white space at either end, as outside programs' answers are read.
std::string_view trim_output(std::string_view text);

/// The lines of a program's output: split at line feeds, a carriage return ending a line removed;
/// a final line feed ends the last line rather than starting an empty one.
std::vector<std::string_view> output_lines(std::string_view text);

} // namespace quorv::editor
