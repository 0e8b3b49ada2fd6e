#pragma once

#include "quorv-core/editing/document.h"
#include "quorv-editor/document/document.h"
#include "quorv-editor/layout/block_header.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// Folds and line filters of a document shown as plain text: adding, removing and respecting
// them. The row tables of the fold layout and the extent of blocks belong to the editing layer.
namespace quorv::editor {

/// The block scopes of a document for a tab width (header line, last line), sorted by header
/// line; supplied by the editing layer.
using BlockScopes =
    std::function<std::vector<core::LineRange>(const Document& doc, std::uint64_t tab_width)>;

/// Whether the document shows its text as plain text: a rope, no placeholder, rendered
/// preview or special view, and no table view unless it is the live grid.
bool doc_plain_text_view(const Document& doc);
/// Removes the fold with that header line; true when there was one.
bool doc_unfold_at(core::Document& doc, std::uint64_t header_line);
/// Removes every fold that hides the position's line (nested ones too); true when any was.
bool doc_unfold_around(core::Document& doc, CharIndex position);
/// The listed (header line, last line) ranges that can be folded and are not folded yet, as
/// fold entries, in list order.
std::vector<core::FoldEntry>
doc_fold_candidates(const core::DocText& text, const core::FoldLayout& layout,
                    std::span<const std::pair<std::uint64_t, std::uint64_t>> ranges);
/// Adds the listed folds that still match one of `scopes` exactly, then moves the primary
/// selection out of hidden lines. Plain text views only.
void doc_fold_ranges_restore(Document& doc,
                             std::span<const std::pair<std::uint64_t, std::uint64_t>> ranges,
                             std::span<const core::LineRange> scopes);
/// Hides every line below min(line count, limit) that is not listed (ascending); a text of
/// more than one line keeps its last line visible. The primary selection leaves hidden lines.
void doc_filter_lines(Document& doc, std::span<const std::uint64_t> visible, std::uint64_t count,
                      std::uint64_t limit);
/// The position moved to the end of the header line when a hidden range holds its line; a
/// range starting at line 0 has no header and leaves the position where it is.
CharIndex fold_clamp_position(const core::FoldLayout& layout, const core::DocText& text,
                              CharIndex position);
/// Moves the primary head out of hidden lines: forward moves land after the range, others at
/// the end of the header line. The anchor follows when it equalled the head.
void doc_caret_out_of_folds(core::Document& doc, CharIndex previous_head);
/// The line shown on a view row, clamped to the last line.
std::uint64_t doc_row_to_line(const core::Document& doc, std::uint64_t row);
/// The foldable block that starts at the line, asked of `find_block` with the highlight
/// cache's line flag; none outside plain text views and past the last line.
std::optional<core::LineRange> doc_fold_range_at(Document& doc, std::uint64_t line,
                                                 const BlockFinder& find_block);

} // namespace quorv::editor
