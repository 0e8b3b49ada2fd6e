#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorv::config {
struct StateRecord;
} // namespace quorv::config

namespace quorv::app {

/// Whether the path's saved session holds more than its own folder, and how many folders it
/// lists; a project file without such a session counts as a group of none.
std::pair<bool, std::size_t> session_extra_folder_count(const config::StateRecord& record,
                                                        std::string_view path);

/// The name a recent entry is listed by: its alias, a project file's stem, or the folder name
/// with "+count" when its session holds more folders.
std::string recent_entry_display_name(const config::StateRecord& record, std::string_view path);

/// True when `other` would be listed like the target: a different path (component by component)
/// with the same display name on the same host, and both or neither a project file.
bool recent_entries_collide(std::string_view target, std::string_view target_name,
                            const std::optional<std::string>& target_host, bool target_project,
                            const config::StateRecord& record, std::string_view other);

/// The path's display name and its parent folder as shown beside it ("~" for the home folder,
/// "host:path" for a remote one); the parent text is empty when there is no parent.
std::pair<std::string, std::string> path_name_and_parent_text(std::string_view path,
                                                              const char* home);

/// The recent entry's own path followed by the folders of its saved session; empty for an
/// index outside the recent list.
std::vector<std::string> recent_entry_folders(const config::StateRecord& record, std::size_t index);

/// What the proposed folder of a new worktree is derived from.
struct WorktreeBase {
    /// The main worktree's folder, else the repository root; none without a repository.
    std::optional<std::filesystem::path> base;
    /// The configured folder that holds worktrees, if any ("~/" allowed).
    std::optional<std::string> worktree_root;
    /// The home folder, for "~/" and for the shown form; may be null.
    const char* home = nullptr;
};

/// A free folder for a worktree named `name`: beside the repository in "<repo>.worktrees" or
/// under the configured root in "<repo>", with "/" in the name turned into "-" and "-2", "-3"…
/// appended while the folder exists. None without a repository.
std::optional<std::filesystem::path> worktree_default_path(const WorktreeBase& from,
                                                           std::string_view name);

/// The proposed folder as shown in the worktree form ("…" stands for an empty name): relative
/// to the folder beside the repository, or home-relative under a configured root.
std::string worktree_default_path_text(const WorktreeBase& from, std::string_view name);

} // namespace quorv::app
