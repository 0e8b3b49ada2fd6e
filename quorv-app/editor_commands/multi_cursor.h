#pragma once

#include <cstdint>

namespace quorv::editor {
struct FindState;
}

// The commands that turn text matches into cursors, and replace-all in one document.
namespace quorv::app {

struct WindowState;

/// The most occurrences or find matches turned into cursors, or replaced at once.
inline constexpr std::uint64_t k_match_limit = 10'000;

/// Reports a cursor set cut to its limit (once), then brings the primary cursor into view and
/// stamps the input time. Every command that sets cursors ends with it.
void editor_after_multi_cursor_op(WindowState& window);

enum class OccurrenceStep : bool {
    Add = false,
    Skip = true,
};
/// Adds the next occurrence of the primary selection as a cursor (or moves the primary there);
/// from carets, selects the word at each. "No other matches" when there is none.
void cmd_add_next_occurrence(WindowState& window, OccurrenceStep step);

/// Selects every occurrence of the primary selection (the word at a caret, as a whole word),
/// literally and case-sensitively, at most 10,000 with one notice when the limit was reached.
/// The primary is the last occurrence that starts at or before the selection.
void cmd_select_all_occurrences(WindowState& window);

/// A caret at the end of every line each selection touches.
void cmd_add_cursors_to_line_ends(WindowState& window);

/// Replaces every match of the find in the active document as one undoable edit, refused (one
/// notice, nothing changed) while the search runs, beyond 10,000 matches or when the regular
/// expression gave up on some lines.
void cmd_replace_all_in_document(WindowState& window, editor::FindState& find);

} // namespace quorv::app
