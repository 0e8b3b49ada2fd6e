#pragma once

#include "quorv-app/instance/open_request.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which window a request to open something goes to. The choices are pure functions over a
// description of the windows, so that they can be checked without a window system; the
// shell-side code that carries a request out lives in `lifecycle.h`.

namespace quorv::app {

/// What the routing needs to know of one window that is not taken down.
struct RoutingWindow {
    std::uint32_t number = 0;
    /// The workspace root, when the window has a folder open.
    std::optional<std::string> root;
    /// Folders added to the window's workspace beside its root, in order.
    std::vector<std::string> added_folders;
    /// The workspace is on a remote host.
    bool remote = false;
    /// No document at all, or only an untouched untitled tab.
    bool blank = false;
    /// The focus serial of the window's last focus; higher was used later.
    std::uint64_t focus_order = 0;
};

/// The windows, in list order, and the number of the focused one.
struct RoutingView {
    std::vector<RoutingWindow> windows;
    std::optional<std::uint32_t> focused;
};

/// The path with its deepest existing ancestor (the path itself first) replaced by its
/// canonical form and the rest appended; unchanged when nothing of it can be made canonical or
/// it is in the remote form.
std::string resolve_existing_prefix(const std::string& path);

/// Whether `path` lies in `folder` (whole components, the folder itself included): as given,
/// or else through the folder's canonical form against `resolved` (the path's
/// `resolve_existing_prefix`), so that links on either side do not hide the match.
bool path_inside_folder(const std::string& folder, const std::string& path,
                        const std::string& resolved);

/// The window whose root or added folder contains the path most deeply (most components);
/// on equal depth the one found last, roots searched before added folders, each in window
/// order. None when no folder contains it.
std::optional<std::uint32_t> window_for_path(const RoutingView& view, const std::string& path);

/// Among the local windows (no folder, or a folder not on a remote host): the focused one,
/// else the one focused most recently (the later window on a tie).
std::optional<std::uint32_t> local_target_window(const RoutingView& view);

/// Among the blank windows without a folder: the focused one, else the first.
std::optional<std::uint32_t> find_empty_window(const RoutingView& view);

/// The window whose root is exactly this folder.
std::optional<std::uint32_t> window_find_folder_owner(const RoutingView& view,
                                                      const std::string& folder);

/// The folder a target stands for: a local folder itself, or a project file's folder; none for
/// anything else.
std::optional<std::string> target_folder(const std::string& path);

/// True for a non-empty absolute local path naming a directory; false on any error.
bool path_is_local_dir(const std::string& path);

/// Where the targets of an open request go.
struct TargetPlan {
    /// The folder that becomes (or already is) the chosen window's workspace; none when the
    /// targets hold no folder.
    std::optional<std::string> folder;
    /// The window chosen; none when a new window must be made (on `folder` when given).
    std::optional<std::uint32_t> window;
    /// The chosen window gets `folder` as its workspace (an empty window was chosen for it).
    bool open_folder_in_window = false;
};

/// Chooses the window for opens and comparisons: a folder among the targets (first wins) goes
/// to the window that has it, else to an empty window, else to a new one; a file goes to the
/// window whose folder holds it most deeply, else to the last used local window (remote files:
/// the focused window, else an empty one), else to a new window. A comparison counts as its
/// right-hand file.
TargetPlan plan_open_targets(const RoutingView& view, const std::vector<OpenTarget>& opens,
                             const std::vector<DiffPair>& diffs);

/// Where the folders of an add request go.
struct AddPlan {
    /// The window that receives the folders; none when a new window must be opened on
    /// `new_window_folder` first.
    std::optional<std::uint32_t> window;
    /// The folder a new window (or the chosen folderless window) opens as its workspace.
    std::optional<std::string> new_window_folder;
    /// The chosen window has no folder and nothing in it: `new_window_folder` opens there.
    bool open_in_window = false;
    /// Folders added to the receiving window's workspace, in order (only local folders).
    std::vector<std::string> added;
};

/// Chooses the window for `--add` folders: the last used local window when it has a folder;
/// otherwise the first local folder opens as a workspace (in that window when it is empty,
/// else in a window of its own) and the rest are added to it. None when no entry is a local
/// folder and no window with a folder can take them.
std::optional<AddPlan> plan_add_folders(const RoutingView& view,
                                        const std::vector<std::string>& adds);

} // namespace quorv::app
