#pragma once

#include "quorv-core/editing/document.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The cursor set of a document: one primary range (`Document::selection`, goal column
// `Document::motion_column`) and the secondary ranges with their record
// (`Document::cursor_state`), plus the cursor undo and redo lists. Every feature that
// adds, removes or moves cursors stores its result through `cursors_set`.
namespace quorv::core {

/// The most cursors a set keeps.
inline constexpr std::size_t max_cursors = 10'000;
/// The most entries the cursor undo list keeps.
inline constexpr std::size_t cursor_history_limit = 50;

/// Whether the secondary ranges count: at least one is stored and the record was made for the
/// current primary range and text version.
bool cursors_live(const Document& doc);
/// The secondary ranges in text order while they are live; empty when they are stale.
std::span<const SelRange> cursors_extra(const Document& doc);
/// The whole set in text order with the primary's index; the primary alone when the secondary
/// ranges are stale.
Selection cursor_collect_selections(const Document& doc);
/// The goal column of every cursor in the order of `cursor_collect_selections`.
std::vector<GoalColumn> cursor_goal_columns(const Document& doc, std::size_t primary);

/// Replaces the whole set: clamps to the text, keeps a window of at most `max_cursors` around
/// the primary (setting the truncation flag), sorts and merges like `selection_normalize`, and
/// keeps each goal column whose range merging left unchanged. `goals` runs parallel to
/// `ranges` and may be shorter. An empty list changes nothing.
void cursors_set(Document& doc, std::vector<SelRange> ranges, std::vector<GoalColumn> goals,
                 std::size_t primary);
/// `cursors_set` with every goal column absent.
void cursors_set_from_positions(Document& doc, std::vector<SelRange> ranges, std::size_t primary);
/// Replaces the primary range, keeping the secondary cursors; every goal column is cleared.
void cursors_set_primary(Document& doc, CharIndex anchor, CharIndex head);
/// Makes `extra` plus the current primary the cursor set (an empty list drops every secondary
/// cursor). Undo and redo restore their recorded sets through it.
void cursors_restore_extra(Document& doc, std::vector<SelRange> extra);

/// Empties the secondary record (ranges, goal columns, owner snapshot, whole-word flag) without
/// touching the cursor history.
void cursors_clear_secondaries(Document& doc);
/// Drops the secondary cursors; when they were live, the set is first pushed onto the cursor
/// undo list and the answer is true.
bool cursor_finish_pending_selection(Document& doc);
/// Records the current set on the cursor undo list (unless it equals the top entry of the
/// current version) and empties the redo list.
void cursor_history_push(Document& doc);
/// One cursor undo (`undo`) or redo step; entries of another text version are skipped and
/// dropped. False when nothing was restored.
enum class CursorStep : bool {
    Redo = false,
    Undo = true,
};
bool cursor_history_step(Document& doc, CursorStep step);
/// Removes the cursor whose range holds the position (ends included), unless it is the only
/// one, or adds a caret there and makes it the primary.
void cursor_toggle_at(Document& doc, CharIndex position);
/// Whether every cursor is a caret.
bool cursors_all_carets(const Document& doc);
/// Reads and clears the truncation flag.
bool cursors_take_truncated(Document& doc);

} // namespace quorv::core
