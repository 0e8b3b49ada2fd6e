#pragma once

#include "quorv-app/app/overlay_slots.h"
#include "quorv-app/theme/theme.h"
#include "quorv-app/view/frame_state.h"
#include "vorn-render/draw/canvas.h"

namespace quorv::app {

struct WindowState;

/// Paints one frame of the window, every area in its fixed order, onto a canvas whose clip is
/// the rectangle being repainted. Called once per repainted rectangle of a frame; each call
/// gives the same pixels inside its clip as a whole-window pass. It rebuilds the hit records,
/// keeps the hover, label, overlay and background-fill records, and never changes the layout,
/// the active pane, the pane views or the terminal selection. Event-loop thread only.
void paint_root_frame(WindowState& window, vorn::render::Canvas& canvas);

} // namespace quorv::app
