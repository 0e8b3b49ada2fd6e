#pragma once

#include "quorv-backend/io_error.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Looks inside a repository's git folder without running git. Every function works the same
// on local and remote-form paths and blocks on the file system; none walks up from the folder
// it is given.

namespace quorv::editor {

/// The operation a repository is in the middle of.
enum class GitOperation : std::uint8_t {
    Merge = 0,
    Rebase = 1,
    CherryPick = 2,
    Revert = 3,
};

struct GitRepoState {
    std::optional<std::filesystem::path> git_dir;
    std::optional<GitOperation> operation;

    friend bool operator==(const GitRepoState&, const GitRepoState&) = default;
};

/// The folder's ".git" folder, or where its ".git" file ("gitdir: ...") points; none when
/// neither holds.
std::optional<std::filesystem::path> git_dir_of(const std::filesystem::path& folder);

/// The git folder shared by all worktrees: the git folder's "commondir" followed, or the git
/// folder itself.
std::optional<std::filesystem::path> git_common_dir(const std::filesystem::path& folder);

/// The git folder and the operation its markers show (a rebase wins over a merge).
GitRepoState git_repo_state(const std::filesystem::path& folder);

/// The whole file as text; invalid UTF-8 fails with kind invalid data.
backend::IoResult<std::string> path_read_to_string(const std::filesystem::path& path);

/// `text` (a path as written on the base's host) taken relative to `base`; an absolute text
/// stands for itself on that host.
std::filesystem::path path_join_host(const std::filesystem::path& base, std::string_view text);

} // namespace quorv::editor
