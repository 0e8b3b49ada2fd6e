#pragma once

#include "quorv-core/units.h"
#include "vorn-render/draw/pixel_target.h"

#include <cstdint>
#include <optional>
#include <utility>

// The editor text's side of pointer presses and drags: a press places the caret or selects a
// word or a line by click count, Shift extends, Alt starts a column block; the drags that
// follow extend by characters, words or lines, or grow the block; the scrollbar thumb drag
// scrolls the text. Event-loop thread only.
namespace quorv::editor {
struct Document;
struct PointGeometry;
} // namespace quorv::editor

namespace quorv::app {

struct WindowState;
struct PointerDrag;
struct EditorPaneRecord;

/// The current pane's document and what its text area left on the last frame, while the
/// drag's document is still the one it shows; both null otherwise.
struct EditorDragTarget {
    editor::Document* doc = nullptr;
    const EditorPaneRecord* record = nullptr;
};
EditorDragTarget editor_drag_target(WindowState& window, std::uint64_t doc_id);

/// The point held inside the text: x within its width, y within its height (the last pixel
/// row included).
std::pair<float, float> clamp_into_text(const vorn::render::LogicalRect& text, float x, float y);

/// Whether the pointer moved far enough from the drag's press point (`a`, `b`) on either axis
/// to turn the press into a drag: 4 px, 16 px after touch input.
bool drag_past_threshold(const WindowState& window, const PointerDrag& drag, float x, float y);

/// Which ways a drag's autoscroll moves the view.
enum class AutoscrollAxes : std::uint8_t {
    Vertical,
    Both,
};

/// One autoscroll step of the window's drag while the pointer lies above or below the text
/// (or, for `Both`, left or right of it): the view moves toward the pointer faster the further
/// out it is. True when the view moved.
bool editor_drag_autoscroll(WindowState& window, editor::Document& doc,
                            const EditorPaneRecord& record, AutoscrollAxes axes, float x, float y);

/// Makes (anchor, head) the primary selection from the pointer: the remembered column goes and
/// the caret shows.
void pointer_set_selection(WindowState& window, editor::Document& doc, CharIndex anchor,
                           CharIndex head);

/// A left press at (x, y) on the text of `pane`, the `clicks`-th of a multiple click. Makes
/// the pane the active one and gives the editor the focus; starts the drag that follows.
void editor_text_press(WindowState& window, std::uint32_t pane, std::uint8_t clicks, float x,
                       float y);

/// Moves an editor selection drag to the pointer; false when the drag is not one of the
/// editor's or its document is no longer the active one (the drag is then dropped).
bool editor_drag_motion(WindowState& window, float x, float y);

/// A press on a pane's text scrollbar strip: the thumb is grabbed `grab` px below its start
/// (half its length when the press was beside it) and follows the pointer.
void editor_thumb_press(WindowState& window, std::uint32_t pane, float grab, float y);

/// Scrolls the thumb drag's pane to the pointer.
void editor_thumb_drag(WindowState& window, const PointerDrag& drag, float y);

/// The line and display column under a point of the text, columns past a line's end counted
/// on; none without text there.
struct LineColumn {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
};
LineColumn editor_point_line_col(const editor::Document& doc, const editor::PointGeometry& g,
                                 float x, float y);

/// The thumb's scroll fraction along a track: clamp((p - grab - (start + 6)) / max(max(length
/// - 12, 0) - thumb, 1), 0, 1).
double thumb_fraction(float pointer, float grab, float track_start, float track_length,
                      float thumb_length);

} // namespace quorv::app
