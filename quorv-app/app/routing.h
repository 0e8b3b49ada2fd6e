#pragma once

#include "quorv-app/app/app_message.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorv::app {

struct App;
struct WindowState;

/// The window a message without a target goes to: the focused window while it exists, else
/// the first window; none without windows.
std::optional<std::uint32_t> default_target_window(const App& app);

/// Routes one event on the event-loop thread: the loop's own kinds are handled here, every
/// other message goes to its window's `apply_background_result`, or is dropped when that
/// window is gone.
void route_app_event(App& app, AppEvent event);

/// Takes every queued event and routes each, in order. Returns how many were routed.
std::size_t app_drain_events(App& app);

/// Dispatches one message for one window by kind: the fixed steps (refresh, redraw, actions),
/// the owning feature's handler, or the central handler.
void apply_background_result(WindowState& window, AppMessage message);

/// The central handler: runs the central case of the kind and the theme-import receipt, and
/// drops every other kind. Job runners call it directly for a window without an event sender.
void handle_app_message(WindowState& window, AppMessage message);

/// The job upkeep of the loop's idle step: retries pool jobs that found no worker and joins
/// the job threads that ended.
void app_idle_step(App& app);

} // namespace quorv::app
