#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::editor {
struct Document;
} // namespace quorv::editor

namespace quorv::app {

/// The last component of a path as text (invalid UTF-8 replaced); the whole path as text when it
/// has no file name (a root, or a path ending in "..").
std::string path_file_name_string(const std::filesystem::path& path);

/// The components of a path as texts: the root as "/", "." and ".." as themselves, names with
/// invalid UTF-8 replaced. Empty for an empty path.
std::vector<std::string> path_component_strings(const std::filesystem::path& path);

/// The host of a remote-form path; none for a local one.
std::optional<std::string> host_path_host(const std::filesystem::path& path);

/// The name that picks a document's file-kind icon: its file name, or for a document without a
/// path its title up to the first " · ".
std::string document_icon_name(const editor::Document& doc);

} // namespace quorv::app
