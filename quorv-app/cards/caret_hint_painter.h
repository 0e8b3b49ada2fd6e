#pragma once

#include "quorv-app/layout/window_layout.h"

#include <string>
#include <vector>

namespace vorn::render {
struct Canvas;
}

// The caret's hint card: a short message in a small card over the active editor, with a point
// toward the char it is about. It opens with a fade and goes when it expires.
namespace quorv::app {

struct WindowState;

/// Where a plain card of `lines` (20 px each) goes for an anchor char at (x, y) with rows of
/// `line_height` in `editor`: above the anchor when it fits, else below; `slide` moves it away
/// from the anchor by up to 3 px while it opens. Also the x its point sits at.
struct PlainCardPlace {
    Rect rect;
    float pointer_x = 0;
    bool above = true;
};
PlainCardPlace plain_card_place(const Rect& editor, float anchor_x, float anchor_y,
                                float line_height, float width, std::size_t lines, float slide);

/// Paints the caret's hint card of the active pane when one is due, and asks for frames while it
/// opens.
void paint_caret_hint_card(WindowState& window, vorn::render::Canvas& canvas);

} // namespace quorv::app
