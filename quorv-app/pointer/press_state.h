#pragma once

#include <cstdint>
#include <optional>

namespace quorv::app {

/// The tab a left press landed on, kept until the next press to recognise a double click on
/// the same tab.
struct TabPressRecord {
    std::uint64_t document = 0;
    std::uint32_t pane = 0;
};

/// What a press left for its release to complete. Each record is taken out before it acts, so
/// a second release finds nothing; moving off the pressed element before the release makes the
/// press do nothing.
struct PressRecords {
    /// The tab whose close button the left button pressed, or that the middle button pressed:
    /// it closes when the button comes up over the same tab.
    std::optional<std::uint64_t> tab_close;
    /// The window control the left button pressed (0 minimise, 1 maximise, 2 close): it acts
    /// when released over the same control.
    std::optional<std::uint8_t> window_button;
    std::optional<TabPressRecord> last_tab;
};

} // namespace quorv::app
