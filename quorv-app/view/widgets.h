#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-app/theme/theme.h"
#include "vorn-render/draw/canvas.h"
#include "vorn-render/text/font_system.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorv::app {

/// The frame of a floating panel: a soft shadow (blur 16, 4 px down) and a 1-px ring around
/// `rect`, laid in the popup colour and then in the border tint. The caller fills the panel.
void paint_floating_panel(vorn::render::Canvas& canvas, const Theme& theme, const Rect& rect,
                          float radius);

/// Fades `colour` in over a rectangle in 1-px columns (at least one), column alpha growing with
/// the square of its position toward the right edge, or toward the left edge with `reverse`.
/// Hides text that runs under a control.
void paint_edge_fade(vorn::render::Canvas& canvas, const Rect& rect, const Rgba& colour,
                     bool reverse);

enum class CheckState : std::uint8_t {
    Mixed = 0,
    On = 1,
    Off = 2,
};

/// The 12-px checkbox centred on (cx, cy): off, an outlined rounded square; on and mixed, a
/// filled one with a tick or a dash in `mark`.
void paint_checkbox(vorn::render::Canvas& canvas, CheckState state, const Rgba& fill,
                    const Rgba& outline, const Rgba& mark, const Rect& clip, float cx, float cy);

/// A checkbox at the left of `rect` (accent fill, dim outline, white mark) and its label 20 px
/// to the right, centred in the rectangle at `size`.
void paint_checkbox_labeled(vorn::render::Canvas& canvas, const Theme& theme, const Rect& rect,
                            std::string_view label, bool checked, float size);

/// Where an empty-state message goes: the text column and the area it is centred in.
struct CenteredMessageRects {
    Rect text;
    float centre_y = 0;
    float centre_height = 0;
};

/// A title line at `size` in the muted colour and an optional body wrapped by characters at
/// `small_size` in the dim colour, 22 px per line, centred at 45% of the centring area but never
/// closer than 16 px to the text column's top. Returns the bottom of the last line.
float paint_centered_message(vorn::render::Canvas& canvas, const Theme& theme,
                             const CenteredMessageRects& rects, std::string_view title,
                             std::optional<std::string_view> body, float size, float small_size);

/// One segment of the sidebar switcher: kind 0 and 1 always, 2 while a repository is open.
struct SwitcherSegment {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    std::uint8_t kind = 0;
};

/// The switcher's segments at the right of the sidebar title, 28 px each and 2 px apart. The
/// repository segment is scaled by `repository_visibility` (0..1) while it fades, so it shrinks
/// to nothing while the others slide; it is left out at 0.
std::vector<SwitcherSegment> sidebar_switcher_layout(const Rect& sidebar, const Rect& title,
                                                     float repository_visibility);

/// The badge of changed files: none for 0, the count up to 99, then "99+".
std::optional<std::string> git_changes_badge_text(std::uint64_t changed);

/// Two tints of a base colour for chips and segments: in a dark theme the base moved 9% and 14%
/// toward white; in a light one the card colour moved 70% toward white and the base 8% toward
/// black. Both opaque.
std::pair<Rgba, Rgba> tint_pair(const Theme& theme, const Rgba& base);

/// A text split at "\\n" and each paragraph wrapped by `wrap_lines` at `size` in the UI font; an
/// empty paragraph gives one empty line.
std::vector<std::string> wrap_paragraphs(vorn::render::FontSystem& fonts, std::string_view text,
                                         float size, float max_width);

} // namespace quorv::app
