#pragma once

#include "quorv-app/view/frame_state.h"
#include "vorn-render/draw/canvas.h"

#include <cstdint>
#include <optional>

namespace quorv::app {

struct WindowState;

/// The zone of a pane a drop would take: its left or right half (axis 0), top or bottom half
/// (axis 1) or all of it; none for a pane id not laid out. Halves round to the nearest pixel,
/// halves away from zero.
std::optional<Rect> pane_drop_zone_rect(const WindowState& window, std::uint32_t pane,
                                        DropTarget::Axis axis, bool first);

/// The translucent accent highlight over the place the current drag would land, inset by 6 px.
/// Tree entries draw their own outline; nothing here for them.
void paint_drop_target_highlight(WindowState& window, vorn::render::Canvas& canvas);

} // namespace quorv::app
