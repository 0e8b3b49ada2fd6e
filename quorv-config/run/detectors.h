#pragma once

#include "quorv-config/run/detect.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The detectors of the build tools and package managers, and the file helpers they share.
// Each takes a folder and gives its commands in its own order; a missing or unreadable input
// only removes commands.
namespace quorv::config::detail {

using Commands = std::vector<DetectedCommand>;

/// True when the path's metadata can be read (following links), whatever its kind.
bool path_exists(const std::filesystem::path& path);
bool path_is_folder(const std::filesystem::path& path);
/// The whole file, or none when it cannot be read.
std::optional<std::string> read_text(const std::filesystem::path& path);
/// The folder's entries sorted by name bytes; empty when it cannot be listed.
std::vector<std::filesystem::path> sorted_entries(const std::filesystem::path& folder);
/// The text after the last "." of a name, unless that dot is the first character.
std::optional<std::string_view> name_extension(std::string_view name);
/// Calls `fn` with every line of `text` (split at line feeds) until it returns true.
template <typename Fn>
bool any_line(std::string_view text, Fn fn)
{
    for (;;) {
        const std::size_t end = text.find('\n');
        if (fn(text.substr(0, end)))
            return true;
        if (end == std::string_view::npos)
            return false;
        text.remove_prefix(end + 1);
    }
}

Commands detect_node_scripts(const std::filesystem::path& folder);
Commands detect_deno_tasks(const std::filesystem::path& folder);
Commands detect_python(const std::filesystem::path& folder);
Commands detect_ruby(const std::filesystem::path& folder);
Commands detect_php(const std::filesystem::path& folder);
Commands detect_elixir(const std::filesystem::path& folder);
/// "uv run python" or "poetry run python" when the folder's lock file says so.
std::optional<std::string> python_project_runner(const std::filesystem::path& folder);

Commands detect_cargo(const std::filesystem::path& folder);
Commands detect_go(const std::filesystem::path& folder);
Commands detect_swift(const std::filesystem::path& folder);
Commands detect_zig(const std::filesystem::path& folder);
Commands detect_dart(const std::filesystem::path& folder);
/// The quoted strings of the first `key = [...]` line anywhere in a TOML text.
std::vector<std::string> toml_string_array(std::string_view text, std::string_view key);

Commands detect_maven(const std::filesystem::path& folder);
Commands detect_gradle(const std::filesystem::path& folder);
Commands detect_dotnet(const std::filesystem::path& folder);
Commands detect_cmake(const std::filesystem::path& folder);
Commands detect_make(const std::filesystem::path& folder);
Commands detect_just(const std::filesystem::path& folder);
/// The names before ":" of make-style rules, in order of first appearance; assignments with
/// ":=" and special targets starting with "." are left out.
std::vector<std::string> run_colon_targets(std::string_view text);

} // namespace quorv::config::detail
