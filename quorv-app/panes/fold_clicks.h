#pragma once

#include "quorv-app/view/animation.h"
#include "quorv-editor/view/fold_ops.h"

#include <cstdint>
#include <optional>

// The window's side of folding from the pointer: where the active pane's fold markers were
// painted, presses on them, and the spring that slides the lines into place.
namespace quorv::app {

struct WindowState;

/// What a window keeps for folds between frames.
struct WindowFolds {
    /// The fold markers of the active pane's document as the last frame painted them.
    std::optional<editor::FoldMarkerGeometry> markers;
    std::uint64_t markers_doc = 0;
    std::uint64_t visible_rows = 1;
    /// The running slide: the change, its document and a spring from 0 to 1.
    std::optional<editor::FoldChange> change;
    std::uint64_t change_doc = 0;
    SpringAnim spring;
};

/// Remembers where the document's fold markers are this frame (the active pane only).
void fold_record_markers(WindowState& window, const editor::Document& doc,
                         const editor::TextAreaRects& rects, const editor::EditorMetrics& metrics,
                         const editor::EditorViewOptions& options);

/// A press on a fold marker of the active document toggles its fold, keeping the top line,
/// and starts the slide; false when the press is not on a marker or nothing changed.
bool fold_marker_press(WindowState& window, float x, float y);

/// Toggles the fold headed by `line` of the active document (folding the scope that starts
/// there, or opening the fold), keeping the top line, and starts the slide; false when the line
/// heads no fold and starts no scope.
bool fold_toggle_line(WindowState& window, editor::Document& doc, std::uint64_t line,
                      std::uint64_t tab_width, std::uint64_t visible_rows);

/// The slide to paint the document with now; none when none runs. A slide that has settled is
/// dropped; a moving one asks for another frame.
std::optional<editor::FoldSlide> fold_slide_now(WindowState& window, std::uint64_t doc_id);

} // namespace quorv::app
