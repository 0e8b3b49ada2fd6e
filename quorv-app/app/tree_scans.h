#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace quorv::app {

struct WindowState;

/// One listing job for the directories the file tree queued.
struct TreeScanRequest {
    std::string root;
    std::vector<std::string> paths;
    /// Paths the listing job needs besides the queued ones.
    std::vector<std::string> needed;
    std::uint16_t setting = 0;
};

/// The window's directories waiting to be (re)read, and those being read.
struct TreeScanQueue {
    std::vector<std::string> queued;
    std::set<std::string> in_flight;
    std::vector<std::string> needed;
    std::uint16_t setting = 0;
    /// Starts the listing job; installed by the file tree. Without it nothing starts.
    std::function<void(WindowState& window, TreeScanRequest request)> start;
};

/// Starts one listing job for every queued directory; a second call finds the queue empty.
/// Called after nearly every state change, together with setting the redraw flag.
void tree_start_pending_scans(WindowState& window);

/// The idiom most handlers end with: redraw, and start the pending tree scans.
void mark_redraw(WindowState& window);

} // namespace quorv::app
