#pragma once

#include "quorv-app/settings_write/settings_write_state.h"
#include "quorv-core/editing/history.h"

#include <chrono>
#include <optional>
#include <string_view>

// Settings changed from keys (font-size steps, view toggles) at key-repeat speed. The window's
// configuration takes each change at once; config.json is written once the changes pause, off
// the event loop, by merging them into what the file holds then, so a held key or a spun wheel
// writes the file once and no other key of the file is lost. Event-loop thread only.
namespace quorv::app {

struct WindowState;

/// How long the changes must pause before they are written.
inline constexpr std::chrono::milliseconds settings_write_delay{500};

/// Changes one setting (`key` as config.json names it) in a new configuration record of the
/// window and puts the write off until `settings_write_delay` after this change. Does not
/// repaint: the caller applies what the setting changes.
void settings_change_from_keys(WindowState& window, std::string_view key, SettingApply apply);

/// The idle step's care of the waiting changes: once due (and no earlier write of the window
/// still runs), a job merges them into config.json, and a failure shows as a notice; before
/// that, when the step must run again. None when nothing waits or a write runs (its end wakes
/// the loop).
std::optional<core::MonoTime> settings_write_idle(WindowState& window, core::MonoTime now);

/// Starts the write of the waiting changes now, without waiting for the pause: the window is
/// closing and its idle step may not run again. Changes made while a write of the window still
/// runs wait for that write as usual.
void settings_write_flush(WindowState& window);

} // namespace quorv::app
