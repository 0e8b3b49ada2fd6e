#pragma once

#include "quorv-core/editing/document.h"
#include "quorv-editor/document/document.h"
#include "quorv-editor/view/text_area.h"

#include <cstdint>
#include <optional>

// Folding and unfolding from the pointer: the gutter's fold markers, the fold toggle behind
// them and the fold placeholder in the text. Each keeps the first visible line where it is and
// hands back what the slide animation needs.
namespace quorv::editor {

/// Where the gutter's fold markers sit this frame.
struct FoldMarkerGeometry {
    LogicalRect gutter;
    /// Top of the text's first row and the view's scroll in rows.
    float text_top = 0;
    float line_height = 20;
    double scroll_rows = 0;
    /// Markers exist only in the line-number gutter.
    bool line_numbers = true;
    std::uint64_t tab_width = 4;
};

/// The line whose fold marker is at the point: within the last 18 pixels of the gutter, on the
/// first row of a line that heads a fold or a scope that can fold (a wrapped line's later rows
/// have none, nor has a line whose first row lies above the view). Reads the document's scope
/// list.
std::optional<std::uint64_t> fold_marker_at_point(Document& doc, const FoldMarkerGeometry& geometry,
                                                  float x, float y);

/// A fold or unfold that happened: the layout with the range open (before a fold, after an
/// unfold), the lines that closed or opened, and whether the caret was on screen before.
struct FoldChange {
    core::FoldLayout open_layout;
    std::uint64_t first_line = 0;
    std::uint64_t end_line = 0;
    bool unfolding = false;
    bool caret_was_visible = false;
};

/// Removes the fold headed by the line, or folds the scope that starts there, moving the
/// selection out of the hidden lines. Plain text views only; none when nothing changed (the
/// line heads no fold and starts no scope).
std::optional<FoldChange> toggle_fold_at_line(Document& doc, std::uint64_t line,
                                              std::uint64_t tab_width, std::uint64_t visible_rows);

/// Removes the folds keyed by the header line (a click on the fold's placeholder); none when
/// there were none.
std::optional<FoldChange> unfold_placeholder(Document& doc, std::uint64_t key,
                                             std::uint64_t visible_rows);

/// The fold commands of the keyboard, each around the line of the primary head (the caret
/// line); a block is a scope of the document, and a block contains its header line.
enum class FoldAction : std::uint8_t {
    /// The innermost block around the caret line that is not folded yet.
    Fold,
    /// The innermost folded block around the caret line.
    Unfold,
    /// The innermost block around the caret line and every block inside it.
    FoldRecursively,
    UnfoldRecursively,
    FoldAll,
    UnfoldAll,
    /// Every block of the given depth that does not contain the caret line.
    FoldLevel,
};

/// Runs a fold command on a plain text view, keeping the top line and moving the selection out
/// of hidden lines; false when no fold changed (also outside plain text views).
bool fold_command_apply(Document& doc, FoldAction action, std::uint64_t level,
                        std::uint64_t tab_width, std::uint64_t visible_rows);

/// The painter's slide of a change at the spring's progress (0 to 1). Borrows the change.
FoldSlide fold_slide_of(const FoldChange& change, float progress);

} // namespace quorv::editor
