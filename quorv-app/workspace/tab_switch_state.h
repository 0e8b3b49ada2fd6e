#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorv::app {

/// The most-recently-used switcher while a modifier stays held after Ctrl+Tab: the tab ids in
/// switcher order, the selected one (already shown), and the chord modifiers held when it
/// opened, without Alt. Letting go of all of them ends it.
struct TabSwitcher {
    std::vector<std::uint64_t> ids;
    std::size_t selected = 0;
    std::uint16_t modifiers = 0;
};

} // namespace quorv::app
