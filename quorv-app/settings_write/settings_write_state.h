#pragma once

#include "quorv-core/editing/history.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorv::config {
struct Config;
}

namespace quorv::app {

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

} // namespace quorv::app
