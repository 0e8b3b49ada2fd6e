#pragma once

#include "quorv-app/app/window_system.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The input events of one window, as the event loop hands them over: keys and text, the input
// method, the pointer, touch, pinch and drops from other programs. Event-loop thread only.
namespace quorv::app {

struct WindowState;

/// Handles one input event of the window. Positions arrive in physical pixels and are turned
/// into logical ones with the window's scale.
void window_input_event(WindowState& window, const ShellEvent& event);

/// Logical pixels one wheel line scrolls.
inline constexpr float wheel_line_pixels = 72;

/// One wheel turn: `lines_x` and `lines_y` as the window system counts them (fractions for
/// precise wheels; y positive away from the user, x positive to the right), at the pointer's
/// logical position, with the `modifier` bits held.
struct WheelInput {
    float lines_x = 0;
    float lines_y = 0;
    float x = 0;
    float y = 0;
    std::uint16_t modifiers = 0;
};

/// Routes a wheel turn: with Control alone over an editor pane it zooms through the bindings'
/// zoom step, one step per whole line gathered and at most one per turn; with Shift a vertical
/// turn scrolls sideways; otherwise the editor pane under the pointer scrolls by 72 logical
/// pixels a line, within its range. True when something scrolled, zoomed or gathered a turn
/// toward a zoom step.
bool wheel_dispatch(WindowState& window, const WheelInput& wheel);

/// Pinch distance gathered until it reaches this much zooms one step.
inline constexpr float pinch_zoom_step = 0.2F;

/// Adds a pinch delta to `gathered`; once its size reaches one zoom step it starts again from
/// zero and the answer says which way to zoom (true: in).
std::optional<bool> pinch_accumulate(float& gathered, float delta);

/// A dropped path as a terminal receives it: single-quoted for the shell (a quote inside
/// closes, escapes and reopens), inside bracketed-paste marks when the program asked for
/// them. None for a path with control characters, which no quoting makes safe to type.
std::optional<std::string> terminal_drop_text(const std::string& path, bool bracketed_paste);

/// What a drop of `paths` onto a terminal types: each path quoted, separated by spaces, the
/// whole inside one pair of bracketed-paste marks when the program asked for them. Paths with
/// control characters are left out; none when no path is left.
std::optional<std::string> terminal_drop_input(const std::vector<std::string>& paths,
                                               bool bracketed_paste);

} // namespace quorv::app
