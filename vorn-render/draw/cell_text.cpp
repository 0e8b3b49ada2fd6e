/*
 * Places characters, emoji clusters and short texts in spans of fixed-width cells on a canvas. A
 * single character is first resolved to a font slot, glyph, embolden steps and slant;
 * `canvas_draw_char` then draws it centred, hands it to the fitting step, or lets it overflow.
 * `glyph_ink_extent` resolves characters the same way but only measures the rendered image. Emoji
 * and whole texts are shaped into glyph lists instead. The drawing functions take positions in
 * logical units, and fitting works in device pixels because it compares rendered ink with the
 * span.
 */
#include "vorn-render/draw/cell_text.h"

#include "quorv-core/text/utf8.h"
#include "vorn-render/text/font_system.h"
#include "vorn-render/text/glyphs.h"
#include "vorn-render/text/shaper.h"
#include "vorn-render/text/unicode.h"
#include "vorn-render/text/weight.h"

#include <algorithm>
#include <cmath>
#include <unicode/uchar.h>

namespace vorn::render {

using quorv::core::utf8_decode;

// Two passes: the first is a cheap screen, the second looks for the first strong character at
// isolate depth 0. In "RLI Hebrew PDI abc" the Hebrew is seen at depth 1 and passed over, so the
// Latin "a" decides and the result is false.
bool text_is_rtl(std::string_view text)
{
    bool letters = false;
    bool high = false;
    bool shaping = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = utf8_decode(text, pos);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            letters = true;
        if (c >= 0x80) {
            high = true;
            shaping = shaping || char_needs_run_shaping(c);
        }
    }
    // Text with no ASCII letter and no character that needs run shaping, such as "12:34 ...", is
    // settled here without any direction lookup.
    if (!letters && (!high || !shaping))
        return false;
    int depth = 0;
    pos = 0;
    while (pos < text.size()) {
        char32_t c = utf8_decode(text, pos);
        switch (u_charDirection(UChar32(c))) {
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC:
            if (depth == 0)
                return true;
            break;
        case U_BLOCK_SEPARATOR:
            return false;
        case U_FIRST_STRONG_ISOLATE:
        case U_LEFT_TO_RIGHT_ISOLATE:
        case U_RIGHT_TO_LEFT_ISOLATE:
            ++depth;
            break;
        case U_POP_DIRECTIONAL_ISOLATE:
            // An unmatched closing isolate is ignored; a negative depth would hide every later
            // strong character.
            if (depth > 0)
                --depth;
            break;
        case U_LEFT_TO_RIGHT:
            if (depth == 0)
                return false;
            break;
        default:
            break;
        }
    }
    return false;
}

bool canvas_draw_emoji_in_cells(Canvas& canvas, std::uint64_t cells, std::string_view cluster,
                                const Colour& colour, const LogicalRect& clip, float size, float x,
                                float baseline, float cell_width)
{
    if (canvas.font_system == nullptr)
        return false;
    EmojiShapeRef shape = shape_emoji_cluster(*canvas.font_system, cluster, size);
    if (!shape)
        return false;
    // Shaped advances and offsets are fractions of the font size. The width is the furthest right
    // edge of a glyph's advance box, which can differ from the sum of the advances when glyphs
    // have offsets.
    float natural = 0;
    float before = 0;
    for (const ShapedGlyph& g : shape->glyphs) {
        natural = std::max(natural, g.x_offset + before + g.x_advance);
        before += g.x_advance;
    }
    float w = natural * size;
    float available = float(std::max<std::uint64_t>(cells, 1)) * cell_width;
    // With two cells of 8 and a cluster 20 wide at size 16, the drawn size becomes 16 * 16 / 20 =
    // 12.8.
    float drawn_size = w > available ? size * available / w : size;
    float drawn_width = std::min(w, available);
    // Centring uses only the cells the drawn cluster occupies: a width of 7 in two cells of 8
    // needs one cell, so it starts 0.5 after x and not 4.5.
    float needed = std::max(std::ceil(drawn_width / cell_width), 1.0f) * cell_width;
    float x0 = x + (std::min(needed, available) - drawn_width) / 2;
    std::size_t pos = 0;
    char32_t first = cluster.empty() ? U' ' : utf8_decode(cluster, pos);
    for (const ShapedGlyph& g : shape->glyphs) {
        canvas_draw_glyph(canvas, 0, 0, first, shape->slot, g.glyph, drawn_size, size,
                          x0 + g.x_offset * drawn_size, baseline - g.y_offset * drawn_size, colour,
                          clip);
        x0 += g.x_advance * drawn_size;
    }
    return true;
}

