#pragma once

#include "quorv-app/layout/window_layout.h"
#include "vorn-render/draw/canvas.h"

#include <cstddef>
#include <vector>

namespace quorv::app {

struct WindowState;

/// Where the window's notices stand: one card each, the newest at the bottom of a column in
/// the window's lower right corner, above the status strip. In the stack's order.
std::vector<Rect> notice_card_rects(const WindowState& window);

/// Paints the notice stack (cards with their text, detail and button) and records each card
/// and button for hit-testing. A card being swiped is drawn moved by its offset.
void paint_notice_cards(WindowState& window, vorn::render::Canvas& canvas);

} // namespace quorv::app
