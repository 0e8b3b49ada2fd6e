#pragma once

#include "quorv-app/app/app_message.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorv::app {

struct WindowState;

/// A button of a modal dialog. Its role code says which keys press it: `dialog_role_plain`
/// (Enter presses it when it is the first button), `dialog_role_cancel` (Escape), or a
/// lower-case ASCII letter that Control with that letter presses.
struct DialogButton {
    /// Already localised.
    std::string label;
    std::int32_t role = -2;
};

inline constexpr std::int32_t dialog_role_plain = -2;
inline constexpr std::int32_t dialog_role_cancel = -1;

/// A checkbox under the dialog's text ("don't ask again").
struct DialogCheckbox {
    std::string label;
    bool checked = false;
};

/// The question a window asks in its single modal slot. The action receives the pressed
/// button's index and the checkbox's state, and may hand back a message that is applied to
/// the window at once.
struct ModalDialog {
    std::string title;
    std::string text;
    std::vector<DialogButton> buttons;
    std::optional<DialogCheckbox> checkbox;
    std::function<std::optional<AppMessage>(std::size_t button, bool checked)> action;
};

/// Puts the dialog into the window's modal slot (a dialog already there is dropped unanswered)
/// and repaints.
void dialog_open(WindowState& window, ModalDialog dialog);

/// Presses a button of the window's dialog: the dialog leaves the slot, then its action runs
/// and the message it returns is applied to the window. Nothing without a dialog.
void dialog_press_button(WindowState& window, std::size_t index);

} // namespace quorv::app
