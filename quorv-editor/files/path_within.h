#pragma once

#include <filesystem>

namespace quorv::editor {

/// True when `path` lies at or below `base`, comparing whole components: "/p/ab" is not
/// within "/p/a". Local paths are compared with their symbolic links resolved where they
/// exist (as given otherwise); remote paths compare their normalised host paths and must be on
/// the same host. Touches the disk for local paths.
bool path_is_within(const std::filesystem::path& path, const std::filesystem::path& base);

/// The path with links resolved as far as it exists and the rest lexically normalised; remote
/// paths are returned normalised as their hosts see them, in remote form.
std::filesystem::path path_resolved_or_given(const std::filesystem::path& path);

/// True when the components of `base` start those of `path` (both already normalised);
/// a trailing separator does not count as a component.
bool path_starts_with_components(const std::filesystem::path& path,
                                 const std::filesystem::path& base);

} // namespace quorv::editor
