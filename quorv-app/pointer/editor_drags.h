#pragma once

#include "quorv-core/units.h"

#include <cstdint>
#include <optional>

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
