#pragma once

#include "quorv-app/app/appearance.h"

namespace vorn::render {
struct Canvas;
} // namespace vorn::render

namespace quorv::app {

struct WindowState;

/// What a window shows until the frame painter is built: the active document's first lines
/// in the editor font, in the theme's text colour, over the cleared background. Nothing more
/// without a font system or an active document with text.
void paint_plain_window(const WindowState& window, const PlainTheme& theme,
                        vorn::render::Canvas& canvas);

} // namespace quorv::app
