#pragma once

#include <cstdint>

// The entries of the page an empty editor area shows: each runs its command. Event-loop thread
// only.
namespace quorv::app {

struct UiTarget;
struct WindowState;

/// The kind word (w1) of a welcome row's hit record under the start page's tag; w2 holds the
/// command.
inline constexpr std::uint64_t start_page_welcome_row = 20;

/// A press on a start page element: a welcome row runs its command. False for other elements.
bool start_page_press(WindowState& window, const UiTarget& target);

} // namespace quorv::app
