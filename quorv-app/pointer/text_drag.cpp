/*
 * Carries selected text to a new place with the pointer. A press inside the selection fills the
 * window's PointerDrag record, motion updates it and the release acts on it, so that record is the
 * state the steps share. It names the document by id, which motion and release look up again,
 * because the document can go away while the button is held. The text changes only once the
 * release hands a DropText action to the editor.
 */
#include "quorv-app/pointer/text_drag.h"

#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/editor_commands/editor_actions.h"
#include "quorv-app/pointer/editor_drags.h"
#include "quorv-core/editing/cursors.h"
#include "quorv-editor/document/document.h"
#include "quorv-editor/view/scroll.h"

#include <utility>

namespace quorv::app {

namespace {

// Kept as a byte in the drag's b1. A drag goes from Pending to Moving and not back, so returning
// to the press point does not turn it into a click again.
enum class MoveState : std::uint8_t {
    Pending = 0,
    Moving = 1,
};

bool moving(const PointerDrag& drag)
{
    return drag.kind == DragKind::TextMove && static_cast<MoveState>(drag.b1) == MoveState::Moving;
}

/// The text position under the pointer, the pointer held inside the text area.
CharIndex drop_offset_at(const editor::Document& doc, const EditorPaneRecord& record, float x,
                         float y)
{
    const editor::PointGeometry& g = record.geometry;
    const auto [cx, cy] = clamp_into_text(g.text, x, y);
    return editor::editor_offset_at_point(doc, g, cx, cy);
}

} // namespace

bool text_move_press(WindowState& window, editor::Document& doc, const EditorPaneRecord& record,
                     CharIndex offset, float x, float y)
{
    if (!window.config->editor_drag_and_drop.value_or(true))
        return false;
    const core::SelRange selection = doc.selection;
    if (selection.is_caret() || !core::cursors_extra(doc).empty() ||
        editor::doc_read_only_message(doc))
        return false;
    const editor::PointGeometry& g = record.geometry;
    // For a selection [6, 10), a press 0.6 into character 9 is looked up at 9.1 and gives 9, which
    // is inside; at 9.6 it would round to 10 and miss.
    const CharIndex under = editor::editor_offset_at_point(doc, g, x - g.char_width / 2, y);
    if (under < selection.lower() || under >= selection.upper())
        return false;
    PointerDrag drag;
    drag.kind = DragKind::TextMove;
    drag.b1 = static_cast<std::uint8_t>(MoveState::Pending);
    drag.a = x;
    drag.b = y;
    // Both offsets start at the press: w1 stays there for a click, w2 follows the pointer as the
    // drop position.
    drag.w1 = offset.value();
    drag.w2 = offset.value();
    drag.w3 = doc.id;
    window.frame.drag = drag;
    return true;
}

bool text_move_motion(WindowState& window, float x, float y)
{
    PointerDrag& drag = window.frame.drag;
    if (drag.kind != DragKind::TextMove)
        return false;
    const EditorDragTarget target = editor_drag_target(window, drag.w3);
    if (target.doc == nullptr) {
        // The document went away or another one is shown: nothing is dropped.
        drag = PointerDrag{};
        mark_redraw(window);
        return false;
    }
    if (!moving(drag)) {
        if (!drag_past_threshold(window, drag, x, y))
            return true;
        drag.b1 = static_cast<std::uint8_t>(MoveState::Moving);
    }
    (void)editor_drag_autoscroll(window, *target.doc, *target.record, AutoscrollAxes::Both, x, y);
    // Looked up after the autoscroll, so that the caret fits the text as it is now scrolled.
    drag.w2 = drop_offset_at(*target.doc, *target.record, x, y).value();
    mark_redraw(window);
    return true;
}

void text_move_release(WindowState& window, const PointerDrag& drag)
{
    if (drag.kind != DragKind::TextMove)
        return;
    const EditorDragTarget target = editor_drag_target(window, drag.w3);
    if (target.doc == nullptr)
        return;
    editor::Document& doc = *target.doc;
    if (!moving(drag)) {
        // A press that never moved is a click: the caret goes where it was pressed.
        core::cursor_history_push(doc);
        (void)core::cursor_finish_pending_selection(doc);
        const CharIndex at(drag.w1);
        pointer_set_selection(window, doc, at, at);
        tree_start_pending_scans(window);
        return;
    }
    // The drop position comes from the pointer at the release, not from w2, which holds the last
    // motion's.
    const PointerState& pointer = window.frame.pointer;
    core::EditorAction action = core::EditorAction::of(core::ActionKind::DropText);
    action.target = drop_offset_at(doc, *target.record, pointer.x, pointer.y);
    action.drop = (window.input.modifiers & modifier::control) != 0 ? core::DropMode::Copy
                                                                    : core::DropMode::Move;
    editor_apply_action(window, std::move(action));
}

std::optional<CharIndex> text_move_drop_caret(const WindowState& window, std::uint64_t doc_id)
{
    const PointerDrag& drag = window.frame.drag;
    // A pending drag already holds an offset in w2, so the state is checked to keep the caret
    // hidden until the text moves.
    if (!moving(drag) || drag.w3 != doc_id)
        return std::nullopt;
    return CharIndex(drag.w2);
}

} // namespace quorv::app
