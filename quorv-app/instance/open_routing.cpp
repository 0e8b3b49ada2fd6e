/*
 * Decides which window takes a path, working on a description of the windows and returning a plan
 * for the caller to carry out; nothing here opens or changes a window. Open requests are reduced
 * to a first folder and a first file, then tried against owners and fallback windows in turn,
 * while added folders start from the last used local window. The fallbacks share one selection
 * helper that differs in its filter and tie rule. The disk is consulted to recognise directories
 * and see through links, so answers can change with it.
 */
#include "quorv-app/instance/open_routing.h"

#include "quorv-backend/target.h"
#include "quorv-config/project/project_files.h"
#include "quorv-editor/document/document_path.h"

#include <filesystem>
#include <system_error>

namespace quorv::app {

namespace {

// Counts named components, leaving out the root and the empty part a trailing slash yields, so
// "/p/a" and "/p/a/" both count 2.
std::size_t path_depth(const std::string& path)
{
    std::size_t count = 0;
    for (const std::filesystem::path& part : std::filesystem::path(path)) {
        if (!part.empty() && part != "/")
            ++count;
    }
    return count;
}

const RoutingWindow* find_routing_window(const RoutingView& view, std::uint32_t number)
{
    for (const RoutingWindow& window : view.windows) {
        if (window.number == number)
            return &window;
    }
    return nullptr;
}

bool is_local_window(const RoutingWindow& window)
{
    return !window.root || !window.remote;
}

bool is_empty_window(const RoutingWindow& window)
{
    return !window.root && window.blank;
}

/// The focused window when it passes `keep`, else the window `pick` prefers among those that
/// do.
template <typename Keep, typename Better>
std::optional<std::uint32_t> choose_window(const RoutingView& view, Keep keep, Better better)
{
    // The focused number may name no window in the view; the choice then falls through to the
    // scan, as it does when `keep` turns the focused window down.
    if (view.focused) {
        const RoutingWindow* focused = find_routing_window(view, *view.focused);
        if (focused != nullptr && keep(*focused))
            return focused->number;
    }
    const RoutingWindow* chosen = nullptr;
    // `better` gets the candidate first and the current choice second, so a constant false keeps
    // the first match and "not lower" keeps the last of equals.
    for (const RoutingWindow& window : view.windows) {
        if (keep(window) && (chosen == nullptr || better(window, *chosen)))
            chosen = &window;
    }
    return chosen != nullptr ? std::optional(chosen->number) : std::nullopt;
}

bool local_dir_exists(const std::string& path)
{
    std::error_code error;
    return !backend::path_is_remote(path) && std::filesystem::is_directory(path, error);
}

} // namespace

std::optional<std::string> target_folder(const std::string& path)
{
    if (local_dir_exists(path))
        return editor::path_normalize(path);
    if (!backend::path_is_remote(path) && config::project_file_kind(path))
        return editor::path_normalize(std::filesystem::path(path).parent_path().string());
    return std::nullopt;
}

std::string resolve_existing_prefix(const std::string& path)
{
    if (path.empty() || backend::path_is_remote(path))
        return path;
    std::filesystem::path current(path);
    std::filesystem::path rest;
    for (;;) {
        std::error_code error;
        const std::filesystem::path canonical = std::filesystem::canonical(current, error);
        // For "/link/sub/a/b" where only "/link/sub" exists, two rounds fail and move "b" and then
        // "a" into `rest`; the third succeeds and appends "a/b" to the canonical folder.
        if (!error)
            return rest.empty() ? canonical.string() : (canonical / rest).string();
        // Only a root or an empty path is left to try, which ends the loop for a path with no
        // resolvable ancestor.
        if (!current.has_relative_path())
            return path;
        rest = rest.empty() ? current.filename() : current.filename() / rest;
        current = current.parent_path();
    }
}

bool path_inside_folder(const std::string& folder, const std::string& path,
                        const std::string& resolved)
{
    if (editor::path_strip_prefix(path, folder))
        return true;
    if (backend::path_is_remote(folder))
        return false;
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(folder, error);
    return !error && editor::path_strip_prefix(resolved, canonical.string()).has_value();
}

std::optional<std::uint32_t> window_for_path(const RoutingView& view, const std::string& path)
{
    const std::string resolved = resolve_existing_prefix(path);
    std::optional<std::uint32_t> best;
    std::size_t best_depth = 0;
    const auto consider = [&](std::uint32_t number, const std::string& folder) {
        if (!path_inside_folder(folder, path, resolved))
            return;
        const std::size_t depth = path_depth(folder);
        // `>=` lets a later folder replace an equally deep one: with "/p" as the root of window 1
        // and added to window 2, both of depth 1, "/p/file.txt" goes to window 2.
        if (!best || depth >= best_depth) {
            best = number;
            best_depth = depth;
        }
    };
    for (const RoutingWindow& window : view.windows) {
        if (window.root)
            consider(window.number, *window.root);
    }
    for (const RoutingWindow& window : view.windows) {
        for (const std::string& folder : window.added_folders)
            consider(window.number, folder);
    }
    return best;
}

std::optional<std::uint32_t> local_target_window(const RoutingView& view)
{
    // On equal focus order the later window wins, hence "not lower".
    return choose_window(view, is_local_window, [](const RoutingWindow& a, const RoutingWindow& b) {
        return a.focus_order >= b.focus_order;
    });
}

std::optional<std::uint32_t> find_empty_window(const RoutingView& view)
{
    return choose_window(view, is_empty_window,
                         [](const RoutingWindow&, const RoutingWindow&) { return false; });
}

std::optional<std::uint32_t> window_find_folder_owner(const RoutingView& view,
                                                      const std::string& folder)
{
    // Only roots are compared; a folder merely added to a workspace does not make its window the
    // owner.
    for (const RoutingWindow& window : view.windows) {
        if (window.root && editor::path_equal(*window.root, folder))
            return window.number;
    }
    return std::nullopt;
}

bool path_is_local_dir(const std::string& path)
{
    return !path.empty() && path.front() == '/' && local_dir_exists(path);
}

TargetPlan plan_open_targets(const RoutingView& view, const std::vector<OpenTarget>& opens,
                             const std::vector<DiffPair>& diffs)
{
    std::vector<std::string> candidates;
    for (const OpenTarget& target : opens)
        candidates.push_back(target.path);
    for (const DiffPair& pair : diffs)
        candidates.push_back(pair.right);

    std::optional<std::string> folder;
    std::optional<std::string> file;
    for (const std::string& path : candidates) {
        std::optional<std::string> as_folder = target_folder(path);
        // The first of each sort is kept. A second folder must not slip into the file branch,
        // hence the repeated test of `as_folder`.
        if (as_folder && !folder)
            folder = std::move(as_folder);
        else if (!as_folder && !file)
            file = path;
    }

    TargetPlan plan;
    if (folder) {
        plan.folder = folder;
        if ((plan.window = window_find_folder_owner(view, *folder)))
            return plan;
        if ((plan.window = find_empty_window(view)))
            plan.open_folder_in_window = true;
        return plan;
    }
    if (file && !backend::path_is_remote(*file)) {
        plan.window = window_for_path(view, *file);
        if (!plan.window)
            plan.window = local_target_window(view);
        return plan;
    }
    if (file)
        plan.window = window_for_path(view, *file);
    // Reached by a remote file that no folder holds and by a request without targets. The focused
    // window is taken whether or not it is local or blank, provided the view lists it.
    if (!plan.window && view.focused && find_routing_window(view, *view.focused) != nullptr)
        plan.window = view.focused;
    if (!plan.window)
        plan.window = find_empty_window(view);
    return plan;
}

std::optional<AddPlan> plan_add_folders(const RoutingView& view,
                                        const std::vector<std::string>& adds)
{
    AddPlan plan;
    const std::optional<std::uint32_t> target = local_target_window(view);
    const RoutingWindow* window = target ? find_routing_window(view, *target) : nullptr;
    std::size_t first_added = 0;
    // With a root present `first_added` stays 0 and the whole list is filtered below; the plan is
    // returned even when no entry is a local folder.
    if (window != nullptr && window->root) {
        plan.window = window->number;
    } else {
        while (first_added < adds.size() && !path_is_local_dir(adds[first_added]))
            ++first_added;
        if (first_added == adds.size())
            return std::nullopt;
        plan.new_window_folder = editor::path_normalize(adds[first_added]);
        ++first_added;
        // A folderless window that is not blank is left alone: `window` stays unset, which asks
        // for a new one.
        if (window != nullptr && is_empty_window(*window)) {
            plan.window = window->number;
            plan.open_in_window = true;
        }
    }
    // Starts past the folder that became the workspace: for {file, a, b} without a root, the file
    // is skipped, "a" opens and only "b" is added.
    for (std::size_t i = first_added; i < adds.size(); ++i) {
        if (path_is_local_dir(adds[i]))
            plan.added.push_back(editor::path_normalize(adds[i]));
    }
    return plan;
}

} // namespace quorv::app
