/*
 * Takes the pointer's motion, presses and releases and hands each to the code for what lies under
 * it. A press is offered in a fixed order to the dialog, the prompt, the notice cards, the choice
 * menu and the picker; one that none of them takes is hit-tested when it is a left press and
 * otherwise goes to the handler of the other buttons. A left press may leave a drag in the
 * window's frame, which motion then reads by its kind and the left release takes out. Notice
 * swipes, the minimap and the prompt are driven beside that drag, so motion, release and cancel
 * each deal with them separately.
 */
#include "quorv-app/pointer/pointer_input.h"

#include "quorv-app/app/modal_dialog.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/definitions/choice_menu.h"
#include "quorv-app/disk_sync/reopen_encoding.h"
#include "quorv-app/status_bar/status_bar_state.h"
#include "quorv-app/picker/picker.h"
#include "quorv-app/pointer/editor_drags.h"
#include "quorv-app/pointer/mouse_target.h"
#include "quorv-app/pointer/pointer_buttons.h"
#include "quorv-app/pointer/pointer_release.h"
#include "quorv-app/pointer/sidebar_drag.h"
#include "quorv-app/pointer/splitter_drag.h"
#include "quorv-app/pointer/text_drag.h"
#include "quorv-app/breadcrumbs/breadcrumbs.h"
#include "quorv-app/panes/conflict_buttons.h"
#include "quorv-app/find_bar/find_bar_painter.h"
#include "quorv-app/panes/fold_clicks.h"
#include "quorv-app/panes/minimap_pointer.h"
#include "quorv-app/cards/notice_cards.h"
#include "quorv-app/dialogs/prompt_painter.h"
#include "quorv-app/view/scrollbar.h"
#include "quorv-app/app/target_hit.h"
#include "quorv-app/workspace/card_actions.h"
#include "quorv-app/workspace/start_page.h"

#include <algorithm>

