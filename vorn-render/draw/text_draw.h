#pragma once

#include "vorn-render/draw/canvas.h"
#include "vorn-render/draw/layer.h"
#include "vorn-render/text/glyph_cache.h"
#include "vorn-render/text/line.h"
#include "vorn-render/text/style_key.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vorn::render {

/// Which font role a text uses: the UI font, the editor font, the math font, or extra font
/// `number` (only meaningful, and compared, for `Extra`).
struct FontFamily {
    FamilyKind kind = FamilyKind::Ui;
    std::uint8_t number = 0;
};

/// The text style painters pass: size in logical pixels, role, weight 100..900, italic.
struct FontSpec {
    float size = 13;
    FontFamily family;
    std::uint16_t weight = 400;
    /// Only bit 0 is read.
    std::uint8_t italic = 0;
};

/// The packed form of a font spec that keys the font system's caches.
StyleKey font_spec_style_key(const FontSpec& spec);

/// Metrics of the font spec's role at its size.
FontMetrics font_system_metrics(FontSystem& fonts, const FontSpec& spec);

/// The advance width of a text in logical pixels; equals the pen movement of drawing it.
float text_measure_width(FontSystem& fonts, const FontSpec& spec, std::string_view text);
float font_system_measure_width(FontSystem& fonts, const FontSpec& spec, std::string_view text);

/// Wide East Asian characters, snapped to whole pixels when drawn.
bool char_is_wide_cjk(char32_t c);

/// Characters that never draw: controls, the space and the other White_Space characters.
bool char_is_invisible(char32_t c);

/// Draws (or queues on the canvas's batch) one glyph with its pen at logical (x, baseline).
/// The character decides visibility and snapping, the glyph id the shape; `size` is the drawn
/// size, `nominal_size` the size before fitting (it picks the optical size).
void canvas_draw_glyph(Canvas& canvas, std::uint8_t synthetic_italic, std::uint8_t embolden_steps,
                       char32_t character, std::uint8_t slot, std::uint16_t glyph, float size,
                       float nominal_size, float x, float baseline, const Colour& colour,
                       const LogicalRect& clip);

/// The glyph image `canvas_draw_glyph` would draw at pen x (nothing for an empty glyph).
std::optional<GlyphImage> canvas_glyph_image(Canvas& canvas, std::uint8_t synthetic_italic,
                                             std::uint8_t embolden_steps, std::uint8_t slot,
                                             std::uint16_t glyph, std::uint32_t size_q,
                                             float nominal_size, std::uint8_t x_phase);

/// Whether a slot draws slanted for italic text: not for the italic member of a role's italic
/// pair nor for a loaded italic face.
bool slot_needs_synthetic_italic(FontSystem& fonts, std::uint8_t slot);

/// Draws text[start..end] with the pen from logical x on the baseline and returns the pen after
/// it. The clip's right edge stops drawing (the pen still advances).
float canvas_draw_text_range(Canvas& canvas, const FontSpec& spec, std::string_view text,
                             std::size_t start, std::size_t end, float x, float baseline,
                             const Colour& colour, const LogicalRect& clip);

/// Draws positioned glyphs of a laid-out line with the run origin at logical x.
void canvas_draw_glyph_run(Canvas& canvas, bool italic, std::int8_t weight_class,
                           std::span<const LineGlyph> glyphs, const Colour& colour, float size,
                           float x, float baseline, const LogicalRect& clip);

/// One advance per character of text[start..end] (a cluster's advance on its first character).
std::vector<float> text_char_advances(FontSystem& fonts, const FontSpec& spec,
                                      std::string_view text, std::size_t start, std::size_t end);
/// The same into a slice sized to the character count; false (nothing written) for a caller
/// error: a bad range or a short slice.
bool text_char_advances_into(FontSystem& fonts, StyleKey style, std::string_view text,
                             std::size_t start, std::size_t end, std::span<float> out);
/// Advances for a list of code points.
std::vector<float> text_char_advances_of_chars(FontSystem& fonts, const FontSpec& spec,
                                               std::span<const char32_t> chars);

/// Whether a layer kept from an earlier frame still fits a logical rectangle at the current
/// scale (same scale exactly, same nearest-pixel edges; the translation is not applied).
bool layer_cache_matches_rect(const CanvasLayer& layer, const LogicalRect& rect, float scale);

} // namespace vorn::render