bool char_is_alphanumeric(char32_t c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    // Past ASCII the first alphabetic character is U+00AA and the first number is U+00B2, so the
    // two early exits spare the property lookups below those points.
    if (c < 0xAA)
        return false;
    if (is_alphabetic(c))
        return true;
    if (c < 0xB2)
        return false;
    auto category = u_charType(UChar32(c));
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
           category == U_OTHER_NUMBER;
}

bool char_joins_neighbours(char32_t c)
{
    return (c >= 0x2500 && c <= 0x259F) || (c >= 0x1FB00 && c <= 0x1FBFF) ||
           (c >= 0xE0A0 && c <= 0xE0D7);
}

namespace {

struct CharChoice {
    GlyphInfo info;
    std::uint8_t slant = 0;
};

// Weight level 0 uses the plain lookup and leaves the embolden steps at 0; other levels unpack
// slot, glyph and steps from one packed result. The slant is set only if italic was asked for and
// the chosen slot has to imitate it.
CharChoice choose(FontSystem& fonts, const FontSpec& spec, char32_t c)
{
    StyleKey style = font_spec_style_key(spec);
    std::int8_t level = style_weight_level(style);
    std::uint8_t kind = style_family_kind(style);
    std::uint8_t number = style_family_number(style);
    bool italic = style_italic(style);
    std::uint8_t slot = 0;
    std::uint16_t glyph = 0;
    std::uint8_t steps = 0;
    if (level == 0) {
        std::tie(slot, glyph) = glyph_font_for_char(fonts, kind, number, italic, c);
    } else {
        std::uint32_t r = glyph_font_for_char_weighted(fonts, kind, number, level, italic, c);
        slot = result_slot(r);
        glyph = result_glyph(r);
        steps = result_steps(r);
    }
    CharChoice choice;
    choice.info = glyph_advance_info(fonts, c, steps, slot, glyph, spec.size);
    choice.slant = italic && slot_needs_synthetic_italic(fonts, slot) ? 1 : 0;
    return choice;
}

// Ties go towards positive infinity, unlike `std::round`: -2.5 gives -2 here and -3 there.
double round_half_up(double v)
{
    double f = std::floor(v);
    return v - f >= 0.5 ? f + 1 : f;
}

// Turns a size in quarter logical units into quarter device pixels: 64 at scale 1.5 gives 96. The
// negated test also sends NaN to 0, and large values saturate because converting them would be
// undefined.
std::uint32_t device_quarter(double logical_quarter, float scale)
{
    double q = std::round(logical_quarter / 4.0 * scale * 4.0);
    if (!(q > 0))
        return 0;
    return q >= 4294967295.0 ? 4294967295u : std::uint32_t(q);
}

} // namespace

void canvas_draw_char(Canvas& canvas, const FontSpec& spec, std::uint64_t cells, char32_t c,
                      const Colour& colour, const LogicalRect& clip, float x, float baseline,
                      float cell_width)
{
    if (canvas.font_system == nullptr)
        return;
    CharChoice choice = choose(*canvas.font_system, spec, c);
    const GlyphInfo& info = choice.info;
    float span = float(cells) * cell_width;
    // The raw advance decides whether the glyph fits, while the other advance centres it: an
    // advance of 10 in a span of 16 starts 3 after x. The lower bound of 0 keeps the glyph from
    // starting left of its span.
    if (span >= info.raw_advance) {
        canvas_draw_glyph(canvas, choice.slant, info.embolden_steps, c, info.slot, info.glyph,
                          spec.size, spec.size, x + std::max((span - info.advance) / 2, 0.0f),
                          baseline, colour, clip);
    } else if (!char_joins_neighbours(c)) {
        canvas_draw_char_fitted(canvas, choice.slant, info.embolden_steps, c, info.slot, info.glyph,
                                spec.size, x, baseline, span, colour, clip);
    } else {
        canvas_draw_glyph(canvas, choice.slant, info.embolden_steps, c, info.slot, info.glyph,
                          spec.size, spec.size, x, baseline, colour, clip);
    }
}

