#pragma once

#include "quorv-core/editing/history.h"

#include <optional>

// The editor commands' share of a window's idle step.
namespace quorv::app {

struct WindowState;

/// Records the caret in the navigation history, runs a slice of an unfinished find, and drops
/// an expired caret hint card. Returns when it wants to run again: now while the find has more
/// to do, else the card's expiry; none when nothing waits. Event-loop thread.
std::optional<core::MonoTime> editor_commands_idle(WindowState& window, core::MonoTime now);

} // namespace quorv::app
