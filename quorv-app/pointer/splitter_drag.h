#pragma once

#include <cstdint>

// Splitter drags between the editor panes and beside the tool panels: a press on a divider
// starts the drag, each motion resizes what it divides (kept to its smallest sizes) and lays
// the window out again. Event-loop thread only.
namespace quorv::app {

struct WindowState;
struct PointerDrag;

/// A press on the divider of the split numbered `split`: the divider follows the pointer.
void pane_divider_press(WindowState& window, std::uint64_t split);

/// The divider drag of `split` at (x, y): the first pane gets clamp(pointer - split start, 160,
/// span - 160) px of the split's span and the split's ratio in the pane tree becomes that part
/// of the span. Nothing changes while the split is narrower than two smallest panes or when it
/// no longer exists.
void pane_divider_drag(WindowState& window, std::uint64_t split, float x, float y);

/// A press at (x, y) on the splitter of tool panel `panel`: its size follows the pointer.
void tool_panel_resize_press(WindowState& window, std::uint8_t panel, float x, float y);

/// The size drag of a tool panel at (x, y): moving toward the panel grows it (a bottom panel
/// stays at least 96 px high); the size kept is the one the layout could give it.
void tool_panel_size_drag(WindowState& window, const PointerDrag& drag, float x, float y);

} // namespace quorv::app
