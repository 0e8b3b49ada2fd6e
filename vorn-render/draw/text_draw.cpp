/*
 * Turns UTF-8 text into glyph items on a canvas and works out how far each character moves the
 * pen. A text range goes to the line cache first, and its answer picks one of three paths: a line
 * laid out for that range, a slice of a longer line, or a character-by-character walk. Drawing and
 * advance measuring branch on the same answer, so a change to one path usually needs its twin
 * changed too. Whichever path is taken, each glyph ends in the same step, which culls it, snaps
 * its pen to a quarter pixel, gets its image and queues an item. The colour, clip and size shared
 * by a run are worked out once, and the paint that holds them also remembers the last slot's
 * settings, so it is changed while drawing.
 */
#include "vorn-render/draw/text_draw.h"

#include "quorv-core/text/utf8.h"
#include "vorn-render/text/font_system.h"
#include "vorn-render/text/glyphs.h"
#include "vorn-render/text/raster.h"
#include "vorn-render/text/shaper.h"
#include "vorn-render/text/unicode.h"
#include "vorn-render/text/weight.h"

#include <algorithm>
#include <cmath>

namespace vorn::render {

using quorv::core::utf8_decode;
using quorv::core::utf8_push;

StyleKey font_spec_style_key(const FontSpec& spec)
{
    return style_key_make(spec.size, spec.family.kind, spec.family.number, spec.weight,
                          spec.italic);
}

FontMetrics font_system_metrics(FontSystem& fonts, const FontSpec& spec)
{
    return text_font_metrics(fonts, std::uint8_t(spec.family.kind), spec.family.number, spec.size);
}

float text_measure_width(FontSystem& fonts, const FontSpec& spec, std::string_view text)
{
    return text_measure_range(fonts, font_spec_style_key(spec), text, text.size());
}

float font_system_measure_width(FontSystem& fonts, const FontSpec& spec, std::string_view text)
{
    return text_measure_width(fonts, spec, text);
}

// Decides pen snapping: draw_glyph_with rounds the pen of these characters to whole pixels instead
// of quarter pixels. The gaps are real exclusions, for example U+303F, U+3040, U+4DC0 to U+4DFF
// and the halfwidth forms from U+FF61 on.
bool char_is_wide_cjk(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
           (c >= 0x3041 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Characters that draw_glyph_with drops before any glyph lookup. Their advance is counted
// elsewhere, so a space still moves the pen. The last range stops at U+200A, so U+200B is not
// covered.
bool char_is_invisible(char32_t c)
{
    if (c <= 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

namespace {

/// f + 1 when v - f >= 0.5, else f, with f = floor(v).
double round_half_up(double v)
{
    // Halves go up on both sides of zero: -2.5 has floor -3 and difference 0.5, giving -2, where
    // std::round would give -3. Glyphs left of the origin therefore snap the same way as those
    // right of it.
    double f = std::floor(v);
    return v - f >= 0.5 ? f + 1 : f;
}

std::int64_t clamp_coordinate(double v)
{
    // std::clamp would let NaN through, and converting NaN to an integer is undefined. The bound
    // of 2^28 leaves plenty of room for the 64-bit sums made from the result.
    if (std::isnan(v))
        return 0;
    return std::int64_t(std::clamp(v, -268435456.0, 268435456.0));
}

std::uint32_t saturate_u32(double v)
{
    // The negated test sends NaN to 0 together with zero and negative values. What remains below
    // the upper bound is truncated, so callers round first.
    if (!(v > 0))
        return 0;
    if (v >= 4294967295.0)
        return 4294967295u;
    return std::uint32_t(v);
}

// Glyph edges are summed in 64 bits and narrowed here, so an edge too far out sticks at the end of
// the range instead of wrapping round to the other side.
std::int32_t saturate_i32(std::int64_t v)
{
    return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

// A slot that stands first in an italic pair is not slanted. Any other slot is slanted unless its
// loaded face is itself italic; a slot that is not loaded counts as needing the slant.
bool slot_needs_synthetic_italic(FontSystem& fonts, std::uint8_t slot)
{
    for (const auto& pair : fonts.collection.italic_pairs) {
        if (pair.first == slot)
            return false;
    }
    const FontSlot::Loaded* loaded = find_loaded_slot(fonts, slot);
    return loaded == nullptr || !loaded->italic;
}

namespace {

/// The glyph image for a key made from the canvas, the slot's render settings and its
/// optical size coordinate.
std::optional<GlyphImage> glyph_image_with(Canvas& canvas, RenderSettings settings,
                                           std::int16_t opsz, std::uint8_t synthetic_italic,
                                           std::uint8_t embolden_steps, std::uint8_t slot,
                                           std::uint16_t glyph, std::uint32_t size_q,
                                           float nominal_size, std::uint8_t x_phase)
{
    // The key carries no text colour, only whether the background is dark; the colour travels on
    // the glyph item instead.
    GlyphKey key;
    key.size_q = size_q;
    key.glyph = glyph;
    key.render_mode = std::uint8_t(settings_mode(settings));
    key.subpixel_order = settings_order(settings);
    key.slot = slot;
    key.x_phase = x_phase;
    key.embolden_steps = embolden_steps;
    key.synthetic_italic = synthetic_italic;
    key.dark_background = canvas.dark_background ? 1 : 0;
    key.grid_fit = settings_grid_fit(settings) ? 1 : 0;
    key.opsz = opsz;
    // Maps each byte to itself, so a canvas without a contrast table leaves values unchanged. It
    // is built once, on first use.
    static const ContrastTable identity = [] {
        ContrastTable t{};
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = std::uint8_t(i);
        return t;
    }();
    const ContrastTable& contrast =
        canvas.contrast_table != nullptr ? *canvas.contrast_table : identity;
    // size_q counts quarter pixels, so 78 is rasterised at 19.5 pixels.
    return glyph_rasterize(*canvas.font_system, key, contrast, float(size_q) / 4.0f, nominal_size);
}

/// What the glyphs of one draw call share: the colour words after the canvas's colour mix and
/// opacity, the device clip and the drawn size; and, remembered for the last slot asked for
/// (runs seldom change slots), the slot's render settings and optical size coordinate.
struct GlyphPaint {
    /// ARGB for masks and subpixel images, opacity 0..255 for colour images.
    std::uint32_t mask_colour = 0;
    std::uint32_t colour_opacity = 0;
    DeviceRect clip;
    // The drawn size in quarter device pixels, already multiplied by the canvas scale.
    std::uint32_t size_q = 0;
    float nominal_size = 0;
    // Empty until the first glyph is drawn. settings and opsz mean something only once this is
    // set, and only for this slot, so the three must change together.
    std::optional<std::uint8_t> slot;
    RenderSettings settings = 0;
    std::int16_t opsz = 0;
};

/// The shared part of drawing glyphs in `colour` at `size`; none when they would not show.
std::optional<GlyphPaint> glyph_paint_for(const Canvas& canvas, const Colour& colour, float size,
                                          float nominal_size, const LogicalRect& clip)
{
    if (canvas.font_system == nullptr)
        return std::nullopt;
    Colour mixed = canvas_mix_colour(canvas, colour);
    float alpha = mixed.a * canvas.opacity;
    // Written as a negated comparison so that a NaN alpha also draws nothing.
    if (!(alpha > 0))
        return std::nullopt;
    GlyphPaint paint;
    paint.mask_colour = color_pack_argb(mixed.r, mixed.g, mixed.b, alpha);
    // Alpha above 1 is capped, and the product is truncated, so 0.5 becomes 127.
    paint.colour_opacity = std::uint32_t(std::min(alpha, 1.0f) * 255.0f);
    paint.clip = canvas_to_device_rect(canvas, clip);
    // The size is rounded twice, first to a quarter of a logical unit and then to a quarter of a
    // device pixel. For size 13.1 at scale 1.5, 52.4 rounds to 52, which is 13.0 logical, then
    // 19.5 pixels, so size_q is 78. Close logical sizes thus end at the same size_q, and a
    // negative size ends at 0.
    double quarter = std::round(double(size) * 4.0);
    paint.size_q =
        saturate_u32(std::round(std::max(quarter, 0.0) * 0.25 * double(canvas.scale) * 4.0));
    paint.nominal_size = nominal_size;
    return paint;
}

/// Draws (or queues) one glyph with its pen at logical (x, baseline).
void draw_glyph_with(Canvas& canvas, GlyphPaint& paint, std::uint8_t synthetic_italic,
                     std::uint8_t embolden_steps, char32_t character, std::uint8_t slot,
                     std::uint16_t glyph, float x, float baseline)
{
    if (char_is_invisible(character))
        return;
    double s = canvas.scale;
    // A repaint of a few rows or a narrow column walks every line of the view: a glyph whose
    // pen lies far outside the target clip is dropped before it is looked up. Four sizes of
    // room keep tall marks, wide glyphs and emoji that reach into the clip.
    const double reach = double(paint.size_q) + 16.0;
    // Row and pen are device positions with the translation included, as the canvas clip is.
    // size_q used as a pixel count is four times the glyph size: a 13 pixel glyph has size_q 52
    // and reach 68, so with its baseline at row 100 it is dropped when the clip ends at row 31 but
    // kept when it ends at 32.
    const double row = double(canvas.translation.y) + double(baseline) * s;
    const double pen = double(canvas.translation.x) + double(x) * s;
    if (row + reach < double(canvas.clip.y0) || row - reach > double(canvas.clip.y1) ||
        pen + reach < double(canvas.clip.x0) || pen - reach > double(canvas.clip.x1))
        return;
    FontSystem& fonts = *canvas.font_system;
    // The pen in quarter pixels. At 10.6 pixels an ordinary glyph gets 42, which is pixel 10 with
    // phase 2; a wide character or emoji rounds to pixel 11 first and gets 44, so its phase is 0.
    double xq = char_is_wide_cjk(character) || slot == fonts.collection.emoji_slot
                    ? 4.0 * round_half_up(double(x) * s)
                    : round_half_up(double(x) * s * 4.0);
    // Floor, not truncation, keeps the phase within 0 to 3 left of the origin: -0.3 pixels gives
    // xq -1, hence pixel -1 with phase 3.
    double x_px = std::floor(xq / 4.0);
    auto x_phase = std::uint8_t(std::clamp(xq - 4.0 * x_px, 0.0, 3.0));
    // An empty optional differs from every slot, so the first glyph fills the cache. The settings
    // also depend on the size and the canvas modes, so a paint must not outlive a change to
    // either.
    if (paint.slot != slot) {
        paint.slot = slot;
        paint.settings = glyph_render_settings(fonts, slot, paint.size_q, canvas.text_render_mode,
                                               canvas.opaque_target);
        paint.opsz = slot_opsz_coord(fonts, slot, paint.nominal_size);
    }
    auto image =
        glyph_image_with(canvas, paint.settings, paint.opsz, synthetic_italic, embolden_steps, slot,
                         glyph, paint.size_q, paint.nominal_size, x_phase);
    if (!image)
        return;
    // The translation is added after rounding, so neither the phase nor the rounded pixel depends
    // on it. The baseline goes to a whole pixel, as there is no vertical phase.
    std::int64_t px = clamp_coordinate(x_px);
    std::int64_t py = clamp_coordinate(round_half_up(double(baseline) * s));
    std::int64_t x0 = px + image->left + canvas.translation.x;
    // The image's top counts rows upwards from the baseline: with the baseline at row 20 and a top
    // of 9, the first image row is 11.
    std::int64_t y0 = canvas.translation.y + py - image->top;
    GlyphItem item;
    item.rect = {saturate_i32(x0), saturate_i32(y0), saturate_i32(x0 + image->width),
                 saturate_i32(y0 + image->height)};
    item.kind = image->kind == GlyphImageKind::Colour     ? GlyphKind::Colour
                : image->kind == GlyphImageKind::Subpixel ? GlyphKind::Subpixel
                                                          : GlyphKind::Mask;
    // Colour images bring their own colours, so their item holds an opacity of 0 to 255 here
    // instead of an ARGB word.
    item.colour = item.kind == GlyphKind::Colour ? paint.colour_opacity : paint.mask_colour;
    item.clip = paint.clip;
    item.pixels = std::move(image->pixels);
    item.length = std::size_t(image->length);
    canvas_put_glyph_item(canvas, std::move(item));
}

} // namespace

// Looks up the slot's settings afresh on each call and draws nothing. The canvas must have a font
// system, because it is dereferenced straight away.
std::optional<GlyphImage> canvas_glyph_image(Canvas& canvas, std::uint8_t synthetic_italic,
                                             std::uint8_t embolden_steps, std::uint8_t slot,
                                             std::uint16_t glyph, std::uint32_t size_q,
                                             float nominal_size, std::uint8_t x_phase)
{
    FontSystem& fonts = *canvas.font_system;
    RenderSettings settings =
        glyph_render_settings(fonts, slot, size_q, canvas.text_render_mode, canvas.opaque_target);
    return glyph_image_with(canvas, settings, slot_opsz_coord(fonts, slot, nominal_size),
                            synthetic_italic, embolden_steps, slot, glyph, size_q, nominal_size,
                            x_phase);
}

// Builds a paint for a single glyph, so colour mixing and slot lookup are repeated on each call;
// canvas_draw_glyph_run shares them over a whole run. Without a font system, or with no opacity
// left, nothing is drawn.
void canvas_draw_glyph(Canvas& canvas, std::uint8_t synthetic_italic, std::uint8_t embolden_steps,
                       char32_t character, std::uint8_t slot, std::uint16_t glyph, float size,
                       float nominal_size, float x, float baseline, const Colour& colour,
                       const LogicalRect& clip)
{
    if (auto paint = glyph_paint_for(canvas, colour, size, nominal_size, clip))
        draw_glyph_with(canvas, *paint, synthetic_italic, embolden_steps, character, slot, glyph, x,
                        baseline);
}

namespace {

// An offset is a boundary at the end of the text or before a byte that does not continue a
// character. For a two-byte character alone in the text, offsets 0 and 2 pass and 1 fails.
bool on_boundary(std::string_view text, std::size_t at)
{
    return at == text.size() ||
           (at < text.size() && !quorv::core::utf8_is_continuation(std::uint8_t(text[at])));
}

// An empty range on a boundary is valid; callers that want to skip it test for it themselves.
bool valid_range(std::string_view text, std::size_t start, std::size_t end)
{
    return start <= end && end <= text.size() && on_boundary(text, start) && on_boundary(text, end);
}

// The order matters: the pair 1, 0 squeezes but 0, 1 does not, and a first class of 2 does not
// squeeze with anything.
bool squeezes(std::uint8_t first, std::uint8_t second)
{
    return (first == 0 && second == 0) || (first == 1 && second != 2);
}

// The largest logical x at which a pen is still worth drawing: the nearer of the caller's clip
// edge and the canvas clip edge brought back to logical units. A device edge of 300 with
// translation 100 and scale 2 gives 100. When the division yields NaN, as 0 / 0 does, only the
// caller's edge counts.
float right_limit(const Canvas& canvas, const LogicalRect& clip)
{
    float own = clip.x + clip.w;
    float device = float(canvas.clip.x1 - canvas.translation.x) / canvas.scale;
    if (std::isnan(device))
        return own;
    return std::min(own, device);
}

/// The per-character walk shared by drawing and advances. `draw` is called for each visible
/// item with its pen; `advance` records each item's advance (and squeezes).
template <typename OnGlyph, typename OnAdvance, typename OnSqueeze>
float walk_characters(FontSystem& fonts, StyleKey style, std::string_view text, std::size_t start,
                      std::size_t end, float x, float limit, OnGlyph on_glyph, OnAdvance on_advance,
                      OnSqueeze on_squeeze)
{
    float size = style_size(style);
    float pen = x;
    // The record is built on the whole text, not just the range, and the same one is handed to
    // each character lookup, together with offsets into the whole text.
    PunctRecord record{text, 0, 0, 0, 0};
    TrailingPunct last;
    EmojiSegmenter segments(text.substr(start, end - start));
    while (auto found = segments.next()) {
        EmojiSegment item = *found;
        // The segmenter saw only the range and counts from its start. Everything below, the
        // callbacks included, expects offsets into the whole text.
        item.start += start;
        item.end += start;
        const EmojiSegment* segment = &item;
        std::string_view piece = text.substr(segment->start, segment->end - segment->start);
        // A sequence is drawn as one shaped cluster if shaping succeeds, or else character by
        // character. Past the limit it is not shaped at all, only measured, so that the returned
        // pen still covers it.
        if (segment->sequence) {
            float advance = 0;
            EmojiShapeRef shape = pen <= limit ? shape_emoji_cluster(fonts, piece, size) : nullptr;
            if (shape) {
                float before = 0;
                for (const ShapedGlyph& g : shape->glyphs) {
                    // Shaped offsets and advances are fractions of the font size: an offset of
                    // 0.25 at size 16 moves the glyph by 4. The final argument marks it as a
                    // shaped emoji.
                    on_glyph(U'\0', segment->first, shape->slot, g.glyph, std::uint8_t(0),
                             pen + (before + g.x_offset) * size, g.y_offset * size, true);
                    before += g.x_advance;
                }
                advance = shape->extent() * size;
            } else if (pen <= limit) {
                std::size_t pos = 0;
                float sub = 0;
                while (pos < piece.size()) {
                    std::size_t at = pos;
                    char32_t c = utf8_decode(piece, pos);
                    // Joiners, variation selectors and tags only steer shaping, so in the
                    // character-by-character case they get neither a glyph nor an advance.
                    if (c == 0x200D || c == 0xFE0E || c == 0xFE0F || is_tag_char(c))
                        continue;
                    GlyphInfo info = glyph_char_info(fonts, style, record, segment->start + at, c);
                    on_glyph(c, c, info.slot, info.glyph, info.embolden_steps, pen + sub, 0.0f,
                             false);
                    sub += info.advance;
                }
                advance = sub;
            } else {
                advance =
                    cluster_advance(fonts, style, TextContext{text, 0}, segment->start, piece);
            }
            // The whole cluster's advance is reported at its first character; the other characters
            // in it get no call.
            on_advance(segment->start, advance);
            pen += advance;
            // Forgetting the last punctuation keeps a mark after an emoji from squeezing against
            // one before it.
            last = {};
            continue;
        }
        GlyphInfo info = glyph_char_info(fonts, style, record, segment->start, segment->first);
        if (is_squeeze_punctuation(segment->first)) {
            // Two neighbouring marks squeeze only if both are at least 0.9 of the size wide and
            // their ink classes fit. The pen steps back before the second is drawn: at size 16
            // with two marks 16 wide, the second starts at 8 instead of 16 and the pair ends at
            // 24.
            if (last.pending == 1 && last.advance >= 0.9f * size && info.advance >= 0.9f * size &&
                squeezes(punctuation_ink_class(fonts, last.slot, last.glyph, size),
                         punctuation_ink_class(fonts, info.slot, info.glyph, size))) {
                pen -= 0.5f * size;
                on_squeeze(0.5f * size);
            }
            // Stored even after a squeeze, so the second mark of one pair can be the first of the
            // next.
            last = TrailingPunct{1, info.glyph, info.slot, info.advance};
        } else {
            last = {};
        }
        // Beyond the limit only the drawing stops. The walk goes on, because the caller needs the
        // pen position at the end of the range.
        if (pen <= limit)
            on_glyph(segment->first, segment->first, info.slot, info.glyph, info.embolden_steps,
                     pen, 0.0f, false);
        on_advance(segment->start, info.advance);
        pen += info.advance;
    }
    // Applied after the last glyph has been drawn, so it changes the returned pen and the reported
    // advances but moves no glyph.
    float trailing = trailing_punctuation_squeeze(fonts, style, text, end, last);
    if (trailing != 0)
        on_squeeze(trailing);
    return pen - trailing;
}

} // namespace

void canvas_draw_glyph_run(Canvas& canvas, bool italic, std::int8_t weight_class,
                           std::span<const LineGlyph> glyphs, const Colour& colour, float size,
                           float x, float baseline, const LogicalRect& clip)
{
    std::optional<GlyphPaint> paint = glyph_paint_for(canvas, colour, size, size, clip);
    if (!paint)
        return;
    FontSystem& fonts = *canvas.font_system;
    float limit = right_limit(canvas, clip);
    std::uint8_t emoji = fonts.collection.emoji_slot;
    // Slant and emboldening depend on the slot only; remembered for the last one.
    std::optional<std::uint8_t> last_slot;
    std::uint8_t slant = 0;
    std::uint8_t steps = 0;
    for (const LineGlyph& g : glyphs) {
        float pen = x + g.x;
        // Stops the whole run instead of skipping one glyph, which relies on the glyphs being
        // ordered by x.
        if (pen > limit)
            break;
        if (last_slot != g.slot) {
            last_slot = g.slot;
            slant = 0;
            steps = 0;
            // Emoji glyphs keep slant and steps at 0, whatever the style asks for.
            if (g.slot != emoji) {
                slant = italic && slot_needs_synthetic_italic(fonts, g.slot) ? 1 : 0;
                // A negative weight class counts as 0, so glyphs are only ever thickened here.
                steps = std::uint8_t(std::max<std::int8_t>(weight_class, 0));
                const FontSlot::Loaded* loaded = find_loaded_slot(fonts, g.slot);
                // A loaded slot without a source is not emboldened, while a slot that is not
                // loaded keeps its steps.
                if (loaded != nullptr && !loaded->source)
                    steps = 0;
            }
        }
        // A glyph's y counts upwards, so it is subtracted from the baseline.
        draw_glyph_with(canvas, *paint, slant, steps, g.ch, g.slot, g.glyph, pen, baseline - g.y);
    }
}

// Returns the pen after the range, so that calls can be chained. For an empty or invalid range, or
// without a font system, x comes back unchanged.
float canvas_draw_text_range(Canvas& canvas, const FontSpec& spec, std::string_view text,
                             std::size_t start, std::size_t end, float x, float baseline,
                             const Colour& colour, const LogicalRect& clip)
{
    if (canvas.font_system == nullptr || !valid_range(text, start, end) || start == end)
        return x;
    FontSystem& fonts = *canvas.font_system;
    StyleKey style = font_spec_style_key(spec);
    float size = style_size(style);
    bool italic = style_italic(style);
    std::int8_t weight = style_weight_level(style);
    LineCacheAnswer answer = text_line_cache_get(fonts, style, text, start, end);
    // This line was laid out for the range alone, so its glyph positions start from the range and
    // can be drawn at x directly.
    if (answer.form == LineCacheAnswer::Form::RangeLine) {
        const LaidOutLine& line = *answer.line;
        canvas_draw_glyph_run(canvas, italic, weight, line.glyphs, colour, size, x, baseline, clip);
        return x + line.width -
               trailing_punctuation_squeeze(fonts, style, text, end, line.trailing_punct);
    }
    if (answer.form == LineCacheAnswer::Form::WholeLine) {
        const LaidOutLine& line = *answer.line;
        auto by_start = [](const LineCluster& c, std::size_t offset) {
            return c.text_start < offset;
        };
        // Here the offsets count from the start of the text, and the clusters must be sorted by
        // them. The slice takes clusters that begin within the range: one that begins before start
        // is left out, and one that begins before end is drawn whole.
        auto f = std::lower_bound(line.clusters.begin(), line.clusters.end(), start, by_start);
        auto g = std::lower_bound(f, line.clusters.end(), end, by_start);
        std::size_t g0 = f == line.clusters.end() ? line.glyphs.size() : f->first_glyph;
        std::size_t g1 = g == line.clusters.end() ? line.glyphs.size() : g->first_glyph;
        // With clusters at x 0, 12 and 24 and the range holding only the second, t0 is 12 and t1
        // is 24. Drawing at x - t0 puts that glyph exactly at x, and the pen returned is x + 12.
        float t0 = f == line.clusters.end() ? line.width : f->glyph_x;
        float t1 = g == line.clusters.end() ? line.width : g->glyph_x;
        // Also guards the unsigned subtraction and the subspan when the range holds no glyphs.
        if (g1 > g0) {
            canvas_draw_glyph_run(canvas, italic, weight,
                                  std::span<const LineGlyph>(line.glyphs).subspan(g0, g1 - g0),
                                  colour, size, x - t0, baseline, clip);
        }
        return x + t1 - t0;
    }
    float limit = right_limit(canvas, clip);
    return walk_characters(
        fonts, style, text, start, end, x, limit,
        [&](char32_t /*shaped*/, char32_t c, std::uint8_t slot, std::uint16_t glyph,
            std::uint8_t steps, float pen, float y_offset, bool emoji) {
            // Shaped emoji are drawn without slant or emboldening, matching the emoji slot's
            // treatment in canvas_draw_glyph_run.
            if (emoji) {
                canvas_draw_glyph(canvas, 0, 0, c == 0 ? U' ' : c, slot, glyph, size, size, pen,
                                  baseline - y_offset, colour, clip);
                return;
            }
            std::uint8_t slant = italic && slot_needs_synthetic_italic(fonts, slot) ? 1 : 0;
            canvas_draw_glyph(canvas, slant, steps, c, slot, glyph, size, size, pen,
                              baseline - y_offset, colour, clip);
        },
        [](std::size_t, float) {}, [](float) {});
}

// Adds one advance per code point to out, so the caller must zero it first. A cluster's advance
// lands on its first character and the rest receive nothing. Returns false, with out untouched,
// when the range is invalid or out is too short.
bool text_char_advances_into(FontSystem& fonts, StyleKey style, std::string_view text,
                             std::size_t start, std::size_t end, std::span<float> out)
{
    if (!valid_range(text, start, end))
        return false;
    std::vector<std::size_t> starts;
    for (std::size_t pos = start; pos < end;) {
        starts.push_back(pos);
        utf8_decode(text, pos);
    }
    if (out.size() < starts.size())
        return false;
    if (start == end)
        return true;
    // Gives the index of the character that contains an offset. With starts 0, 3 and 6, offset 4
    // finds the start at 6 and steps back to index 1; an offset before the first start gives 0.
    auto index_of = [&](std::size_t offset) {
        auto it = std::upper_bound(starts.begin(), starts.end(), offset);
        return std::size_t(it - starts.begin()) - (it == starts.begin() ? 0 : 1);
    };
    LineCacheAnswer answer = text_line_cache_get(fonts, style, text, start, end);
    if (answer.form == LineCacheAnswer::Form::RangeLine) {
        const LaidOutLine& line = *answer.line;
        std::size_t last = 0;
        for (const LineCluster& c : line.clusters) {
            // Cluster offsets in a range line count from the range, so start is added before the
            // lookup.
            last = index_of(start + c.text_start);
            out[last] += c.width;
        }
        // The last cluster bears the same trailing squeeze that canvas_draw_text_range takes off
        // its returned pen.
        if (!line.clusters.empty())
            out[index_of(start + line.clusters.back().text_start)] -=
                trailing_punctuation_squeeze(fonts, style, text, end, line.trailing_punct);
        return true;
    }
    if (answer.form == LineCacheAnswer::Form::WholeLine) {
        const LaidOutLine& line = *answer.line;
        auto f = std::lower_bound(
            line.clusters.begin(), line.clusters.end(), start,
            [](const LineCluster& c, std::size_t offset) { return c.text_start < offset; });
        for (auto it = f; it != line.clusters.end() && it->text_start < end; ++it) {
            auto next = it + 1;
            // Each width is the distance to the next cluster's x, or to the line's end for the
            // last one. The sum is therefore t1 - t0, the distance canvas_draw_text_range moves
            // the pen for the same slice.
            float until = next == line.clusters.end() ? line.width : next->glyph_x;
            out[index_of(it->text_start)] += until - it->glyph_x;
        }
        return true;
    }
    std::optional<std::size_t> last_written;
    // With an infinite limit, emoji sequences are shaped as in visible text, not merely measured.
    walk_characters(
        fonts, style, text, start, end, 0, INFINITY,
        [](char32_t, char32_t, std::uint8_t, std::uint16_t, std::uint8_t, float, float, bool) {},
        [&](std::size_t offset, float advance) {
            std::size_t i = index_of(offset);
            out[i] += advance;
            last_written = i;
        },
        [&](float squeeze) {
            // A pair squeeze lands on the earlier character, before the current one is written;
            // the trailing squeeze on the last written one.
            if (last_written)
                out[*last_written] -= squeeze;
        });
    return true;
}

// An invalid range gives an empty vector. Otherwise there is one entry per character, zeroed first
// because the call below adds to them.
std::vector<float> text_char_advances(FontSystem& fonts, const FontSpec& spec,
                                      std::string_view text, std::size_t start, std::size_t end)
{
    if (!valid_range(text, start, end))
        return {};
    std::vector<float> out(quorv::core::utf8_char_count(text.substr(start, end - start)), 0.0f);
    text_char_advances_into(fonts, font_spec_style_key(spec), text, start, end, out);
    return out;
}

// The characters are joined into one string, so neighbours affect each other: an emoji sequence
// puts its advance on its first character and adjoining punctuation can squeeze. Measuring the
// characters one at a time can give other results.
std::vector<float> text_char_advances_of_chars(FontSystem& fonts, const FontSpec& spec,
                                               std::span<const char32_t> chars)
{
    std::string text;
    for (char32_t c : chars)
        utf8_push(text, c);
    std::vector<float> out(chars.size(), 0.0f);
    text_char_advances_into(fonts, font_spec_style_key(spec), text, 0, text.size(), out);
    return out;
}

// Compares the scale exactly and then the four mapped edges, not the logical values, so a
// rectangle that moved slightly still matches while its edges map to the same pixels. The layer's
// contents are not considered.
bool layer_cache_matches_rect(const CanvasLayer& layer, const LogicalRect& rect, float scale)
{
    if (!(layer.scale == scale))
        return false;
    return map_nearest(rect.x, scale) == layer.rect.x0 &&
           map_nearest(rect.y, scale) == layer.rect.y0 &&
           map_nearest(rect.x + rect.w, scale) == layer.rect.x1 &&
           map_nearest(rect.y + rect.h, scale) == layer.rect.y1;
}

} // namespace vorn::render
