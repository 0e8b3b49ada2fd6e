#pragma once

#include "quorv-app/view/dialog_menu.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorv::app {

struct WindowState;

/// One row: its label and an optional second line.
struct ChoiceRow {
    std::string label;
    std::optional<std::string> detail;
};

/// The open menu; its action runs with the chosen row's index after the menu has closed.
struct ChoiceMenu {
    std::vector<ChoiceRow> rows;
    std::size_t selected = 0;
    std::function<void(WindowState& window, std::size_t row)> chosen;
    /// Where the menu hangs: left edge and top, in window coordinates.
    float x = 0;
    float y = 0;
    /// The painter's record of the panel, kept between frames.
    ContextMenu painted;
};

} // namespace quorv::app
