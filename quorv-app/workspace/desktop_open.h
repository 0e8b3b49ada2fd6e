#pragma once

#include "quorv-core/result.h"

#include <string>

// Handing a file to the desktop: its default application, or the file manager showing it.
// Both block briefly, so they run on a job; a failure comes back as an error notice.
namespace quorv::app {

struct WindowState;

/// Starts the desktop's default application for the path (xdg-open, detached in a session of
/// its own so that it outlives nothing of ours). Blocking.
Result<void> desktop_open_path(const std::string& path);

/// Shows the path selected in the file manager over the session bus; without one, opens its
/// folder with the default application. Blocking.
Result<void> desktop_reveal_path(const std::string& path);

/// The path as a "file://" URI: letters, digits, "-_.~/" kept, every other byte "%XX".
std::string file_uri_encode(std::string_view path);

/// Runs `desktop_open_path` (or `desktop_reveal_path`) on a job for the window.
void desktop_open_in_background(WindowState& window, std::string path, bool reveal);

} // namespace quorv::app
