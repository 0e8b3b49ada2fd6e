#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-app/theme/theme.h"
#include "vorn-render/draw/canvas.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The overlay picker's painter: the floating panel, the query row with its count, the list of
// the rows that are visible, the footer of key hints and the list's scrollbar. Event-loop
// thread only.
namespace quorv::app {

struct WindowState;

/// Paints the open picker in its overlay slot; records nothing for hit-testing (the pointer
/// handlers share the picker's layout instead).
void paint_overlay_picker(WindowState& window, vorn::render::Canvas& canvas);

/// Draws a one-line text whose characters at `positions` (sorted character indexes) are in
/// the accent colour, the rest in `colour`, with its left edge at `x`. Returns where it ends.
float draw_text_with_matches(vorn::render::Canvas& canvas, const Theme& theme, float x,
                             const Rect& row, std::string_view text,
                             std::span<const std::size_t> positions, float size, const Rect& clip,
                             const Rgba& colour);

} // namespace quorv::app