void canvas_draw_char_fitted(Canvas& canvas, std::uint8_t synthetic_italic,
                             std::uint8_t embolden_steps, char32_t c, std::uint8_t slot,
                             std::uint16_t glyph, float size, float x, float baseline,
                             float span_width, const Colour& colour, const LogicalRect& clip)
{
    Colour mixed = canvas_mix_colour(canvas, colour);
    if (!(mixed.a * canvas.opacity > 0) || char_is_invisible(c) || is_white_space(c))
        return;
    float s = canvas.scale;
    // Each edge is mapped to device pixels before subtracting, so S is the distance between mapped
    // edges and not a separately rounded width.
    std::int32_t c0 = map_nearest(x * s, 1);
    std::int32_t c1 = map_nearest((x + span_width) * s, 1);
    std::int64_t S = std::int64_t(c1) - c0;
    if (S <= 0)
        return;
    // Sizes are counted in whole quarter units from here on: 16 becomes 64, and 15.1 becomes 60,
    // which is drawn as 15.
    double E = std::max(std::round(double(size) * 4.0), 0.0);
    float logical = float(E / 4.0);
    auto render = [&](double quarter) {
        return canvas_glyph_image(canvas, synthetic_italic, embolden_steps, slot, glyph,
                                  device_quarter(quarter, s), size, 0);
    };
    auto full = render(E);
    if (!full)
        return;
    std::int64_t W = full->width;
    std::int64_t L = full->left;
    // Taking floor on the left and ceil on the right covers any subpixel position of x. If the ink
    // stays inside the span even so, the glyph keeps its position.
    if (std::int64_t(std::floor(double(x) * s)) + L >= c0 &&
        std::int64_t(std::ceil(double(x) * s)) + L + W <= c1) {
        canvas_draw_glyph(canvas, synthetic_italic, embolden_steps, c, slot, glyph, logical, size,
                          x, baseline, colour, clip);
        return;
    }
    if (S >= W) {
        // The ink is narrow enough but sticks out, so only the position changes. Subtracting L
        // turns the wanted ink column into a glyph origin.
        float nx = float(double(c0 + (S - W) / 2 - L) / s);
        canvas_draw_glyph(canvas, synthetic_italic, embolden_steps, c, slot, glyph, logical, size,
                          nx, baseline, colour, clip);
        return;
    }
    // The first guess scales by S / W: 64 quarters with S 10 and W 16 gives 40. Capping at E - 1
    // forces a real reduction when rounding would return E, as with S 199 and W 200.
    double n = std::min(E - 1, std::round((E / 4.0) * double(S) / double(W) * 4.0));
    n = std::max(n, 1.0);
    // At most three sizes are tried, such as 40, 39 and 38, and fewer near the bottom so that none
    // goes below one quarter. The last one is kept whether or not it fits.
    int attempts = int(std::min(n - 1, 2.0)) + 1;
    std::optional<GlyphImage> small;
    double chosen = n;
    for (int i = 0; i < attempts; ++i) {
        chosen = n - i;
        small = render(chosen);
        if (!small)
            return;
        if (small->width <= S)
            break;
    }
    float new_baseline = baseline;
    // Letters and digits stay on the shared baseline. Other characters keep the height of their
    // ink centre: if it was 10 pixels above the baseline and is 7 after shrinking, the baseline
    // moves up by 3.
    if (!char_is_alphanumeric(c)) {
        double shift = (double(small->top) - double(small->height) / 2) -
                       (double(full->top) - double(full->height) / 2);
        new_baseline = float((std::round(shift) + round_half_up(double(baseline) * s)) / s);
    }
    std::int64_t nx = c0 + (S - small->width) / 2 - small->left;
    canvas_draw_glyph(canvas, synthetic_italic, embolden_steps, c, slot, glyph, float(chosen / 4.0),
                      size, float(double(nx) / s), new_baseline, colour, clip);
}

void canvas_draw_text_in_cells(Canvas& canvas, const FontSpec& spec, std::uint64_t cells,
                               std::string_view text, const Colour& colour, float x, float baseline,
                               float cell_width, const LogicalRect& clip)
{
    if (canvas.font_system == nullptr)
        return;
    StyleKey style = font_spec_style_key(spec);
    TextDirection direction =
        text_is_rtl(text) ? TextDirection::RightToLeft : TextDirection::LeftToRight;
    LaidOutLineRef line =
        layout_line(*canvas.font_system, style, text, TextContext{text, 0}, direction);
    if (!line)
        return;
    // A line wider than the cells starts at x and runs past their right edge.
    float start = x + std::max((float(cells) * cell_width - line->width) / 2, 0.0f);
    canvas_draw_glyph_run(canvas, style_italic(style), style_weight_level(style), line->glyphs,
                          colour, spec.size, start, baseline, clip);
}

std::optional<InkExtent> glyph_ink_extent(Canvas& canvas, const FontSpec& spec, char32_t c)
{
    if (canvas.font_system == nullptr)
        return std::nullopt;
    CharChoice choice = choose(*canvas.font_system, spec, c);
    double E = std::max(std::round(double(spec.size) * 4.0), 0.0);
    auto image =
        canvas_glyph_image(canvas, choice.slant, choice.info.embolden_steps, choice.info.slot,
                           choice.info.glyph, device_quarter(E, canvas.scale), spec.size, 0);
    if (!image || image->height == 0)
        return std::nullopt;
    float s = canvas.scale;
    // Image measures are device pixels: top 18 and height 20 at scale 2 give 9 above and 1 below.
    // Ink that ends above the baseline gives a negative `below`.
    return InkExtent{float(image->top) / s, float(image->height) / s - float(image->top) / s};
}

} // namespace vorn::render
