#pragma once

#include "quorv-app/cards/tooltip_state.h"
#include "quorv-app/command_id.h"
#include "quorv-app/layout/window_layout.h"
#include "quorv-app/view/animation.h"
#include "quorv-app/view/ui_target.h"
#include "quorv-core/editing/history.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::render {
struct Canvas;
class FontSystem;
} // namespace vorn::render

namespace quorv::app {

struct WindowState;

/// Brings the tooltip timing up to the hovered element at `now`: a new element starts the
/// delay, or shows its tooltip at once while tooltips are warm; leaving a shown tooltip keeps
/// tooltips warm for 300 ms and fades the old one out. Repaints when a tooltip appears or goes.
/// Returns when it must run again (the end of the delay), none when nothing waits. Event-loop
/// thread only.
std::optional<core::MonoTime> tooltip_update(WindowState& window, core::MonoTime now);

/// The opacity of the hovered element's tooltip: 0 until 500 ms after the hover started, then
/// rising linearly to 1 over 120 ms; 1 at once while warm, without a hover start or without
/// animations.
float tooltip_fade_in(const WindowState& window);

/// 1 - s^2 (3 - 2s) with s the transition's linear progress: a smoothstep from 1 down to 0.
float fade_out_factor(const AnimationContext& context, const Transition& transition);

/// The laid-out box of a tooltip: its rectangle, its lines (with whether each belongs to the
/// first paragraph) and the shortcut hint.
struct TooltipBox {
    Rect rect;
    std::vector<std::pair<std::string, bool>> lines;
    std::string shortcut;
};

/// Lays a tooltip out inside `window_rect` with the small UI font at `size`: paragraphs
/// wrapped to the box's room (the first one also leaving room for the shortcut), 18 px rows,
/// placed by the tooltip's placement. The text is made display-safe first.
TooltipBox tooltip_box_layout(vorn::render::FontSystem& fonts, const Tooltip& tooltip,
                              const Rect& window_rect, float size);

/// Lays out and paints one tooltip box at `opacity`.
void paint_tooltip_box(vorn::render::Canvas& canvas, const WindowState& window,
                       const Tooltip& tooltip, float opacity);

/// The display text of the command's first key binding (a mouse-button binding only when it
/// has no other); none when the command is not bound.
std::optional<std::string> command_shortcut_label(CommandId command);

/// The text followed by a tab and the command's shortcut label, or the text alone.
std::string tooltip_text_with_shortcut(std::string_view text, CommandId command);

/// The tooltip the hovered element asks for this frame, from the elements this layer labels
/// itself; none for elements without one.
std::optional<Tooltip> hovered_element_tooltip(const WindowState& window);

/// The last layer of every frame: the diagnostic card of a hovered diagnostic, else the
/// fading tooltip and the hovered element's tooltip once its delay has passed.
void paint_tooltip_layer(WindowState& window, vorn::render::Canvas& canvas);

} // namespace quorv::app
