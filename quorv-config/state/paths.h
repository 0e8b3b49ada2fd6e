#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorv::config {

/// Paths in the state record are raw bytes compared by components: repeated separators, a
/// trailing separator and "." components inside the path make no difference; the comparison
/// is case-sensitive and ".." is a component like any other.
bool state_paths_equal(std::string_view a, std::string_view b);

/// Orders paths by their components, so that paths equal by components are one key.
struct PathLess {
    // The standard library looks for this name.
    using is_transparent = void; // NOLINT(readability-identifier-naming)
    bool operator()(std::string_view a, std::string_view b) const;
};

/// True when the components of `folder` lead the components of `path` (the folder itself
/// included).
bool state_path_under(std::string_view path, std::string_view folder);

/// `path` moved from under `old_folder` to under `new_folder`: the new folder followed by the
/// remaining components (the new folder alone when none remain). None when the path does not
/// lie under the old folder.
std::optional<std::string> state_path_rebase(std::string_view path, std::string_view old_folder,
                                             std::string_view new_folder);

/// The text a path is written as: UTF-8, each invalid sequence replaced by U+FFFD.
std::string state_path_text(std::string_view path);

} // namespace quorv::config
