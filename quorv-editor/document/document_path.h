#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Paths as documents know them: local paths in canonical form, remote paths as given, and
// comparisons component by component.
namespace quorv::editor {

/// Canonical local paths (the parent's canonical form plus the name for a file that does not
/// exist yet); remote paths as given.
std::string path_normalize(const std::string& path);
/// Two paths name the same file, compared component by component.
bool path_equal(std::string_view a, std::string_view b);

/// The rest of `path` below `folder` when the folder is a leading part of it.
std::optional<std::string> path_strip_prefix(std::string_view path, std::string_view folder);

/// The entries of a per-path map whose path lies in `old_folder`, keyed under `new_folder`.
template <typename V>
std::vector<std::pair<std::string, V>> pending_paths_moved(const std::map<std::string, V>& map,
                                                           const std::string& old_folder,
                                                           const std::string& new_folder)
{
    std::vector<std::pair<std::string, V>> out;
    for (const auto& [path, value] : map) {
        const std::optional<std::string> rest = path_strip_prefix(path, old_folder);
        if (!rest)
            continue;
        std::string moved = new_folder;
        if (!rest->empty()) {
            if (!moved.ends_with('/'))
                moved += '/';
            moved += *rest;
        }
        out.emplace_back(std::move(moved), value);
    }
    return out;
}

} // namespace quorv::editor
