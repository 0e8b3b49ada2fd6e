/*
 * Keeps a window's single modal slot in step with its frame's modal flag and hover target. Opening
 * fills the slot; a pointer press is matched against the rectangles of the last paint and ends in
 * a button press, which empties the slot before it runs the dialog's action.
 */
#include "quorv-app/app/modal_dialog.h"

#include "quorv-app/app/notice.h"
#include "quorv-app/app/routing.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/view/frame_hits.h"
#include "quorv-app/app/target_hit.h"
#include "quorv-i18n/localization.h"

#include <utility>

namespace quorv::app {

void dialog_open(WindowState& window, ModalDialog dialog)
{
    window.modal = std::move(dialog);
    window.frame.modal_open = true;
    // The dialog covers whatever was hovered.
    set_hover_target(window, UiTarget{});
    mark_redraw(window);
}

bool dialog_try_open(WindowState& window, ModalDialog dialog)
{
    const bool opened = !window.modal;
    if (opened)
        dialog_open(window, std::move(dialog));
    return notify_dialog_blocked(window, opened);
}

bool notify_dialog_blocked(WindowState& window, bool opened)
{
    if (!opened)
        show_notice(window, i18n::format_localized_message_current("common-close-dialog-first"));
    return opened;
}

void dialog_pointer_press(WindowState& window, float x, float y)
{
    if (!window.modal)
        return;
    ModalDialog& dialog = *window.modal;
    const DialogLayout& layout = dialog.layout;
    // The layout comes from the last paint, so both lists bound the index.
    for (std::size_t i = 0; i < layout.buttons.size() && i < dialog.buttons.size(); ++i) {
        if (rect_contains(layout.buttons[i], x, y)) {
            dialog_press_button(window, i);
            // The press has emptied the slot, so the references to the dialog and its layout are
            // dangling from here on.
            return;
        }
    }
    if (dialog.checkbox && layout.checkbox && rect_contains(*layout.checkbox, x, y)) {
        dialog.checkbox->checked = !dialog.checkbox->checked;
        mark_redraw(window);
    }
}

void dialog_press_button(WindowState& window, std::size_t index)
{
    if (!window.modal)
        return;
    // Moving the dialog out keeps its action alive while the slot is already free, so the
    // resulting message may open another dialog.
    ModalDialog dialog = std::move(*window.modal);
    window.modal.reset();
    window.frame.modal_open = false;
    // The element under the pointer shows again now that nothing covers it.
    const PointerState& pointer = window.frame.pointer;
    if (pointer.inside)
        set_hover_target(window, hit_test_ui_target(window, pointer.x, pointer.y));
    mark_redraw(window);
    // Calling an empty std::function would throw, so a dialog without an action just closes.
    if (!dialog.action)
        return;
    const bool checked = dialog.checkbox && dialog.checkbox->checked;
    if (std::optional<AppMessage> message = dialog.action(index, checked))
        apply_background_result(window, std::move(*message));
}

} // namespace quorv::app
