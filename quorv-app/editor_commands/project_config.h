#pragma once

#include "quorv-config/config/config.h"

#include <optional>
#include <string>

// The project configuration of a window's workspace folder (".quorv/config.json"), read afresh
// for every save and format run so that an edit of the file counts at once.
namespace quorv::app {

struct WindowState;

/// The workspace folder whose project configuration the window's commands read; none without
/// a workspace. Event-loop thread.
std::optional<std::string> window_project_root(const WindowState& window);

/// Reads the project configuration of `root` and writes each of its problems to standard error
/// as one line; none when the folder holds no project file. Reads the disk: run it on a job.
std::optional<config::Config> project_config_read_reporting(const std::string& root);

} // namespace quorv::app
