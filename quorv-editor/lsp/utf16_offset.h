#pragma once

#include "quorv-core/text/rope.h"
#include "quorv-core/units.h"

#include <cstdint>

namespace quorv::editor {

/// UTF-16 units of the first `p` chars (at most the text's length), each CR LF pair counted
/// once: the offsets language servers are told for a selection.
std::uint64_t text_utf16_offset_crlf_once(const core::Rope& text, CharIndex p);

} // namespace quorv::editor
