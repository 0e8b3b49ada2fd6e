#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The one road that opens a path in a window: a folder goes to the folder opener, a document
// already open (or parked for another pane) is shown again, a new one is added pending and read
// in the background once it is the active tab. A single click may open a preview tab that the
// next one replaces, and the empty untitled tab a window starts with gives way in place.
// Event-loop thread only; nothing here reads a file.
namespace quorv::app {

struct WindowState;

struct OpenTabOptions {
    /// A single click that only looks at a file (the tree with `tree.previewOnClick` on).
    bool as_preview = false;
    /// The path came from outside the window (the command line, another launch): a file that
    /// failed to open before is read again, and a missing one opens as a new empty file.
    bool from_request = false;
};

/// Opens `path` in the window's current pane and makes its tab active.
void workspace_open_file_in_tab(WindowState& window, const std::string& path,
                                OpenTabOptions options = {});

/// Opens the paths in order, the last one active; only its text is read now.
void workspace_open_files_in_tabs(WindowState& window, std::span<const std::string> paths,
                                  OpenTabOptions options = {});

/// The index of the preview tab while the next single click may replace it: preview tabs are
/// on, it still exists and it was never edited.
std::optional<std::size_t> preview_tab_reusable(const WindowState& window);

/// The index of the window's start-up untitled tab while it may give way to a file: it is the
/// only tab and was never edited.
std::optional<std::size_t> startup_tab_replaceable(const WindowState& window);

/// Puts the tab at `new_index` in the place of the tab at `old_index`, which is discarded; the
/// tab row shows the new tab there without the opening animation.
void tab_replace(WindowState& window, std::size_t old_index, std::size_t new_index);

/// The name other features (search results, the tree's global operations) give an untitled
/// document: a NUL byte, "untitled-" and its id. No file operation accepts it.
std::string untitled_pseudo_path(std::uint64_t id);

/// The document id of an untitled pseudo path; none for any other text.
std::optional<std::uint64_t> parse_untitled_path_number(std::string_view path);

/// Puts the active tab's path first in the recently opened list (30 at most, no repeats).
void recently_opened_note_active(WindowState& window);

/// Remembers a closed file tab for Reopen Closed Tab: the newest last, one entry per path, the
/// 20 newest kept.
void closed_tabs_push(WindowState& window, const std::string& path, std::uint64_t caret);

/// "Reopen Closed Tab": the newest closed file that still exists opens again with its caret
/// where it was (at the end of a file that has become shorter). Entries of deleted files are
/// dropped on the way; an empty history says "workspace-reopen-tab-none". The caret waits for
/// the text when it is still being read.
void reopen_closed_tab(WindowState& window);

} // namespace quorv::app
