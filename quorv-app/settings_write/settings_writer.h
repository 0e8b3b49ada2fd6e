#pragma once

#include "quorv-core/editing/history.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Settings changed from keys (font-size steps, view toggles) at key-repeat speed. The window's
// configuration takes each change at once; config.json is written once the changes pause, off
// the event loop, by merging them into what the file holds then, so a held key or a spun wheel
// writes the file once and no other key of the file is lost. Event-loop thread only.
namespace quorv::config {
struct Config;
}

namespace quorv::app {

struct WindowState;

/// Sets one setting in a configuration record. It runs on the event loop and again in the
/// write job, so it captures only values.
using SettingApply = std::function<void(config::Config&)>;

/// The changes of a window that wait to be written.
struct PendingSettingsWrite {
    /// When the write is due; none while nothing waits.
    std::optional<core::MonoTime> due;
    /// One entry per setting key, in the order first changed; a later change of the key
    /// replaces its entry.
    std::vector<std::pair<std::string, SettingApply>> changes;
    /// A write job of the window runs: the next one waits for it, so that two writes of the
    /// window never read and replace the file at the same time.
    bool running = false;
};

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
