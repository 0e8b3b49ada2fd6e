#pragma once

#include "vorn-render/draw/text_draw.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn::render {

/// Whether a text is a right-to-left paragraph: its first strong character outside isolates is
/// right-to-left (a paragraph separator or the end first gives false).
bool text_is_rtl(std::string_view text);

/// Draws one emoji cluster inside `cells` cells of `cell_width`, shrunk when it is wider and
/// centred in the cells it needs. False (nothing drawn) when the cluster has no emoji shape.
bool canvas_draw_emoji_in_cells(Canvas& canvas, std::uint64_t cells, std::string_view cluster,
                                const Colour& colour, const LogicalRect& clip, float size, float x,
                                float baseline, float cell_width);

/// ASCII letters and digits, and characters that are Alphabetic or numbers.
bool char_is_alphanumeric(char32_t c);

/// Characters that join their neighbours (box drawing, blocks, legacy computing, Powerline) and
/// are never shrunk to fit a cell.
bool char_joins_neighbours(char32_t c);

/// Draws one character centred in `cells` cells; a glyph wider than the span is fitted.
void canvas_draw_char(Canvas& canvas, const FontSpec& spec, std::uint64_t cells, char32_t c,
                      const Colour& colour, const LogicalRect& clip, float x, float baseline,
                      float cell_width);

/// The fitting step of `canvas_draw_char`: shrinks the glyph in quarter-pixel steps until its
/// ink fits the span, centred where the full-size ink was.
void canvas_draw_char_fitted(Canvas& canvas, std::uint8_t synthetic_italic,
                             std::uint8_t embolden_steps, char32_t c, std::uint8_t slot,
                             std::uint16_t glyph, float size, float x, float baseline,
                             float span_width, const Colour& colour, const LogicalRect& clip);

/// Lays a text out as one line and draws it centred in `cells` cells (never shrunk).
void canvas_draw_text_in_cells(Canvas& canvas, const FontSpec& spec, std::uint64_t cells,
                               std::string_view text, const Colour& colour, float x, float baseline,
                               float cell_width, const LogicalRect& clip);

/// How far a character's rendered ink reaches above and below the baseline, in logical units;
/// none for a blank glyph.
struct InkExtent {
    float above = 0;
    float below = 0;
};
std::optional<InkExtent> glyph_ink_extent(Canvas& canvas, const FontSpec& spec, char32_t c);

} // namespace vorn::render
