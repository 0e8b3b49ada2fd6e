#pragma once

#include "quorv-app/clipboard/clipboard_service.h"
#include "quorv-core/editing/history.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// What a window keeps for its editor commands between events: the navigation history, the
// clipboard slot, the line width and extent caches, the find bar, the highlighted words, the
// inline rename and the caret's hint card.
namespace quorv::editor {
struct FindState;
}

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

/// Display widths of lines in cells, valid for one document version, tab width and font.
struct LineWidthCache {
    std::uint64_t document_id = 0;
    std::uint64_t version = 0;
    std::uint64_t tab_width = 0;
    float char_width = 0;
    float ui_font_size = 0;
    std::unordered_map<std::uint64_t, std::uint64_t> widths;
    /// How many lines were measured; tests read it to see that a line is measured once.
    std::uint64_t measured = 0;
};

/// The inputs the last horizontal extent was computed from, and that extent.
struct ExtentCache {
    std::uint64_t document_id = 0;
    std::uint64_t version = 0;
    std::uint64_t tab_width = 0;
    float char_width = 0;
    float view_width = 0;
    float gutter_margin = 0;
    bool wrap = false;
    bool columns = false;
    std::uint64_t first_line = 0;
    std::uint64_t end_line = 0;
    float extent = 0;
    bool valid = false;
};

/// What the line filter was last made from; an equal request changes nothing.
struct LineFilterCache {
    std::uint64_t document_id = 0;
    std::uint64_t version = 0;
    std::uint64_t match_lines = 0;
    std::uint64_t limit = 0;
    bool query_empty = false;
    bool had_filter = false;

    friend bool operator==(const LineFilterCache&, const LineFilterCache&) = default;
};

/// The find bar of the window: whether it shows, its replace row, the switch that shows only
/// the lines with matches, and the search it runs over the active document.
struct FindBar {
    bool open = false;
    bool replace_row = false;
    bool filter_lines = false;
    std::optional<LineFilterCache> filter_cache;
    /// Typing in the field looks for the first match from this offset while the scan has not
    /// reached one yet.
    std::optional<std::uint64_t> seek_from;
    /// Made on first use; shared only so that the window record needs no complete type here.
    std::shared_ptr<editor::FindState> find;
};

/// One highlighted word; the view paints it in the colour of its slot.
struct WordHighlight {
    /// 0..5.
    std::uint64_t slot = 0;
    std::u32string chars;
    /// Taken from the word at the caret: matches only as a whole word.
    bool whole_word = false;
};

/// An inline rename of a name's occurrences in one document: typing into the primary
/// occurrence changes every linked one at once.
struct InlineRename {
    std::uint64_t document_id = 0;
    /// The occurrences as (start, end) chars, in text order.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    std::size_t primary = 0;
    /// The name the rename started from, to tell whether it changed and to put back.
    std::string original;
    /// The selection before the rename, given back when it is cancelled.
    core::SelRange before;
    /// The document's version after the rename's last edit; any other change ends the rename.
    std::uint64_t version = 0;
    /// The rename was handed to a language server and waits for its answer.
    bool in_flight = false;
};

/// A short message shown in a card at the caret until it expires.
struct CaretHint {
    std::string text;
    std::uint64_t document_id = 0;
    std::uint64_t anchor = 0;
    /// When the card was shown (it opens over 150 ms) and when it goes away.
    core::MonoTime shown{};
    core::MonoTime expiry{};
};

/// The editor commands' state of one window.
struct EditorCommandState {
    NavHistory nav;
    ClipboardSlot clipboard;
    LineWidthCache widths;
    ExtentCache extent;
    FindBar find_bar;
    /// Oldest first, at most 6.
    std::vector<WordHighlight> word_highlights;
    std::optional<InlineRename> rename;
    std::optional<CaretHint> caret_hint;
};

} // namespace quorv::app
