#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-app/theme/theme.h"
#include "quorv-app/view/frame_state.h"
#include "vorn-render/draw/canvas.h"
#include "vorn-render/text/font_system.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace quorv::app {

/// The derived colours the form elements share.
Rgba hover_overlay(const Theme& theme);
Rgba selected_tint(const Theme& theme);
Rgba card_hover(const Theme& theme);
Rgba divider_shade(const Theme& theme);
Rgba drop_highlight(const Theme& theme);

/// The rounded frame behind a single-line input on a surface of colour `background`: a faint
/// fill at rest; with focus (accent) or an invalid content (error, which wins) a ring exactly one
/// device pixel step wide around a card-coloured inside, snapped to device pixels.
void paint_input_frame(const Theme& theme, vorn::render::Canvas& canvas, const Rect& rect,
                       const Rgba& background, bool focused, bool invalid);

enum class ButtonStyle : std::uint8_t {
    Primary = 0,
    Secondary = 1,
    Danger = 2,
};

/// A rounded push button with its label centred on the button's middle at `text_size`; a label
/// wider than the button is clipped at its edges, not shortened.
void paint_button(const Theme& theme, vorn::render::Canvas& canvas, const Rect& rect,
                  std::string_view label, ButtonStyle style, bool enabled, bool hovered,
                  float text_size);

/// The background of a toggle-like button: the selected tint when on, the hover overlay over it
/// when hovered, both with radius 6 and clipped; nothing when neither.
void paint_toggle_highlight(vorn::render::Canvas& canvas, const Theme& theme, const Rect& rect,
                            const Rect& clip, bool hovered, bool on);

/// One of the three search option toggles (match case, whole word, regular expression).
struct SearchOptionToggle {
    enum class State : std::uint8_t {
        Off = 0,
        On = 1,
        /// No toggle here; ends the row.
        Absent = 2,
    };
    Rect rect;
    State state = State::Absent;
    bool hovered = false;
};

/// The toggles in order, stopping at the first absent one.
void paint_search_option_toggles(const Theme& theme, vorn::render::Canvas& canvas,
                                 const std::array<SearchOptionToggle, 3>& toggles, const Rect& clip,
                                 float small_text_size);

/// Where one centred action button under a message goes (28 px high, 14 px below `top`, the
/// label plus 24 px wide but at most the area's width), or none when it does not fit.
std::optional<Rect> centered_action_button_rect(vorn::render::FontSystem& fonts, const Rect& area,
                                                std::string_view label, float text_size, float top);

/// Paints a field's text (or placeholder) in the rectangle given and returns its caret
/// rectangle while it has the focus.
using FieldTextPainter =
    std::function<std::optional<Rect>(vorn::render::Canvas& canvas, const Rect& text_rect)>;

/// The search field with a magnifier that heads the file tree and the git log filter: the input
/// frame, the magnifier in the dim text colour, the text 26 px in (and 6 px short of the right
/// edge); a focused field's caret becomes the window's input-method area.
void paint_search_field(const Theme& theme, FrameState& frame, vorn::render::Canvas& canvas,
                        const Rect& rect, const Rgba& fill, bool focused,
                        const FieldTextPainter& paint_text);

} // namespace quorv::app
