#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorv::app {

/// A closed file tab the user may want back: its file and where its caret was.
struct ClosedTab {
    std::string path;
    std::uint64_t caret = 0;

    friend bool operator==(const ClosedTab&, const ClosedTab&) = default;
};

/// What the window keeps about opening and closing its file tabs.
struct OpenRoadState {
    /// The tab a single click opened to look at a file; the next such click replaces it until
    /// it is edited or opened for good. At most one.
    std::optional<std::uint64_t> preview_tab;
    /// Closed file tabs, oldest first, at most 20, one per path.
    std::vector<ClosedTab> closed;
    /// Paths of the tabs shown, newest first, at most 30; quick open offers them first.
    std::vector<std::string> recently_opened;
};

} // namespace quorv::app
