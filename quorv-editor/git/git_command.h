#pragma once

#include "quorv-core/result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorv::editor {

/// The git program a window runs.
struct GitExecutable {
    /// A path, or a name looked up on PATH.
    std::string program = "git";
};

/// Whether the user trusts a repository to run the programs its configuration names (filters,
/// fsmonitor hooks).
enum class RepoTrust : std::uint8_t {
    Trusted,
    Untrusted,
};

/// Variables every git run gets: no prompts on the terminal, no editors, no pager, no colour,
/// no optional locks that could disturb the user's own git, and the C locale so that its
/// messages read the same everywhere.
std::vector<std::pair<std::string, std::string>> git_controlled_environment();

/// Variables that point git at another repository than the one asked for; a local run removes
/// them from the inherited environment.
std::span<const std::string_view> git_redirecting_variables();

/// The options that start every git command line after the program (and "-C" with the
/// repository for a local run).
std::vector<std::string> git_common_options();

/// The file's path relative to the repository root with "/" separators, comparing whole
/// components (local paths with their links resolved where they exist). Fails with
/// "git-file-outside-repository" for a file outside the repository.
Result<std::string> git_repo_relative_path(const std::filesystem::path& repository,
                                           const std::filesystem::path& file);

/// The failure shown for git's standard error: the first line starting with "error:",
/// "fatal:", "! [" or "CONFLICT" (else the first non-blank line) without its "fatal: " and
/// "error: " prefixes, followed by up to three of the tab-indented lines after it when it ends
/// with a colon; "git-run-failed" when nothing is left.
Failure git_failure_text(std::string_view stderr_bytes);

} // namespace quorv::editor
