#pragma once

#include "quorv-core/editing/history.h"

#include <chrono>
#include <optional>

// The idle step's input timers of one window: the caret blink and the hover card delay. Each
// acts on what has come due and returns when it must run again. Event-loop thread only.
namespace quorv::app {

struct WindowState;

inline constexpr std::chrono::milliseconds caret_blink_period{530};
/// After this long without activity the caret stops blinking and stays shown.
inline constexpr std::chrono::seconds caret_blink_duration{10};

/// Shows or hides the caret for the blink phase at `now`. With `blinking` false (the setting
/// is off, or the window cannot be seen) the caret stays shown while the window has the
/// focus. An unfocused window shows no caret. Repaints only when the caret changes.
std::optional<core::MonoTime> caret_blink_step(WindowState& window, core::MonoTime now,
                                               bool blinking);

/// Shows the hovered element's hover card once the pointer has rested on it long enough;
/// another element starts the wait again, or shows its card at once while tooltips are warm
/// (`tooltip_update`).
std::optional<core::MonoTime> hover_card_step(WindowState& window, core::MonoTime now);

} // namespace quorv::app
