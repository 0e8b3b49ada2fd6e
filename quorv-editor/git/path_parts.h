#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace quorv::editor {

/// The components of `path` after those of `root` when it lies at or below it (whole
/// components; empty ones, as from repeated or trailing separators, skipped); none otherwise.
std::optional<std::vector<std::filesystem::path>>
path_components_below(const std::filesystem::path& root, const std::filesystem::path& path);

} // namespace quorv::editor
