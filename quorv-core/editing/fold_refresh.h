#pragma once

#include "quorv-core/editing/document.h"
#include "quorv-core/text/rope.h"

#include <cstdint>
#include <vector>

// Bringing folds up to date for the lines that changed. The fold-region tracker notes where
// each change happened; after a transaction (and after undo, redo or a rollback) the folds that
// touch those lines are read again from the text. Folds belong to the document, so every pane
// view shows the document's own fold layout and has none to refresh.
namespace quorv::core {

/// The lines of the tracker's changed positions (each clamped to the text), in the tracker's
/// order; empties the list and clears the pending flag.
std::vector<std::uint64_t> fold_tracker_changed_lines(FoldRegionTracker& tracker, const Rope& rope);

/// Reads the folds of lines [range.first, range.last] again: a fold whose header line or last
/// line lies there takes its line ends from the text, and one that no longer hides a line of
/// the text is dropped. The hidden ranges and row tables are rebuilt when a fold changed; the
/// answer says whether one did.
bool fold_index_update_lines(FoldLayout& layout, const DocText& text, LineRange range);

/// Refreshes the folds of lines [first, end) (`fold_index_update_lines`).
void fold_refresh_lines(Document& doc, std::uint64_t first, std::uint64_t end);

/// Refreshes the folds of the lines the tracker saw change, merged into runs of neighbouring
/// lines. Nothing happens without a tracker with pending changes, while it is suspended, or for
/// a large text.
void fold_refresh_changed_lines(Document& doc);

/// Removes the tracker; the folds of the lines its regions spanned (and the line after) are
/// refreshed first when the text is a rope.
void doc_drop_fold_tracker(Document& doc);
/// After the text was replaced wholesale: an editable local rope document keeps its tracker
/// with no regions and no pending changes, any other drops it (`doc_drop_fold_tracker`).
void doc_reset_fold_tracker(Document& doc);
/// Removes every fold and filter range and rebuilds the hidden ranges and row tables.
void doc_clear_fold_index(Document& doc);

} // namespace quorv::core
