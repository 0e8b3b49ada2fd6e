#pragma once

#include "quorv-app/view/dialog_menu.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A short menu of choices the window shows over the editor (places to go to, stored versions
// of a file, what to do with one): Up and Down move, Enter chooses, Escape closes.
namespace quorv::app {

struct WindowState;
struct KeyInput;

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

/// Opens the menu over the editor's text area (a fifth across, one line down), replacing an
/// open one.
void choice_menu_open(WindowState& window, std::vector<ChoiceRow> rows,
                      std::function<void(WindowState& window, std::size_t row)> chosen);

/// A key while the menu is open; every key is taken.
bool choice_menu_key(WindowState& window, const KeyInput& key);

/// Closes the menu and runs its action with `row`.
void choice_menu_choose(WindowState& window, std::size_t row);

/// Paints the open menu above everything but dialogs.
void paint_choice_menu(WindowState& window, vorn::render::Canvas& canvas);

} // namespace quorv::app
