/*
 * Turns recent entries into the names, parent texts and folder lists shown for them, and works out
 * where a new worktree would go. Display names come from an alias, the project file's stem or the
 * path, with a folder count added for grouped sessions; the collision check compares these same
 * names. The worktree functions all build on worktree_place, and the text version shortens the
 * path that worktree_default_path finds. Nothing here writes to disk, but the worktree functions
 * do probe the file system for existing entries.
 */
#include "quorv-app/workspace/recent_paths.h"

#include "quorv-app/app/path_display.h"
#include "quorv-app/cli/start_targets.h"
#include "quorv-app/view/tab_row_paths.h"
#include "quorv-backend/target.h"
#include "quorv-config/state/recent.h"
#include "quorv-i18n/localization.h"

#include <system_error>

namespace quorv::app {
namespace {

/// Compares component by component, so "." parts and a trailing "/" do not matter.
bool same_path(std::string_view a, std::string_view b)
{
    const auto normal = [](std::string_view text) {
        std::filesystem::path path = std::filesystem::path(text).lexically_normal();
        // "/a/./b/" normalizes to "/a/b/", which has no file name, so its parent "/a/b" is taken.
        // The root "/" has no relative part and stays as it is.
        return path.has_filename() || !path.has_relative_path() ? path : path.parent_path();
    };
    return normal(a) == normal(b);
}

bool path_exists(const std::filesystem::path& path)
{
    // Does not follow links, so a dangling link still counts as existing. So does an entry whose
    // status cannot be read, since just a definite "not found" gives false.
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() !=
           std::filesystem::file_type::not_found;
}

/// `text` with a leading home folder shown as "~".
std::string home_relative(const std::string& text, const char* home)
{
    if (home == nullptr || *home == '\0')
        return text;
    std::string_view base(home);
    // Stops at one character, so a home of "/" is not reduced to nothing.
    while (base.size() > 1 && base.back() == '/')
        base.remove_suffix(1);
    if (text == base)
        return "~";
    // The character after the home must be a slash: with "/home/me", "/home/me/src" becomes
    // "~/src" but "/home/mette" stays whole.
    if (text.size() > base.size() && text.starts_with(base) && text[base.size()] == '/')
        return "~" + text.substr(base.size());
    return text;
}

/// The folder that holds the repository's git directory: the nearest ancestor of `base` (itself
/// included) with a ".git" entry; `base` itself when none is found or the path is remote.
std::filesystem::path repository_main_folder(const std::filesystem::path& base)
{
    if (backend::path_is_remote(base))
        return base;
    for (std::filesystem::path folder = base;; folder = folder.parent_path()) {
        if (path_exists(folder / ".git"))
            return folder;
        // The root is its own parent and a relative path ends up empty; without this test the
        // climb would never end.
        if (folder == folder.parent_path() || folder.empty())
            return base;
    }
}

// Where a worktree goes: the repository's folder, the folder that will hold the worktree, and its
// name as a single path component.
struct WorktreePlace {
    std::filesystem::path main;
    std::filesystem::path parent;
    std::string name;
};

std::optional<WorktreePlace> worktree_place(const WorktreeBase& from, std::string_view name)
{
    if (!from.base)
        return std::nullopt;
    WorktreePlace place;
    place.main = repository_main_folder(*from.base);
    const std::string repo = path_file_name_string(place.main);
    // A base below the repository folder adds its parts to the name. With main "/src/app", base
    // "/src/app/tools/gen" and name "feature/x", the result is "tools-gen-feature-x". A base equal
    // to main gives "." and adds nothing.
    for (const std::filesystem::path& part : from.base->lexically_relative(place.main)) {
        if (part != ".")
            place.name += part.string() + "-";
    }
    place.name += name;
    for (char& c : place.name) {
        if (c == '/')
            c = '-';
    }
    if (from.worktree_root) {
        std::string root = *from.worktree_root;
        // Just the "~" is cut, so "~/wt" with home "/home/me" becomes "/home/me/wt", and the
        // repository's name is added below it.
        if (root.starts_with("~/") && from.home != nullptr)
            root = std::string(from.home) + root.substr(1);
        place.parent = std::filesystem::path(root) / repo;
    } else {
        place.parent = place.main.parent_path() / (repo + ".worktrees");
    }
    return place;
}

} // namespace

// The first value tells whether the entry stands for a group, the second how many extra folders
// its session has. A project file without such a session is a group with a count of 0.
std::pair<bool, std::size_t> session_extra_folder_count(const config::StateRecord& record,
                                                        std::string_view path)
{
    const config::SessionEntry* session = config::state_find_session(record.sessions, path);
    if (session != nullptr && !session->folders.empty())
        return {true, session->folders.size()};
    return {path_is_project_file(std::string(path)), 0};
}

std::string recent_entry_display_name(const config::StateRecord& record, std::string_view path)
{
    if (std::optional<std::string> alias = config::state_alias_for_path(record, path))
        return *alias;
    const std::string text(path);
    if (path_is_project_file(text))
        return backend::lossy_utf8(std::filesystem::path(text).stem().string());
    std::string name = path_display_name(path);
    // Project files have returned above, so a grouped entry here has a session with at least one
    // extra folder.
    const auto [grouped, count] = session_extra_folder_count(record, path);
    if (!grouped)
        return name;
    return i18n::format_localized_message_current("workspace-group-count",
                                                  {{"name", name}, {"count", count}});
}

// Tells whether two different entries would look alike: same display name, same host, and both or
// neither a project file. Two spellings of one path do not collide.
bool recent_entries_collide(std::string_view target, std::string_view target_name,
                            const std::optional<std::string>& target_host, bool target_project,
                            const config::StateRecord& record, std::string_view other)
{
    if (same_path(target, other))
        return false;
    return recent_entry_display_name(record, other) == target_name &&
           host_path_host(std::string(other)) == target_host &&
           path_is_project_file(std::string(other)) == target_project;
}

std::pair<std::string, std::string> path_name_and_parent_text(std::string_view path,
                                                              const char* home)
{
    std::string name = path_display_name(path);
    const std::filesystem::path full(path);
    const std::filesystem::path parent = full.parent_path();
    if (parent.empty() || parent == full)
        return {std::move(name), {}};
    if (backend::path_is_remote(full)) {
        // At the top of a remote path the parent may no longer be a remote path, so the full path
        // is shown instead.
        const std::filesystem::path& shown = backend::path_is_remote(parent) ? parent : full;
        return {std::move(name), backend::remote_path_label(shown).value_or(shown.string())};
    }
    return {std::move(name), home_relative(backend::lossy_utf8(parent.string()), home)};
}

std::vector<std::string> recent_entry_folders(const config::StateRecord& record, std::size_t index)
{
    if (index >= record.recent.size())
        return {};
    // The entry's own path comes first, followed by its session's extra folders.
    std::vector<std::string> folders{record.recent[index]};
    if (const config::SessionEntry* session =
            config::state_find_session(record.sessions, record.recent[index]))
        folders.insert(folders.end(), session->folders.begin(), session->folders.end());
    return folders;
}

std::optional<std::filesystem::path> worktree_default_path(const WorktreeBase& from,
                                                           std::string_view name)
{
    const std::optional<WorktreePlace> place = worktree_place(from, name);
    if (!place)
        return std::nullopt;
    std::filesystem::path candidate = place->parent / place->name;
    // Tries "x", "x-2", "x-3" and so on until one is free. Nothing is created or reserved, so the
    // result holds just for the moment of the check.
    for (int n = 2; path_exists(candidate); ++n)
        candidate = place->parent / (place->name + "-" + std::to_string(n));
    return candidate;
}

std::string worktree_default_path_text(const WorktreeBase& from, std::string_view name)
{
    // An empty name is shown as an ellipsis, so a preview is possible before a name is typed.
    const std::string_view shown_name = name.empty() ? std::string_view("…") : name;
    const std::optional<std::filesystem::path> path = worktree_default_path(from, shown_name);
    if (!path)
        return {};
    if (from.worktree_root)
        return home_relative(backend::lossy_utf8(path->string()), from.home);
    // The base has a value here, because worktree_default_path returns nothing without one. The
    // text is relative to the folder beside the repository, as in "app.worktrees/x".
    const std::filesystem::path beside = repository_main_folder(*from.base).parent_path();
    return backend::path_relative_to(*path, beside).value_or(backend::lossy_utf8(path->string()));
}

} // namespace quorv::app
