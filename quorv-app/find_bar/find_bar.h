#pragma once

#include <cstdint>

namespace quorv::editor {
struct FindState;
}

// The find bar of the window and the commands that drive it: opening and closing, stepping
// through matches, the option switches, replacing, turning matches into cursors, and the words
// highlighted across the text.
namespace quorv::app {

struct WindowState;

/// The window's find record, made on first use.
editor::FindState& find_bar_find(WindowState& window);

/// Opens the find bar (with its replace row for `replace`) with the keyboard in its find field;
/// a one-line selection, or else the word at the caret, becomes the query.
void find_bar_open(WindowState& window, bool replace);

/// Closes the find bar; the editor takes the keyboard back.
void find_bar_close(WindowState& window);

/// Takes the query and replacement from the bar's fields and brings the find up to date with
/// the active document, then selects the first match at or after the selection's start.
/// Typing in either field runs it.
void find_refresh_for_active_view(WindowState& window);

/// Selects the next (or previous) match after (or before) the selection, wrapping around the
/// text; "No matches" when there is none.
void find_bar_step(WindowState& window, bool forward);

/// Runs one slice of an unfinished find over the active document while the bar is open, and
/// updates the line filter; true while more slices are due.
bool find_bar_upkeep(WindowState& window);

/// What a click on the find bar or one of its commands asks for.
enum class FindBarAction : std::uint8_t {
    ToggleReplaceRow = 0,
    ToggleCase = 1,
    ToggleWord = 2,
    ToggleRegex = 3,
    Next = 4,
    Previous = 5,
    FilterLines = 6,
    Close = 7,
    ReplaceOne = 8,
    ReplaceAll = 9,
};
/// Carries out one action of the find bar, then repaints.
void find_bar_action(WindowState& window, FindBarAction action);

/// Shows only the lines with matches of the find (opening the find bar first), or every line
/// again when the filter is on. Plain text documents only; a large file is refused.
void cmd_filter_lines(WindowState& window);
/// Turns the line filter off and keeps the caret's line in view; returns whether it was on.
bool filter_lines_off(WindowState& window);
/// Hides the lines without matches in the active document while the filter is on; lines past
/// where the find has searched, or past the 10,000th match, stay visible. Runs after the find's
/// results change.
void filter_lines_apply(WindowState& window);

/// Replaces the selected match (when the selection is one) and selects the next match.
void cmd_replace_one(WindowState& window);

/// Makes every match of the find (at most 10,000) a cursor, the primary being the last match
/// at or before the selection. False (not taken) unless the find bar is open with a query over
/// a document that shows its text.
bool cmd_select_all_matches(WindowState& window);

/// The most words highlighted at once; a further one replaces the oldest.
inline constexpr std::size_t k_word_highlight_limit = 6;
/// Toggles the highlight of the word at the caret (whole word) or of the selected text (one
/// line, under 200 chars). False (not taken) when there is nothing to highlight.
bool cmd_highlight_word(WindowState& window);
/// Removes every word highlight.
void cmd_clear_word_highlights(WindowState& window);

} // namespace quorv::app
