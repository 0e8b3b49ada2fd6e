#pragma once

#include "quorv-app/app/app_message.h"
#include "quorv-editor/document/document.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorv::app {

struct WindowState;

/// What a window asks of the event loop, which alone can create, raise or close windows. The
/// loop applies the list after each event.
struct WindowRequest {
    enum class Kind : std::uint8_t {
        /// A new window on the folder in `paths`, or the window that has it raised.
        OpenFolder = 0,
        /// A new window without a folder, with the file in `paths` in a tab.
        OpenFile = 1,
        /// A new window taking the documents in `payload` from window `window`.
        MoveDocuments = 2,
        /// As `OpenFolder`, at start-up.
        OpenFolderAtStart = 3,
        /// Raise and focus window `window`, with the activation token in `text`.
        Raise = 4,
        /// Apply the stored-state change in `payload` to every window's state copy (not to
        /// window `window` when `flag` is set).
        StateChange = 5,
        /// Every window follows the move of `paths[0]` to `text`.
        PathMoved = 6,
        /// Window `window` shows a drag-and-drop hover over `paths` (`flag`: hovering).
        DragHover = 7,
        /// `paths` were dropped onto window `window`.
        Drop = 8,
        /// The user asked to quit from window `window`: every window is asked about its
        /// unsaved documents, as when the program is told to end.
        Quit = 9,
        /// The user asked to close window `window`, as with the window system's close button.
        CloseWindow = 10,
        /// Window `window` is minimised, or maximised or restored, from its own title bar's
        /// controls.
        Minimise = 11,
        ToggleMaximised = 12,
        /// The theme mode (`flag`: auto 0, dark 1, light 2) changed: every window takes the
        /// theme the mode picks.
        ThemeMode = 13,
        /// As `Quit`, and the program starts again once it has ended.
        Restart = 14,
        /// Window `window` stays above the others, or no longer does.
        ToggleAlwaysOnTop = 15,
    };
    Kind kind = Kind::OpenFolder;
    std::vector<std::string> paths;
    std::optional<std::string> text;
    std::uint32_t window = 0;
    std::uint8_t flag = 0;
    std::shared_ptr<BoxedPayload> payload;
};

using WindowRequests = std::vector<WindowRequest>;

/// A request of `kind` on `paths` for window `window`, its other fields empty.
WindowRequest make_window_request(WindowRequest::Kind kind, std::vector<std::string> paths = {},
                                  std::uint32_t window = 0);

/// The payload of a `MoveDocuments` request: the documents leaving their window, taken out by
/// the window that receives them.
struct MovedDocuments final : BoxedPayload {
    std::vector<editor::Document> documents;
};

/// The payload of a `StateChange` request: the change each window applies to its copy of the
/// stored state (and the views that depend on it).
struct SharedWindowChange final : BoxedPayload {
    std::function<void(WindowState& window)> apply;
};

void push_window_request(WindowRequests& requests, WindowRequest request);

/// Empties the list in the order the loop applies it: the state, move, hover and drop
/// requests first, then the window requests, each group in list order.
std::vector<WindowRequest> take_window_requests(WindowRequests& requests);

/// A path to open, with an optional (line, column) to go to.
struct OpenEntry {
    std::string path;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> position;

    friend bool operator==(const OpenEntry&, const OpenEntry&) = default;
};

/// The entries with `old_base` replaced by `new_base` where a path lies in it (whole path
/// components); other entries and every position unchanged.
std::vector<OpenEntry> open_request_remap(const std::vector<OpenEntry>& entries,
                                          std::string_view old_base, std::string_view new_base);

/// Copies of the root folder paths of the window's workspace, in order.
std::vector<std::string> workspace_folder_paths(const WindowState& window);

/// Where a folder opens.
enum class FolderOpenWhere : std::uint8_t {
    /// In this window (or by activating the window that has it).
    Here,
    NewWindow,
    Ask,
};

struct FolderOpenFacts {
    bool has_workspace = false;
    /// The folder is this window's workspace root already.
    bool is_current_root = false;
    /// Another window has the folder open.
    bool open_elsewhere = false;
    /// The option open-folder-in: 0 this window, 1 a new window, 2 ask.
    std::uint8_t open_folder_in = 0;
    /// The window exists on screen (a dialog needs one).
    bool has_system_window = true;
};

FolderOpenWhere folder_open_where(const FolderOpenFacts& facts);

/// The texts of the where-to-open question, localised.
struct FolderOpenQuestion {
    std::string title;
    std::string detail;
    /// This window, new window, (add to project,) cancel; the cancel button is last.
    std::vector<std::string> buttons;
    std::string checkbox;
};

FolderOpenQuestion folder_open_question(std::string_view path, std::string_view current_folder,
                                        bool can_attach);

} // namespace quorv::app
