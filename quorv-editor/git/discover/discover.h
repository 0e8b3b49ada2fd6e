#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Where repositories are and how paths are written for git. Helpers that touch the file
// system work on local and remote-form paths alike, batch their metadata look-ups (one round
// trip per host) and block.

namespace quorv::editor {

/// True when the path is not in the remote form.
bool path_is_local(const std::filesystem::path& path);

/// Whether the text can name a new folder for a clone: one ordinary component, no separator,
/// no leading "-".
bool git_clone_folder_name_valid(std::string_view text);

/// The folder a clone of the URL gets by default ("host:owner/project.git" gives "project").
std::optional<std::string> git_clone_folder_name_from_url(std::string_view url);

/// Per folder, whether it is a repository: its ".git" is a file (a worktree or submodule
/// link), or the "HEAD" in its ".git" folder is a regular file.
std::vector<bool> git_nested_repo_flags(std::span<const std::filesystem::path> folders);

/// The repositories among the first 4096 entries of a folder, sorted case-insensitively by
/// name, after the repository that holds the folder itself when there is one.
std::vector<std::filesystem::path> git_repositories_in_folder(const std::filesystem::path& folder);

/// The path itself or its nearest ancestor that is a repository (a remote path never reaches
/// the local folders of its prefix).
std::optional<std::filesystem::path> git_enclosing_repository(const std::filesystem::path& path);

/// The outermost repository reached from a repository root through the git folders that hold
/// it: a submodule or linked worktree leads to its superproject, a repository that merely lies
/// in another one's folder stays itself.
std::filesystem::path git_outer_repository(const std::filesystem::path& path);

/// The text under which git, running for the repository, is given the path: the host's own
/// path (Windows form on Windows hosts) when both are on the same host, else the path's text.
std::string git_path_argument(const std::filesystem::path& repository,
                              const std::filesystem::path& path);

/// The editor's `HOME`, when set.
std::optional<std::filesystem::path> env_home_dir();

/// A Windows path into a WSL distribution, taken apart.
struct WslUncPath {
    /// The prefix up to the distribution name, with the server and a trailing backslash.
    std::string unc_root;
    std::string distribution;
    /// "/" and the components inside the distribution.
    std::string path;

    friend bool operator==(const WslUncPath&, const WslUncPath&) = default;
};

/// Parses "\\wsl$\Distro\..." and "\\wsl.localhost\Distro\..." (either slash, optional
/// "\\?\UNC\" prefix); none for anything else.
std::optional<WslUncPath> wsl_unc_path_parse(std::string_view text);

} // namespace quorv::editor
