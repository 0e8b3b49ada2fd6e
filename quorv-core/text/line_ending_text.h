#pragma once

#include "quorv-core/text/doc_text.h"

#include <string_view>

namespace quorv::core {

/// The characters a line ending stands for: "\n", "\r\n" or "\r".
std::string_view line_ending_text(LineEnding ending);

} // namespace quorv::core
