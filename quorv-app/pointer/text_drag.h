#pragma once

#include "quorv-core/units.h"

#include <cstdint>
#include <optional>

// Dragging selected text: a press inside the selection waits for the pointer to move past
// the drag threshold, then a drop caret follows the pointer and the release moves the text
// there (Ctrl held copies it), in one undo step. A press that never moved is a plain click and
// puts the caret where it was pressed. Event-loop thread only.
namespace quorv::editor {
struct Document;
}

namespace quorv::app {

struct WindowState;
struct PointerDrag;
struct EditorPaneRecord;

/// A single left press at (x, y) without modifiers on the text of the current pane: starts a
/// text move when dragging text is switched on, the document is writable and has one
/// non-empty selection, and the character under the point (x moved left by half a character,
/// so that the right half of a character still counts as on it) lies inside that selection.
/// `offset` is the press's caret offset, where a click without movement puts the caret. False
/// when no text move started; the press is then an ordinary one.
bool text_move_press(WindowState& window, editor::Document& doc, const EditorPaneRecord& record,
                     CharIndex offset, float x, float y);

/// Moves a text move to the pointer: past the threshold the text is being moved, the view
/// scrolls toward a pointer above or below the text and the drop caret follows. False when the
/// drag is no text move; a text move whose document is no longer shown ends here.
bool text_move_motion(WindowState& window, float x, float y);

/// Completes a text move taken out of the window at the release: a moved one drops the text at
/// the text position under the pointer (held inside the text area), moving it, or copying it
/// while Ctrl is held; one that never moved collapses the selection to the pressed offset.
void text_move_release(WindowState& window, const PointerDrag& drag);

/// Where the drop caret of a running text move over the document stands; none while no text
/// is being moved over it.
std::optional<CharIndex> text_move_drop_caret(const WindowState& window, std::uint64_t doc_id);

} // namespace quorv::app
