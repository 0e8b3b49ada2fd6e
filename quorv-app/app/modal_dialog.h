#pragma once

#include "quorv-app/app/app_message.h"
#include "quorv-app/layout/window_layout.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorv::app {

struct WindowState;

/// How a dialog button looks: a destructive one has its label in the error colour.
enum class DialogButtonStyle : std::uint8_t {
    Normal = 0,
    Destructive = 1,
};

/// A button of a modal dialog. Its role code says which keys press it: `dialog_role_plain`
/// (Enter presses it when it is the first button), `dialog_role_cancel` (Escape), or a
/// lower-case ASCII letter that Control with that letter presses.
struct DialogButton {
    /// Already localised.
    std::string label;
    std::int32_t role = -2;
    DialogButtonStyle style = DialogButtonStyle::Normal;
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
/// Where the last paint put a dialog and its parts, read by the pointer handling.
struct DialogLayout {
    Rect rect;
    /// The title and the detail text wrapped to the dialog's width.
    std::vector<std::string> title_lines;
    std::vector<std::string> detail_lines;
    /// One rectangle per button, in the order of the buttons.
    std::vector<Rect> buttons;
    std::optional<Rect> checkbox;
};

/// The question a window asks in its single modal slot. The buttons are listed rightmost
/// first. The action receives the pressed button's index and the checkbox's state, and may
/// hand back a message that is applied to the window at once.
struct ModalDialog {
    std::string title;
    /// The detail under the title; empty for none.
    std::string text;
    std::vector<DialogButton> buttons;
    std::optional<DialogCheckbox> checkbox;
    std::function<std::optional<AppMessage>(std::size_t button, bool checked)> action;
    /// The button drawn with the focus.
    std::size_t focused = 0;
    DialogLayout layout;
};

/// Puts the dialog into the window's modal slot (a dialog already there is dropped unanswered)
/// and repaints.
void dialog_open(WindowState& window, ModalDialog dialog);

/// Opens the dialog unless the slot is taken; then the window says "Close the open dialog
/// first" and the open dialog stays. True when it opened.
bool dialog_try_open(WindowState& window, ModalDialog dialog);

/// Shows the notice that a dialog could not open when `opened` is false; returns `opened`.
bool notify_dialog_blocked(WindowState& window, bool opened);

/// A pointer press while the dialog is open: on a button it presses it, on the checkbox it
/// toggles it; elsewhere nothing. The places are those the last paint recorded.
void dialog_pointer_press(WindowState& window, float x, float y);

/// Presses a button of the window's dialog: the dialog leaves the slot, then its action runs
/// and the message it returns is applied to the window. Nothing without a dialog.
void dialog_press_button(WindowState& window, std::size_t index);

} // namespace quorv::app
