#pragma once

#include "quorv-app/clipboard/clipboard_service.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// What a window keeps for its editor commands between events: the navigation history, the
// clipboard slot and the line width cache of the horizontal extent.
namespace quorv::app {

/// One remembered caret place of the navigation history.
struct NavEntry {
    /// None for an untitled document.
    std::optional<std::string> path;
    std::uint64_t document_id = 0;
    std::uint64_t line = 0;
    std::uint64_t column = 0;

    friend bool operator==(const NavEntry&, const NavEntry&) = default;
};

/// A document's caret or version at one recording.
struct NavMarker {
    std::uint64_t document_id = 0;
    std::uint64_t caret = 0;
    std::uint64_t version = 0;

    friend bool operator==(const NavMarker&, const NavMarker&) = default;
};

/// The places the caret has been, oldest first, for Back and Forward.
struct NavHistory {
    std::vector<NavEntry> entries;
    std::size_t current = 0;
    std::optional<NavMarker> last_seen;
    /// The document and version at the last recording, to tell an edit between recordings.
    std::optional<NavMarker> edit;
    /// The last caret move was a jump: the next recording starts a new entry.
    bool jump = false;
};

/// The system clipboard as the window system offers it; an unset member is not available.
struct ClipboardAccess {
    std::function<bool(const std::string& text)> set_text;
    std::function<std::optional<std::string>()> get_text;
    /// The window system's clipboard, which answers reads later; when set, the two functions
    /// above are not used.
    std::shared_ptr<ClipboardService> service;
};

/// The window's way to the clipboard and what it copied itself.
struct ClipboardSlot {
    /// None until the window system gives one; copies then stay inside the window.
    std::shared_ptr<ClipboardAccess> access;
    /// The text the window copied last, when it asked to remember it.
    std::optional<std::string> own_text;
    /// The own text is whole lines copied from carets: pasted at line starts.
    bool own_lines = false;
    /// Advanced by every write; shared with whatever else writes the clipboard.
    std::shared_ptr<std::atomic<std::uint64_t>> generation =
        std::make_shared<std::atomic<std::uint64_t>>(0);
};

/// Display widths of lines in cells, valid for one document version and tab width.
struct LineWidthCache {
    std::uint64_t document_id = 0;
    std::uint64_t version = 0;
    std::uint64_t tab_width = 0;
    std::unordered_map<std::uint64_t, std::uint64_t> widths;
    /// How many lines were measured; tests read it to see that a line is measured once.
    std::uint64_t measured = 0;
};

/// The editor commands' state of one window.
struct EditorCommandState {
    NavHistory nav;
    ClipboardSlot clipboard;
    LineWidthCache widths;
};

} // namespace quorv::app
