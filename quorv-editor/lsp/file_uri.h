#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorv::editor {

/// "file://" and the percent-encoded path (the host's path for the local form of a remote
/// path, a Windows drive letter upper-cased); none for a relative path.
std::optional<std::string> path_to_file_uri(const std::filesystem::path& path);

/// The path a "file://" URI names; `reference` (a workspace root or a document's path) tells
/// whether it belongs to a remote host. None when the URI cannot be converted.
std::optional<std::filesystem::path> file_uri_to_path(const std::filesystem::path& reference,
                                                      std::string_view uri);

/// The path as its host sees it: the path itself when local, the absolute host path of the
/// local form of a remote path.
std::filesystem::path remote_host_path(const std::filesystem::path& path);

/// Keeps ASCII letters, digits and "-./:_~"; every other byte becomes "%XX".
std::string percent_encode_path(std::string_view path);

/// Decodes "%XX" escapes; none for a malformed escape.
std::optional<std::string> percent_decode(std::string_view text);

} // namespace quorv::editor
