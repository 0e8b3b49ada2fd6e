#pragma once

#include "quorv-app/app/window_system.h"

#include <optional>
#include <string>

// The input events of one window, as the event loop hands them over: keys and text, the input
// method, the pointer, touch, pinch and drops from other programs. Event-loop thread only.
namespace quorv::app {

struct WindowState;

/// Handles one input event of the window. Positions arrive in physical pixels and are turned
/// into logical ones with the window's scale.
void window_input_event(WindowState& window, const ShellEvent& event);

/// Pinch distance gathered until it reaches this much zooms one step.
inline constexpr float pinch_zoom_step = 0.2F;

/// Adds a pinch delta to `gathered`; once its size reaches one zoom step it starts again from
/// zero and the answer says which way to zoom (true: in).
std::optional<bool> pinch_accumulate(float& gathered, float delta);

/// A dropped path as a terminal receives it: single-quoted for the shell (a quote inside
/// closes, escapes and reopens), inside bracketed-paste marks when the program asked for
/// them. None for a path with control characters, which no quoting makes safe to type.
std::optional<std::string> terminal_drop_text(const std::string& path, bool bracketed_paste);

} // namespace quorv::app
