#pragma once

#include "quorv-core/editing/document.h"

#include <cstdint>

namespace quorv::core {

/// Sets the indentation width of one document (the Vim shift width, the indentation menu): the
/// tab display width (1 to 16) when the document indents with tabs, else a spaces override of
/// that width (1 to 8), so that later detection cannot switch the document back.
void doc_set_indent_size(Document& doc, std::uint64_t width);

} // namespace quorv::core
