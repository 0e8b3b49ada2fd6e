#include "quorv-app/app/modal_dialog.h"

#include "quorv-app/app/routing.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/view/target_hit.h"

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

void dialog_press_button(WindowState& window, std::size_t index)
{
    if (!window.modal)
        return;
    ModalDialog dialog = std::move(*window.modal);
    window.modal.reset();
    window.frame.modal_open = false;
    // The element under the pointer shows again now that nothing covers it.
    const PointerState& pointer = window.frame.pointer;
    if (pointer.inside)
        set_hover_target(window, hit_test_ui_target(window, pointer.x, pointer.y));
    mark_redraw(window);
    if (!dialog.action)
        return;
    const bool checked = dialog.checkbox && dialog.checkbox->checked;
    if (std::optional<AppMessage> message = dialog.action(index, checked))
        apply_background_result(window, std::move(*message));
}

} // namespace quorv::app
