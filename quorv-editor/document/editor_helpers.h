#pragma once

#include "quorv-core/text/rope.h"
#include "quorv-core/units.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quorv::editor {

/// UTF-16 units of the first `p` chars (at most the text's length), each CR LF pair counted
/// once: the offsets language servers are told for a selection.
std::uint64_t text_utf16_offset_crlf_once(const core::Rope& text, CharIndex p);

/// The start path and its parents while they lie below `root` (not equal to it), nearest
/// first; empty for a start outside the root or equal to it.
std::vector<std::filesystem::path> path_ancestors_within(const std::filesystem::path& start,
                                                         const std::filesystem::path& root);

} // namespace quorv::editor
