#pragma once

#include <cstdint>

// The window's navigation history: the places the caret has been, for Back and Forward.
namespace quorv::app {

struct WindowState;

/// The most entries the history keeps.
inline constexpr std::size_t k_nav_history_limit = 50;

/// Records the active document's caret: a move of at most 10 lines within the document of the
/// current entry (or any move there after an edit) updates that entry; a longer move, another
/// document or a jump starts a new one after it, dropping the entries ahead. Runs on every
/// idle step of the window and before each history step.
void nav_history_record(WindowState& window);

enum class NavDirection : bool {
    Back = false,
    Forward = true,
};
/// One step back or forward: the entry's document is activated (by id, else by path, else
/// its file is opened) and its caret placed; entries whose document and file are gone are
/// dropped on the way. Nothing happens at either end.
void nav_history_step(WindowState& window, NavDirection direction);

} // namespace quorv::app
