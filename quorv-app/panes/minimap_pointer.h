#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-app/view/ui_target.h"
#include "quorv-editor/view/text_area.h"

#include <cstdint>
#include <vector>

// The window's side of the minimap and of the text area's other pointer records: the column
// the minimap takes from the text, the hit records a painted pane leaves, and the slider drag
// that scrolls the document.
namespace quorv::app {

struct WindowState;
struct FrameHitLists;
struct HitEntry;

/// The minimap's width in logical pixels.
inline constexpr float k_minimap_width = 72;

/// Gives the right end of the text rectangle to the minimap when it is shown and the text keeps
/// at least as much width as the minimap takes.
void editor_rects_reserve_minimap(editor::TextAreaRects& rects, bool shown);

/// Records what a painted text area leaves for the pointer: its minimap (tag 2 with the
/// document's id) and its pinned scope headers (tag 57 with the header's line), cut to `clip`.
void record_text_area_hits(FrameHitLists& hits, std::vector<HitEntry>& list,
                           const editor::EditorPaintOutput& output, std::uint64_t doc_id,
                           const Rect& clip);

/// Whether the minimap of the document is hovered or its slider dragged.
bool minimap_lit(const WindowState& window, const UiTarget& hovered, std::uint64_t doc_id);

/// A press on a minimap (its hit target): the slider is grabbed where it was pressed, or moved
/// to centre on the pointer first, and the document scrolls to match. False when the target is
/// not a painted minimap of an open document.
bool minimap_pointer_press(WindowState& window, const UiTarget& target, float y);

/// While a slider drag runs, scrolls the document so that the slider follows the pointer;
/// false when no drag runs.
bool minimap_pointer_drag(WindowState& window, float y);

/// Ends a slider drag.
void minimap_pointer_release(WindowState& window);

} // namespace quorv::app
