#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-editor/view/glyph_runs.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Typing repaints the caret's row, not the window. Before an input event the window notes what
// the last frame showed of the active document's visible lines; afterwards, when the event
// changed nothing but the text of the caret's line (and the caret within it), the whole-window
// redraw the event asked for becomes the damage of that line's row, the status strip, and the
// minimap's column at the pane's right edge.
// A new indentation narrows too when every other row keeps its indent guides, and brackets
// after the change may shift along the row when no pair guides are shown. Anything else
// (another line, the scroll, a selection, folds or wrapping, a change that can reach other
// rows through brackets, syntax state, sticky headers or occurrence boxes) keeps the whole
// repaint. Event-loop thread only.
namespace quorv::app {

struct WindowState;

/// The visible lines of the active document as the last frame painted them.
struct LineEditProbe {
    std::uint64_t doc_id = 0;
    std::uint64_t version = 0;
    std::uint64_t line_count = 0;
    std::uint64_t caret_line = 0;
    double scroll_top = 0;
    float scroll_x = 0;
    bool modified = false;
    /// The caret's row across the pane up to `strip`, in logical pixels.
    Rect row;
    /// The column at the pane's right that stands for the whole document (the minimap); empty
    /// without one.
    Rect strip;
    /// The active pane's tab row.
    Rect top_bar;
    /// The visible lines [first_line, first_line + texts.size()) without their endings.
    std::uint64_t first_line = 0;
    std::vector<std::string> texts;
    /// The style spans of every visible line but the caret's, in order.
    std::vector<editor::StyleSpan> spans;
    std::vector<std::uint32_t> span_counts;
    /// Per visible line, the indent column its guides reach (a blank line takes the one above)
    /// and the column of its active guide (none: ~0).
    std::vector<std::pair<std::uint64_t, std::uint64_t>> guides;
    /// The document keeps a bracket index: bracket pair guides are shown.
    bool bracket_guides = false;
    /// The brackets matched at the caret, one of them on another line than the caret's.
    bool match_leaves_row = false;
};

/// What the last frame showed, when it can be compared after an event: nothing else asked for
/// a frame, the editor has the keyboard, the active document shows one caret on a visible
/// line of short lines, without folds, wrapping or a find bar.
std::optional<LineEditProbe> line_edit_probe(WindowState& window);

/// After an event: turns the window's whole redraw into the damage of the caret's row (and
/// the status strip, the minimap's column and, when the modified mark changed, the tab row)
/// when only
/// the caret's line changed in a way no other row can show. Leaves everything else as it is.
void narrow_line_edit_redraw(WindowState& window, const LineEditProbe& before);

/// The caret alone turned on or off: repaints the box of the active editor's caret when the
/// last frame recorded it and nothing else waits, else the whole window.
void caret_blink_redraw(WindowState& window);

} // namespace quorv::app
