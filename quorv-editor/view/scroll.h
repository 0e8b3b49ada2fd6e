#pragma once

#include "quorv-core/editing/history.h"
#include "quorv-core/units.h"
#include "quorv-editor/document/document.h"
#include "quorv-editor/view/view_style.h"

#include <chrono>
#include <cstdint>
#include <optional>

// The vertical scroll model of the editor: a document's scroll line is always the target, and
// a short ease-out animation carries the shown line toward it when the caret jumps far.
namespace quorv::editor {

/// Nanoseconds from one instant to another (negative when `to` is earlier).
std::int64_t nanos_between(core::MonoTime from, core::MonoTime to);

/// How long an editor scroll animation runs.
inline constexpr std::chrono::nanoseconds k_scroll_duration{125'000'000};

/// The running scroll animation of a window's active document.
struct EditorScrollAnim {
    std::uint64_t doc_id = 0;
    /// The line shown when the animation started.
    double start_line = 0;
    core::MonoTime started;
    /// Absent: no animation runs (the view shows the target).
    std::optional<std::chrono::nanoseconds> duration;
};

/// Eased progress 1 - (1 - t)^3 of an animation at `now`, t clamped to [0, 1] (single
/// precision, as the frame step computes it); 1 without a duration.
float scroll_progress(const EditorScrollAnim& anim, core::MonoTime now);

/// The line shown at `now`: start + (target - start) x progress while the animation runs for
/// the document, else the target.
double scroll_shown_line(const std::optional<EditorScrollAnim>& anim, const Document& doc,
                         core::MonoTime now);

/// After the caller stored a new target in the document, starts (or keeps) the animation from
/// the line shown now: a change smaller than `threshold` rows jumps (an animation of another
/// document is dropped, one of this document heads for the new target); a larger one starts a
/// 125 ms animation, or none when animations are off. Returns the line shown now.
double scroll_toward(std::optional<EditorScrollAnim>& anim, const Document& doc,
                     double previous_target, double threshold, core::MonoTime now, bool animations);

/// Stops the animation where it is: the document's scroll line becomes the shown line.
void scroll_finish(std::optional<EditorScrollAnim>& anim, Document& doc, core::MonoTime now);

/// The largest scroll line: content that fits never scrolls; otherwise the last row may rise
/// to 60 % of the viewport, leaving 40 % blank below.
double editor_max_scroll(std::uint64_t rows, float viewport_height, float line_height);

/// Lines [first, end) visible in `viewport_rows` rows from the document's scroll line; with 4
/// rows or more a partly hidden first row and the last row are left out.
std::pair<std::uint64_t, std::uint64_t> tab_visible_line_span(const Document& doc,
                                                              std::uint64_t viewport_rows);

/// The geometry `editor_offset_at_point` reads.
struct PointGeometry {
    LogicalRect text;
    float line_height = 20;
    float char_width = 8;
    bool line_numbers = true;
    std::uint64_t tab_width = 4;
};

/// The char offset under a window point in the document's text area: rows below the text give
/// the end of the text, points left of the text column 0; a point in the right half of a char
/// lands after it, and a point inside a grapheme cluster at its start.
CharIndex editor_offset_at_point(const Document& doc, const PointGeometry& geometry, float x,
                                 float y);

} // namespace quorv::editor
