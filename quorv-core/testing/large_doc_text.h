#pragma once

#include "quorv-core/text/doc_text.h"
#include "quorv-core/text/large_text.h"

#include <cstdint>
#include <string>

namespace quorv::testing {

/// A document text in its large form over `text` held in memory, with the original file's
/// counts (chars, line feeds, longest line in bytes) computed here instead of by indexing.
core::DocText large_doc_text(const std::string& text,
                             std::uint64_t line_cap = core::large_line_byte_cap);

} // namespace quorv::testing
