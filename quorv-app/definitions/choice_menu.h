#pragma once

#include "quorv-app/definitions/choice_menu_state.h"
#include "quorv-app/view/dialog_menu.h"

#include <cstddef>
#include <functional>
#include <vector>

// A short menu of choices the window shows over the editor (places to go to, stored versions
// of a file, what to do with one): Up and Down move, Enter chooses, Escape closes.
namespace quorv::app {

struct WindowState;
struct KeyInput;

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