namespace quorv::app {

namespace {

/// A notice being swiped follows the pointer; its speed decides at the release whether it
/// goes.
void notice_swipe_motion(WindowState& window, float x)
{
    NoticeDrag& drag = window.notices.drag;
    if (!drag.active)
        return;
    const core::MonoTime now = window.clock->now();
    // Both parts are converted to double before subtracting, so a newer time with fewer nanos
    // still comes out right: from 1 s 900000000 ns to 2 s 100000000 ns is 1 - 0.8 = 0.2 s.
    const double seconds = double(now.seconds) - double(drag.last_at.seconds) +
                           (double(now.nanos) - double(drag.last_at.nanos)) / 1e9;
    // Two motions at the same clock time would divide by zero, so the second keeps the earlier
    // speed. The speed covers the last step only, in pixels per second: 10 px in 0.2 s is 50,
    // negative to the left.
    if (seconds > 0)
        drag.speed = float((x - drag.last_x) / seconds);
    drag.last_x = x;
    drag.last_at = now;
    // Measured from the press and not summed step by step, so the card stays under the pointer.
    drag.offset = x - drag.press_x;
    for (Notice& notice : window.notices.stack) {
        // A notice already dismissed is not moved again, and a pull to the left leaves the card at
        // 0, though drag.offset keeps the negative value.
        if (notice.id == drag.id && !notice.dismissed_at)
            notice.slide = std::max(drag.offset, 0.0F);
    }
    mark_redraw(window);
}

/// The scrollbar the pointer is near is shown at full strength; nothing is near one while a
/// dialog or menu covers the window.
void scrollbar_near_update(WindowState& window, float x, float y)
{
    FrameState& frame = window.frame;
    const bool covered = window.modal || frame.modal_open || frame.context_menu_open;
    const std::uint8_t near =
        covered ? scrollbar_none : scrollbar_near_id(frame.scrollbar_fades, x, y);
    // Motion comes often; a redraw is asked for only when another scrollbar, or none, becomes the
    // near one.
    if (near == frame.scrollbar_fades.near)
        return;
    frame.scrollbar_fades.near = near;
    mark_redraw(window);
}

void drag_motion(WindowState& window, float x, float y)
{
    // A copy, so that a handler that writes to the frame's drag still works from the values this
    // motion began with.
    const PointerDrag drag = window.frame.drag;
    switch (drag.kind) {
    case DragKind::SidebarWidth:
        sidebar_width_drag(window, drag, x);
        return;
    case DragKind::ScrollbarThumb:
        editor_thumb_drag(window, drag, y);
        return;
    case DragKind::PaneDivider:
        pane_divider_drag(window, drag.w1, x, y);
        return;
    case DragKind::ToolPanelSize:
        tool_panel_size_drag(window, drag, x, y);
        return;
    // Every kind without a case goes here, DragKind::None included, so this also runs on plain
    // motion with no drag.
    default:
        (void)editor_drag_motion(window, x, y);
        return;
    }
}

/// A press on a notice's body starts a swipe; its speed at the release decides whether it
/// goes.
void notice_swipe_press(WindowState& window, std::uint64_t id, float x)
{
    // The press position and the last position both start at x, with offset and speed 0, so a
    // release without any motion reports a speed of 0.
    window.notices.drag = NoticeDrag{true, id, x, 0, x, window.clock->now(), 0};
    notice_hover_update(window);
}

// Runs the recorded elements that act on the press itself. Any other tag falls through without
// effect; find bar parts never get here because left_press takes them first.
void recorded_press(WindowState& window, const UiTarget& ui)
{
    if (ui.tag == UiTag::ConflictButton)
        (void)conflict_button_press(window, ui);
    else if (ui.tag == UiTag::CardButton)
        editor_card_action(window, static_cast<editor::PlaceholderAction>(ui.b1));
    else if (ui.tag == UiTag::StartPage)
        (void)start_page_press(window, ui);
}

// Acts on a left press that no layer above the window's content took. The meaning of the target's
// fields depends on its kind: w1 is a notice's id for NoticeBody but a pane for AllTabsButton, so
// read them only inside the matching case. The caller passes last_tab because it has already
// cleared the stored record.
void left_press(WindowState& window, float x, float y,
                const std::optional<TabPressRecord>& last_tab)
{
    FrameState& frame = window.frame;
    // Counted before the hit test, whatever the press lands on, because text, tabs, the find bar
    // and the sidebar strip all use the count.
    const std::uint8_t clicks =
        count_pointer_clicks(frame.clicks, frame.animation, x, y, window.input.touch.has_value());
    const MouseTarget target = mouse_target_hit_test(window, x, y);
    // A press anywhere but on a crumb closes an open crumb dropdown.
    if (target.kind != MouseKind::BreadcrumbItem && frame.breadcrumbs.dropdown) {
        // Closing the dropdown does not use up the press; it goes on to act on its target below.
        frame.breadcrumbs.dropdown.reset();
        mark_redraw(window);
    }
    // The find bar's buttons act on the press; its fields take the caret where pressed.
    if (target.kind == MouseKind::Recorded && target.ui.tag == UiTag::FindBarPart) {
        // This must come before the switch: the find bar's parts are Recorded too, and
        // recorded_press would ignore their tag.
        find_bar_pointer_press(window, target.ui, clicks, x);
        return;
    }
    switch (target.kind) {
    case MouseKind::NoticeBody:
        notice_swipe_press(window, target.w1, x);
        return;
    case MouseKind::BreadcrumbItem:
        (void)breadcrumb_open_dropdown(window, target.w1, target.w2);
        return;
    case MouseKind::Minimap:
        (void)minimap_pointer_press(window, target.ui, y);
        return;
    case MouseKind::Scrollbar:
        editor_thumb_press(window, std::uint32_t(target.w1), target.grab, y);
        return;
    case MouseKind::PaneSplitter:
        pane_divider_press(window, target.w1);
        return;
    case MouseKind::SidePanelResize:
        tool_panel_resize_press(window, target.b1, x, y);
        return;
    case MouseKind::SidebarResize:
        sidebar_resize_press(window, clicks, x);
        return;
    case MouseKind::SidebarToggle:
        sidebar_toggle(window);
        return;
    case MouseKind::Gutter:
        (void)fold_marker_press(window, x, y);
        return;
    case MouseKind::EditorArea:
        editor_text_press(window, std::uint32_t(target.w1), clicks, x, y);
        return;
    case MouseKind::Recorded:
        recorded_press(window, target.ui);
        return;
    case MouseKind::TabStripTab:
        tab_strip_press(window, target, clicks, last_tab);
        return;
    case MouseKind::AllTabsButton:
        tab_list_menu_open(window, static_cast<std::uint32_t>(target.w1), x, y);
        return;
    case MouseKind::WindowButton:
        window_button_press(window, target.b1);
        return;
    case MouseKind::StatusItem:
        // The encoding item offers to read the file again with another encoding.
        if (target.b1 == status_hit::encoding) {
            std::vector<ChoiceRow> rows;
            for (std::string& label : reopen_menu_labels())
                rows.push_back({std::move(label), std::nullopt});
            choice_menu_open(window, std::move(rows), reopen_menu_choose);
        }
        // A press on any other status item ends here without effect.
        return;
    // Kinds without a case do nothing here. TitleBar and ResizeEdge are among them;
    // pointer_window_drag_area reports those two to the window system.
    default:
        return;
    }
}

} // namespace

void pointer_dispatch(WindowState& window, float x, float y)
{
    notice_swipe_motion(window, x);
    (void)minimap_pointer_drag(window, y);
    (void)prompt_pointer_drag(window, x);
    // Stored before the calls below, since those that get no coordinates, such as
    // notice_hover_update, have only the window to go by.
    PointerState& pointer = window.frame.pointer;
    pointer.x = x;
    pointer.y = y;
    pointer.inside = true;
    scrollbar_near_update(window, x, y);
    if (picker_is_open(window))
        (void)picker_pointer_motion(window, x, y);
    choice_menu_pointer_motion(window, x, y);
    set_hover_target(window, hit_test_ui_target(window, x, y));
    notice_hover_update(window);
    // Runs after the hover test, so the hover set above reflects the window before this step of
    // the drag.
    drag_motion(window, x, y);
}

void pointer_left(WindowState& window)
{
    frame_pointer_left(window);
    // Only motion updates the near scrollbar, so without this it would stay at full strength after
    // the pointer has gone.
    if (window.frame.scrollbar_fades.near != scrollbar_none) {
        window.frame.scrollbar_fades.near = scrollbar_none;
        mark_redraw(window);
    }
    notice_hover_update(window);
}

void pointer_press_dispatch(WindowState& window, PointerButton button, float x, float y)
{
    // Set before the first return, so a press that a dialog or menu takes suppresses the hover
    // card as well.
    window.input.hover_card.suppressed = true;
    // The tab the previous press landed on counts only for the press right after it.
    const std::optional<TabPressRecord> last_tab =
        std::exchange(window.frame.press_records.last_tab, std::nullopt);
    const bool left = button == PointerButton::Left;
    // An open dialog takes every press (other buttons do nothing there); the prompt takes
    // those on its own box.
    if (window.modal) {
        if (left)
            dialog_pointer_press(window, x, y);
        return;
    }
    // A left press may act inside the prompt, and the call tells whether it was taken. Other
    // buttons are merely swallowed, and only over the box while it is shown.
    const OverlaySlot& prompt = window.frame.overlays[1];
    if (left ? prompt_pointer_press(window, x, y)
             : prompt.shown && rect_contains(prompt.rect, x, y))
        return;
    // A notice's buttons act on the card they belong to.
    if (left && notice_cards_pointer_press(window, x, y))
        return;
    // Asked ahead of the picker, so with both open the menu has the first say.
    if (choice_menu_pointer_press(window, button, x, y))
        return;
    // The open picker takes a left press inside it; any press outside only closes it.
    if (picker_is_open(window)) {
        // A button other than the left one pressed inside the picker is swallowed without reaching
        // it.
        if (left || !rect_contains(window.layout.picker, x, y))
            (void)picker_pointer_press(window, x, y);
        return;
    }
    // Brings the stored position and the hover to the press point even when no motion came first.
    // It also moves a drag that is already running, as when the right button goes down during a
    // left drag.
    pointer_dispatch(window, x, y);
    if (left)
        left_press(window, x, y, last_tab);
    else
        other_button_press(window, button, x, y);
}

void pointer_release(WindowState& window, PointerButton button)
{
    press_records_release(window, button);
    // The state below comes from left presses, so letting go of another button in the middle of a
    // drag must not end it.
    if (button != PointerButton::Left)
        return;
    prompt_pointer_release(window);
    minimap_pointer_release(window);
    const NoticeDrag swipe = window.notices.drag;
    if (swipe.active)
        notice_swipe_release(window, swipe.id, swipe.speed);
    FrameState& frame = window.frame;
    // Cleared before the steps below, so they see a window with no drag, while the copy still
    // tells which one ended.
    const PointerDrag drag = std::exchange(frame.drag, PointerDrag{});
    text_move_release(window, drag);
    frame.press = PressState{};
    if (drag.kind == DragKind::SidebarWidth)
        sidebar_width_persist(window);
    if (drag.kind != DragKind::None) {
        // A release brings no coordinates, so the last stored position is used. The test is
        // repeated because a running thumb drag makes it report the scrollbar wherever the pointer
        // is.
        set_hover_target(window, hit_test_ui_target(window, frame.pointer.x, frame.pointer.y));
        mark_redraw(window);
    }
}

// Clears the state without calling text_move_release, notice_swipe_release or
// sidebar_width_persist, which is what sets it apart from a release.
void pointer_cancel_all(WindowState& window)
{
    window.frame.drag = PointerDrag{};
    window.frame.press = PressState{};
    press_records_cancel(window);
    window.notices.drag = NoticeDrag{};
    minimap_pointer_release(window);
    prompt_pointer_release(window);
}

WindowDragArea pointer_window_drag_area(const WindowState& window, float x, float y)
{
    // The same hit test as left_press uses, so both agree on what lies at a point.
    const MouseTarget target = mouse_target_hit_test(window, x, y);
    if (target.kind == MouseKind::TitleBar)
        return WindowDragArea::Move;
    if (target.kind != MouseKind::ResizeEdge)
        return WindowDragArea::Normal;
    // b1 holds a direction only for ResizeEdge; for a status item it is a hit code. The kind must
    // therefore be checked before this cast.
    switch (static_cast<ResizeDirection>(target.b1)) {
    case ResizeDirection::East:
        return WindowDragArea::ResizeRight;
    case ResizeDirection::North:
        return WindowDragArea::ResizeTop;
    case ResizeDirection::NorthEast:
        return WindowDragArea::ResizeTopRight;
    case ResizeDirection::NorthWest:
        return WindowDragArea::ResizeTopLeft;
    case ResizeDirection::South:
        return WindowDragArea::ResizeBottom;
    case ResizeDirection::SouthEast:
        return WindowDragArea::ResizeBottomRight;
    case ResizeDirection::SouthWest:
        return WindowDragArea::ResizeBottomLeft;
    case ResizeDirection::West:
        return WindowDragArea::ResizeLeft;
    }
    return WindowDragArea::Normal;
}

} // namespace quorv::app
