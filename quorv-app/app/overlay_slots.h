#pragma once

#include "quorv-app/theme/theme.h"
#include "quorv-app/view/frame_state.h"
#include "vorn-render/draw/canvas.h"

#include <cstddef>
#include <vector>

// What every floating layer of the frame shares: the background cards it sits on and the
// overlay slots that fade it in and out. The painters of several features use them; the root
// frame paints the layers in order.
namespace quorv::app {

struct WindowState;

/// The renderer's record of a card filled at `rect` in `colour`, in the canvas's device pixels
/// without its translation.
vorn::render::PanelRect panel_of(const vorn::render::Canvas& canvas, const Rect& rect,
                                 const Rgba& colour);

/// The window's three background cards: sidebar, top bar and editor.
std::vector<Rect> background_cards(const WindowState& window);

/// Fills a card in the card colour and records it as a background fill, which the region
/// painter lays again before the next frame.
void fill_background_card(WindowState& window, vorn::render::Canvas& canvas, const Rect& rect,
                          const Rgba& colour);

/// Starts the fade of an overlay slot when its shown state changes: 220 ms in with a scale from
/// 0.95 to 1, 150 ms out from 1 to 0.98. Showing drops the slot's last picture.
void overlay_anim_set(WindowState& window, std::size_t slot, bool shown);

/// Keeps a picture of a shown overlay for its closing fade. Taken only when the overlay lies
/// inside the canvas clip, so that a partial repaint never captures stale pixels.
void overlay_snapshot(WindowState& window, vorn::render::Canvas& canvas, std::size_t slot,
                      const Rect& rect);

/// While a hidden overlay fades out and its picture still fits: the picture at opacity
/// (1 - t)^3 and the scale spring's value.
void overlay_paint_closing(WindowState& window, vorn::render::Canvas& canvas, std::size_t slot);

} // namespace quorv::app
