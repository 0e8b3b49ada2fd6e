#pragma once

#include "quorv-app/pointer/press_state.h"

#include <cstdint>
#include <optional>

// The presses that complete at their release: a tab's close button (or a middle click on a
// tab) closes the tab, a window control acts, each only when the button comes up over the
// element it went down on. Event-loop thread only.
namespace quorv::app {

struct WindowState;
struct MouseTarget;
enum class PointerButton : std::uint8_t;

/// A left press on a tab (`target` of kind `TabStripTab`), the `clicks`-th of a multiple
/// click; `last_tab` is the tab the previous press landed on. On the close button the close
/// waits for the release; elsewhere the tab becomes active at once, and a double click on the
/// same tab closes it when the configuration asks for that.
void tab_strip_press(WindowState& window, const MouseTarget& target, std::uint8_t clicks,
                     const std::optional<TabPressRecord>& last_tab);

/// A middle press on a tab (`target` of kind `TabStripTab`): the tab closes when the button
/// comes up over it.
void tab_middle_press(WindowState& window, const MouseTarget& target);

/// A left press on a window control (0 minimise, 1 maximise, 2 close).
void window_button_press(WindowState& window, std::uint8_t button);

/// Completes what a press left for `button`'s release, with the pointer at its last position.
void press_records_release(WindowState& window, PointerButton button);

/// Drops every record without completing it (the window lost the focus).
void press_records_cancel(WindowState& window);

} // namespace quorv::app
