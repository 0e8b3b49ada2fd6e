#pragma once

#include <filesystem>
#include <vector>

namespace quorv::editor {

/// The start path and its parents while they lie below `root` (not equal to it), nearest
/// first; empty for a start outside the root or equal to it.
std::vector<std::filesystem::path> path_ancestors_within(const std::filesystem::path& start,
                                                         const std::filesystem::path& root);

} // namespace quorv::editor
