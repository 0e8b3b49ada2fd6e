#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-app/theme/theme.h"
#include "vorn-render/draw/canvas.h"
#include "vorn-render/draw/text_draw.h"
#include "vorn-render/text/font_system.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace quorv::app {

/// The UI family, upright, weight 400, at a size.
vorn::render::FontSpec ui_font(float size);

/// Draws one line of UI text with its left edge at `x` on the baseline
/// round(row centre + (x-height + cap height) / 4) of the UI font at `size`: the middle between
/// half the x-height and half the cap height sits on the row's centre, so lower-case and
/// capital labels both look centred. Clipped; returns where the drawn text ends.
float draw_label_centered(vorn::render::Canvas& canvas, float x, const Rect& row,
                          std::string_view text, const Rgba& colour, float size, const Rect& clip);

/// Like `draw_label_centered` for text that may hold CJK: text without a character above
/// U+2E7F centres its capitals (baseline offset half the cap height) instead.
float draw_text_centered_cjk(vorn::render::Canvas& canvas, float x, const Rect& row,
                             std::string_view text, const Rgba& colour, float size,
                             const Rect& clip);

/// The baseline `draw_label_centered` uses for a row.
float label_baseline(vorn::render::FontSystem& fonts, const Rect& row, float size);

/// Top and bottom of the glyphs of a label placed like `draw_label_centered`: the baseline
/// minus the font's ascent and plus its descent.
std::pair<float, float> label_glyph_span(vorn::render::FontSystem& fonts, const Rect& row,
                                         float size);

enum class EllipsisPlace : std::uint8_t {
    End,
    Middle,
};

/// The text unchanged when it fits `width` at the UI size given; else cut at grapheme
/// boundaries with "…" at its end or in its middle. The middle form keeps graphemes alternately
/// from the start and the end, the start getting the odd one; "…" alone when nothing fits.
std::string ellipsize_to_width(vorn::render::FontSystem& fonts, std::string_view text,
                               EllipsisPlace place, float size, float width);

/// The widest measured piece of a text split at `separator`; 0 for an empty text.
float text_widest_piece(vorn::render::FontSystem& fonts, std::string_view text, char separator,
                        float size);

/// The most bytes of untrusted text (file names, titles set by programs) that are measured or
/// drawn; longer text is cut at a character boundary and ends in "…".
inline constexpr std::size_t display_text_cap = 1024;

/// Untrusted text made safe to measure and draw: at most `cap` bytes, invalid UTF-8 as U+FFFD,
/// C0 controls and DEL as their control pictures, C1 controls and the bidi embedding,
/// override and isolate characters as U+FFFD, so that nothing invisible reorders or hides the
/// text around it.
std::string display_safe_text(std::string_view text, std::size_t cap = display_text_cap);

} // namespace quorv::app
