#pragma once

#include "quorv-app/app/window_system.h"
#include "quorv-app/view/ui_target.h"
#include "quorv-core/editing/history.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorv::app {

struct WindowState;

/// What a key is offered to after the dialogs and before the focused area: the command
/// dispatcher's key bindings. Installed once by the commands; an unset member takes nothing.
struct KeyBindings {
    /// Runs the bindings of the key (two-key sequences included); true when one took it.
    std::function<bool(WindowState& window, const KeyInput& key)> dispatch;
    /// Runs the commands bound to a double tap of the modifier (its chord bit); true when any
    /// ran.
    std::function<bool(WindowState& window, std::uint16_t modifier_bit)> double_tap;
    /// Runs one zoom step (Control with the wheel); true when it zoomed.
    std::function<bool(WindowState& window, bool zoom_in)> zoom_step;
};

/// The terminal's side of a drop onto it: whether its program asked for bracketed paste, and
/// where typed text goes. Installed by the terminal; unset members take nothing.
struct TerminalInput {
    std::function<bool(const WindowState& window)> bracketed_paste;
    std::function<void(WindowState& window, std::string_view text)> write;
};

/// The last lone tap of a modifier key: its chord bit and when it was released (the window
/// system's milliseconds).
struct ModifierTap {
    std::uint16_t bit = 0;
    std::uint32_t at_ms = 0;
};

/// The finger the window follows, in logical pixels.
struct TouchState {
    std::int64_t finger = 0;
    float start_x = 0;
    float start_y = 0;
    float x = 0;
    float y = 0;
    bool moved = false;
};

/// The hover card (tooltip) of the hovered element: shown 500 ms after the pointer came to
/// rest on an element that has one.
struct HoverCardState {
    UiTarget target;
    std::optional<core::MonoTime> hover_start;
    bool shown = false;
    /// A press or key closed it; it stays closed until another element is hovered.
    bool suppressed = false;
};

/// Keyboard, input-method and pointer state a window keeps between events.
struct InputState {
    /// The window holds the keyboard focus.
    bool has_focus = false;
    /// The `modifier` bits held, as the modifier keys and focus gains reported them.
    std::uint16_t modifiers = 0;
    bool alt_left_down = false;
    bool alt_right_down = false;
    std::optional<ModifierTap> modifier_tap;
    /// The chord bit of a modifier that went down alone, while nothing else happened; 0 for
    /// none.
    std::uint16_t tap_armed = 0;
    /// The window system's time of the last key press something took without text attached;
    /// a lone text event with the same time is that key's text and is dropped.
    std::optional<std::uint32_t> taken_key_ms;

    /// The caret blink restarts from here: the last key press, text commit or focus gain.
    core::MonoTime blink_start{};
    /// The caret is drawn; off until the window has the focus.
    bool caret_on = false;

    /// Input-method composition shown in the document, or in the focused text field.
    std::string preedit_doc;
    std::string preedit_field;
    /// The composition's cursor (start, length in characters) as the input method gave it.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> preedit_cursor;

    std::optional<TouchState> touch;
    /// Pinch distance gathered toward the next zoom step.
    float pinch = 0;
    /// Wheel lines turned with Control over the editor, gathered toward the next zoom step.
    float zoom_wheel = 0;
    /// Paths of a drop from another program, gathered until it completes.
    std::vector<std::string> dropped;
    /// The terminal that takes dropped paths as typed text; none until a terminal exists.
    const TerminalInput* terminal = nullptr;

    HoverCardState hover_card;
};

} // namespace quorv::app
