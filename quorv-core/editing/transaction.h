#pragma once

#include "quorv-core/editing/document.h"
#include "quorv-core/editing/history.h"

#include <optional>
#include <span>

namespace quorv::core {

/// Applies a finished change to the document: its text, trackers and cursors, records it in
/// the history and tells the highlighter and the change log which lines changed. A read-only
/// document drops the entry. With a provisional checkpoint open (and not passed through), an
/// entry clear of the provisional changes is moved onto the text without them, which are
/// rolled back; one that touches them commits the checkpoint first.
void doc_apply_transaction(Document& doc, HistoryEntry entry, ForceMerge force);

/// Removes the changes made since the open checkpoint from the text and the history, and
/// restores the redo stack set aside when it was opened.
void doc_rollback_checkpoint(Document& doc);

/// Undoes the newest entry the checkpoint allows; false when there is nothing to undo.
bool doc_undo(Document& doc);
/// Redoes the most recently undone entry; false when there is none.
bool doc_redo(Document& doc);

void edits_apply_forward(Document& doc, std::span<const Edit> edits);
/// Applies the inverse of the list, last edit first.
void edits_apply_backward(Document& doc, std::span<const Edit> edits);

/// The part of the text an edit list changed: [first, old_end) of the text before it became
/// [first, new_end); none when the list is empty or the arithmetic overflows.
struct ChangedSpan {
    std::uint64_t first = 0;
    std::uint64_t old_end = 0;
    std::uint64_t new_end = 0;
};
std::optional<ChangedSpan> edits_changed_span(std::span<const Edit> edits);

/// The line from which highlighting restarts after a change on `changed`: the line rule goes
/// 256 lines back, the char rule about 256 chars before the line above.
LineIndex highlight_restart_line(const Document& doc, LineIndex changed, bool char_rule);

} // namespace quorv::core
