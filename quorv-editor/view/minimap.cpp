/*
 * Lays out, paints and hit-tests the miniature column of a document. Painting derives a layout
 * from the scroll, draws the slider and caret row straight on the canvas, then assembles the rows
 * under the clip into one RGBA raster that is drawn over them. A line's text, spans and tab width
 * are hashed to find its finished pixels; on a miss the line becomes glyph items, which are
 * blended from cached glyph coverage. Pointer handling runs the same layout backwards, from a
 * slider position to a scroll. The cache is valid for one scale and one set of colours and is
 * emptied when either changes.
 */
#include "quorv-editor/view/minimap.h"

#include "quorv-core/editing/rows.h"
#include "quorv-core/saturating_cast.h"
#include "quorv-core/text/utf8.h"
#include "quorv-core/text/width.h"
#include "quorv-editor/view/line_layout.h"
#include "quorv-editor/view/text_area.h"
#include "vorn-render/draw/image.h"
#include "vorn-render/text/glyphs.h"
#include "vorn-render/text/raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorv::editor {

namespace {

// Logical pixels, like the column width below: column 8 starts at 4 + 8 * 0.75 = 10 from the
// minimap's left edge.
constexpr float k_left_pad = 4;
constexpr float k_column_width = 0.75F;
constexpr std::size_t k_line_chars = 10'001;
constexpr std::size_t k_glyph_limit = 8191;
constexpr std::uint64_t k_row_budget_bytes = 4'194'304;
constexpr std::uint64_t k_row_budget_rows = 4096;
// Bytes of a line read for its row: enough for the chars a row can show.
constexpr std::uint64_t k_line_bytes = 4 * k_line_chars;

// Gives a height that is a whole number of device pixels, so that rows tile without seams. At
// scale 1.25, floor(2.5) = 2 device pixels make 1.6 logical ones; at 1.5, 3 device pixels make 2.
// Scales below 1 still get 2 device pixels, and a scale of zero or less counts as 1.
float row_height_for(float scale)
{
    const float s = scale > 0 ? scale : 1;
    return std::max(std::floor(2 * s), 2.0F) / s;
}

// The slider's offset below the minimap's top per row of scroll, or none when the minimap
// moves faster than the view (the slider then travels over the whole height instead).
std::optional<double> slider_rate(const MinimapLayout& layout, const MinimapScroll& scroll)
{
    // A view that cannot scroll has no rate, and the division below needs a positive divisor.
    if (scroll.max_scroll_rows <= 0)
        return std::nullopt;
    // Minimap rows that pass by per row of view scroll. The slider gains one row and loses k,
    // hence the factor 1 - k; with k at 0 the minimap stands still.
    const double k =
        layout.total_rows <= layout.rows
            ? 0.0
            : static_cast<double>(layout.total_rows - layout.rows) / scroll.max_scroll_rows;
    const double rate = static_cast<double>(layout.row_height) * (1 - k);
    // A rate near zero would blow up the caller's division, and a negative one would reverse the
    // drag.
    if (rate <= 1e-9)
        return std::nullopt;
    return rate;
}

// The result depends on the order of the values, so swapped fields give different hashes. Unsigned
// arithmetic wraps by definition here.
std::uint64_t mix(std::uint64_t hash, std::uint64_t value)
{
    hash ^= value + 0x9E3779B97F4A7C15ULL + (hash << 6) + (hash >> 2);
    return hash;
}

// Hashes the bit patterns of the floats, so the smallest change of a channel counts as another
// colour.
std::uint64_t colour_bits(const Colour& c)
{
    std::uint64_t out = 0;
    for (const float v : {c.r, c.g, c.b, c.a}) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        out = mix(out, bits);
    }
    return out;
}

// Covers the colours that end up in cached row pixels. The accent is left out because the caret's
// row is filled anew on each paint.
std::uint64_t colours_key_of(const EditorColours& colours)
{
    std::uint64_t key = colour_bits(colours.text);
    for (const Colour& c : colours.syntax)
        key = mix(key, colour_bits(c));
    return mix(key, colours.dark ? 1 : 2);
}

// Lines with equal text, spans and tab width share one cached row, wherever they stand in the
// document. Spans contribute style numbers and not colours; a change of colours is caught by the
// cache's colours key instead.
std::uint64_t row_key(std::string_view text, std::span<const StyleSpan> spans,
                      std::uint64_t tab_width)
{
    std::uint64_t hash = 1469598103934665603ULL;
    for (const char c : text)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    hash = mix(hash, text.size());
    for (const StyleSpan& span : spans)
        hash = mix(mix(mix(hash, span.start), span.end), span.style);
    return mix(hash, tab_width);
}

// Blends a colour at a coverage into a straight-alpha pixel.
void blend_pixel(std::uint8_t* px, const Colour& colour, float coverage)
{
    // Leaving at zero also keeps out_a above zero, which the division below relies on.
    const float a = std::clamp(coverage * colour.a, 0.0F, 1.0F);
    if (a <= 0)
        return;
    const float dst_a = static_cast<float>(px[3]) / 255.0F;
    // Source-over for straight alpha: the stored channels are weighted by their own alpha and
    // divided by the new one. Coverage 0.5 of an opaque colour on an empty pixel thus stores the
    // full colour with alpha 128, not a darkened colour.
    const float out_a = a + dst_a * (1 - a);
    const float channels[3] = {colour.r, colour.g, colour.b};
    for (int k = 0; k < 3; ++k) {
        const float dst = static_cast<float>(px[k]) / 255.0F;
        const float v = (channels[k] * a + dst * dst_a * (1 - a)) / out_a;
        px[k] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0F, 1.0F) * 255.0F));
    }
    px[3] = static_cast<std::uint8_t>(std::lround(out_a * 255.0F));
}

// The reference stays valid until the cache's glyphs are cleared, which the next call may do, so
// use it before asking for another glyph. The key leaves out the pixel size: that size follows
// from the scale, and a new scale empties the cache.
const MinimapCache::Coverage& glyph_coverage(MinimapCache& cache, vorn::render::Canvas& canvas,
                                             char32_t c, std::uint8_t phase, float pixel_size)
{
    // The phase takes the two low bits and must therefore be 0 to 3.
    const std::uint64_t key = (static_cast<std::uint64_t>(c) << 2) | phase;
    if (const auto it = cache.glyphs.find(key); it != cache.glyphs.end())
        return it->second;
    if (cache.glyphs.size() > k_glyph_limit)
        cache.glyphs.clear();
    // Stays empty when there is no font system or nothing drawable, and is stored even so, which
    // spares a blank glyph from being rasterised again.
    MinimapCache::Coverage coverage;
    if (canvas.font_system != nullptr) {
        const auto [slot, glyph] =
            vorn::render::glyph_font_for_char(*canvas.font_system, 1, 0, false, c);
        vorn::render::GlyphKey glyph_key;
        // The key holds the size in quarter pixels: 2.5 pixels become 10.
        glyph_key.size_q = static_cast<std::uint32_t>(std::lround(pixel_size * 4));
        glyph_key.glyph = glyph;
        glyph_key.render_mode = static_cast<std::uint8_t>(vorn::render::RenderMode::Grayscale);
        glyph_key.slot = slot;
        glyph_key.x_phase = phase;
        // Maps each value to itself, so the coverage comes back without contrast adjustment; the
        // blending applies it as it is.
        vorn::render::ContrastTable identity{};
        for (std::size_t k = 0; k < identity.size(); ++k)
            identity[k] = static_cast<std::uint8_t>(k);
        const std::optional<vorn::render::GlyphImage> image = vorn::render::glyph_rasterize(
            *canvas.font_system, glyph_key, identity, pixel_size, pixel_size);
        if (image && image->draws() &&
            (image->kind == vorn::render::GlyphImageKind::Coverage ||
             image->kind == vorn::render::GlyphImageKind::Colour)) {
            const bool colour = image->kind == vorn::render::GlyphImageKind::Colour;
            coverage.width = static_cast<std::int16_t>(image->width);
            coverage.height = static_cast<std::int16_t>(image->height);
            coverage.left = image->left;
            coverage.top = image->top;
            const std::size_t count = std::size_t{image->width} * image->height;
            coverage.pixels.resize(count);
            // A colour glyph has four bytes per pixel and gives just its alpha, so it appears as a
            // silhouette in the highlight colour.
            for (std::size_t k = 0; k < count; ++k)
                coverage.pixels[k] =
                    colour ? image->pixels.get()[k * 4 + 3] : image->pixels.get()[k];
        }
    }
    return cache.glyphs.emplace(key, std::move(coverage)).first->second;
}

// The measures shared by the rows of one paint. The origin is the fraction of a device pixel, from
// 0 up to 1, that whole-pixel placement of the raster would otherwise lose.
struct RowGeometry {
    std::uint32_t width = 0;
    std::uint32_t row_pixels = 0;
    /// The minimap's left edge in device pixels, minus the raster's whole-pixel left.
    float origin = 0;
    float scale = 1;
    float glyph_size = 2;
};

// Replaces `pixels` with a transparent row and blends the glyphs into it. The result depends on
// the geometry and colours as well as the line, so the caller must drop cached rows when those
// change.
void draw_row(MinimapCache& cache, vorn::render::Canvas& canvas, const RowGeometry& geometry,
              std::span<const MinimapGlyph> glyphs, const EditorColours& colours,
              std::vector<std::uint8_t>& pixels)
{
    pixels.assign(std::size_t{geometry.width} * geometry.row_pixels * 4, 0);
    const float pixel_size = geometry.glyph_size * geometry.scale;
    // The baseline is the row's bottom edge, so whatever hangs below it is cut by the y test.
    const auto baseline = static_cast<std::int32_t>(geometry.row_pixels);
    for (const MinimapGlyph& glyph : glyphs) {
        // At scale 1 with origin 0, column 3 lies at 4 + 2.25 = 6.25: the pen is 6 and the phase
        // 1, a quarter pixel to the right.
        const float x =
            geometry.origin +
            (k_left_pad + static_cast<float>(glyph.column) * k_column_width) * geometry.scale;
        const float pen = std::floor(x);
        const auto phase = static_cast<std::uint8_t>(std::clamp((x - pen) * 4, 0.0F, 3.0F));
        const MinimapCache::Coverage& coverage =
            glyph_coverage(cache, canvas, glyph.c, phase, pixel_size);
        Colour colour = style_colour(colours, glyph.style);
        if (glyph.style == style_comment)
            colour.a *= 0.85F;
        for (std::int32_t gy = 0; gy < coverage.height; ++gy) {
            // `top` counts pixel rows up from the baseline: in a row 2 pixels high, a glyph with
            // top 2 starts at y 0.
            const std::int32_t y = baseline - coverage.top + gy;
            if (y < 0 || y >= baseline)
                continue;
            for (std::int32_t gx = 0; gx < coverage.width; ++gx) {
                const std::int32_t px = static_cast<std::int32_t>(pen) + coverage.left + gx;
                // Glyphs may reach past either edge of the raster; without this test a write would
                // land in a neighbouring pixel row or outside the buffer.
                if (px < 0 || px >= static_cast<std::int32_t>(geometry.width))
                    continue;
                const std::uint8_t value =
                    coverage.pixels[static_cast<std::size_t>(gy * coverage.width + gx)];
                if (value == 0)
                    continue;
                blend_pixel(&pixels[(static_cast<std::size_t>(y) * geometry.width +
                                     static_cast<std::size_t>(px)) *
                                    4],
                            colour, static_cast<float>(value) / 255.0F);
            }
        }
    }
    ++cache.rows_drawn;
}

// Adding a raster may move the others, so a reference from an earlier call must not be kept across
// this one. A new raster has width 0 and takes its size from the paint that asked for it.
MinimapRaster& raster_of(MinimapCache& cache, std::uint64_t pane)
{
    for (MinimapRaster& raster : cache.rasters) {
        if (raster.pane == pane)
            return raster;
    }
    cache.rasters.push_back(MinimapRaster{});
    cache.rasters.back().pane = pane;
    return cache.rasters.back();
}

// Drops the rows no line of this frame used when the rows pass their budget.
void evict_rows(MinimapRaster& raster, std::uint64_t frame, std::uint64_t visible_rows)
{
    // Bytes of one row. A raster without size has none, and would divide by zero below.
    const std::uint64_t b = std::uint64_t{raster.width} * raster.row_pixels * 4;
    if (b == 0)
        return;
    // A raster 100 pixels wide with 2-pixel rows needs 800 bytes a row: 5242 rows fit the bytes,
    // so the limit of 4096 rows applies. The visible rows raise both limits, so a tall minimap
    // does not lose rows it needs again in the next frame.
    const std::uint64_t max_rows =
        std::max(std::min(k_row_budget_bytes / b, k_row_budget_rows), visible_rows);
    const std::uint64_t max_bytes = std::max(k_row_budget_bytes, b * visible_rows);
    if (raster.rows.size() <= max_rows && raster.row_bytes <= max_bytes)
        return;
    for (auto it = raster.rows.begin(); it != raster.rows.end();) {
        // Rows stamped in this paint stay even if the budget is still exceeded; row_bytes has to
        // shrink with each erased row.
        if (it->second.stamp != frame) {
            raster.row_bytes -= it->second.pixels.size();
            it = raster.rows.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

// Example at scale 1: height 600 gives 300 rows of 2 pixels. With 1000 total rows, a greatest
// scroll of 900 and a scroll of 450, half of the 700 hidden rows are passed, so first_row is 350
// and the slider starts (450 - 350) * 2 = 200 below the top.
MinimapLayout minimap_layout(const LogicalRect& rect, float scale, const MinimapScroll& scroll)
{
    MinimapLayout layout;
    layout.rect = rect;
    layout.row_height = row_height_for(scale);
    layout.rows =
        saturating_cast<std::uint64_t>(std::ceil(std::max(rect.h, 0.0F) / layout.row_height));
    layout.total_rows = scroll.total_rows;
    // The strict comparison also keeps the unsigned subtraction below from wrapping.
    if (scroll.total_rows > layout.rows && scroll.max_scroll_rows > 0) {
        const double t = std::clamp(scroll.scroll_rows / scroll.max_scroll_rows, 0.0, 1.0);
        layout.first_row = saturating_cast<std::uint64_t>(
            std::floor(static_cast<double>(scroll.total_rows - layout.rows) * t));
    }
    // Whole text lines in the view, at least one: a height of 500 with lines of 20 gives a slider
    // of 25 rows.
    const double slider_rows =
        scroll.line_height > 0
            ? std::max(1.0,
                       std::floor(static_cast<double>(scroll.text_height / scroll.line_height)))
            : 1.0;
    layout.slider = {
        rect.x,
        static_cast<float>(rect.y + (scroll.scroll_rows - static_cast<double>(layout.first_row)) *
                                        layout.row_height),
        rect.w, static_cast<float>(layout.row_height * slider_rows)};
    return layout;
}

// Inverts the slider position of the layout, apart from the rounding down of first_row. In the
// example there, k is 700 / 900 and the rate 2 * (1 - k) = 0.444, so an offset of 200 leads back
// to scroll 450.
double minimap_scroll_for_slider_top(const LogicalRect& rect, float scale,
                                     const MinimapScroll& scroll, float slider_top)
{
    if (scroll.max_scroll_rows <= 0)
        return 0;
    const MinimapLayout layout = minimap_layout(rect, scale, scroll);
    const double offset = static_cast<double>(slider_top - rect.y);
    double wanted = 0;
    if (const std::optional<double> rate = slider_rate(layout, scroll)) {
        wanted = offset / *rate;
    } else {
        // The free way of the slider; at least 1, since a slider as tall as the minimap leaves
        // none to divide by.
        const double travel = std::max(1.0, static_cast<double>(rect.h - layout.slider.h));
        wanted = offset / travel * scroll.max_scroll_rows;
    }
    return std::clamp(wanted, 0.0, scroll.max_scroll_rows);
}

// A press on the slider returns the current scroll, so the view does not jump when it is grabbed.
// Elsewhere half the slider's height becomes the grab offset and the press is treated as a drag to
// that point; near the ends the clamped scroll keeps the slider off centre.
std::pair<MinimapDrag, double> minimap_press(const MinimapLayout& layout, float scale,
                                             const MinimapScroll& scroll, float pointer_y)
{
    MinimapDrag drag;
    if (pointer_y >= layout.slider.y && pointer_y < layout.slider.y + layout.slider.h) {
        drag.grab_offset = pointer_y - layout.slider.y;
        return {drag, scroll.scroll_rows};
    }
    drag.grab_offset = layout.slider.h / 2;
    return {drag, minimap_drag_to(drag, layout.rect, scale, scroll, pointer_y)};
}

double minimap_drag_to(const MinimapDrag& drag, const LogicalRect& rect, float scale,
                       const MinimapScroll& scroll, float pointer_y)
{
    return minimap_scroll_for_slider_top(rect, scale, scroll, pointer_y - drag.grab_offset);
}

// Spans count in chars with an exclusive end and must come sorted without overlaps, because the
// span index moves only forward. Chars outside a span get style 0.
std::vector<MinimapGlyph> minimap_line_glyphs(std::u32string_view chars,
                                              std::span<const StyleSpan> spans,
                                              std::uint64_t tab_width, std::uint64_t max_columns,
                                              bool& complete)
{
    std::vector<MinimapGlyph> out;
    complete = chars.size() <= k_line_chars;
    const std::size_t count = std::min(chars.size(), k_line_chars);
    // A tab width of 0 would make the modulo below divide by zero.
    const std::uint64_t tab = std::max<std::uint64_t>(tab_width, 1);
    std::uint64_t column = 0;
    std::size_t span = 0;
    std::optional<char32_t> before_previous;
    std::optional<char32_t> previous;
    for (std::size_t k = 0; k < count && column < max_columns; ++k) {
        const char32_t c = chars[k];
        std::uint64_t width = 1;
        // Fills up to the next stop: with tabs of 4, a tab at column 5 is 3 wide and ends at
        // column 8.
        if (c == '\t')
            width = tab - column % tab;
        else if (c >= 0x80)
            width = core::char_width_in_sequence(before_previous, previous, c);
        // Updated before blanks are skipped, since the width of a later char depends on its real
        // neighbours. A char of width 0 yields no glyph and leaves the column where it is.
        before_previous = previous;
        previous = c;
        if (c != ' ' && c != '\t' && width > 0) {
            while (span < spans.size() && spans[span].end <= k)
                ++span;
            const std::uint8_t style =
                span < spans.size() && spans[span].start <= k ? spans[span].style : 0;
            out.push_back({c, static_cast<std::uint16_t>(column), style, 0});
        }
        column += width;
    }
    return out;
}

// Sums pixel data in rows, rasters and glyph coverage; the containers' own overhead is not
// counted.
std::uint64_t MinimapCache::bytes() const
{
    std::uint64_t total = 0;
    for (const MinimapRaster& raster : rasters)
        total += raster.row_bytes + raster.pixels.size();
    for (const auto& [key, coverage] : glyphs)
        total += coverage.pixels.size();
    return total;
}

MinimapRegion paint_minimap(vorn::render::Canvas& canvas, MinimapCache& cache, Document& doc,
                            const MinimapInput& input, const EditorColours& colours,
                            LineColourSource* line_colours, bool& needs_repaint)
{
    MinimapRegion region;
    region.doc_id = doc.id;
    const LogicalRect& rect = input.rect;
    if (rect.w <= 0 || rect.h <= 0)
        return region;
    const float scale = canvas.scale > 0 ? canvas.scale : 1;
    const MinimapLayout layout = minimap_layout(rect, scale, input.scroll);
    region.layout = layout;
    region.scroll = input.scroll;
    region.scale = scale;
    const float rh = layout.row_height;
    // Advanced before any row is stamped, so eviction can tell this paint's rows from older ones.
    ++cache.frame;

    // Slider and caret row lie under the glyphs.
    Colour slider = colours.text;
    slider.a = input.hovered ? 0.16F : 0.08F;
    vorn::render::canvas_fill_rounded_rect(canvas, layout.slider, {3, 3, 3, 3}, slider, rect,
                                           vorn::render::OverWall::No);
    const std::uint64_t caret_row =
        core::layout_rows_before_line(doc.fold_layout, input.caret_line);
    // The first test guards the unsigned subtraction in the second when the caret lies above the
    // minimap's first row.
    if (caret_row >= layout.first_row && caret_row - layout.first_row < layout.rows) {
        Colour accent = colours.accent;
        accent.a *= 0.5F;
        vorn::render::canvas_fill_rounded_rect(
            canvas,
            {rect.x, rect.y + static_cast<float>(caret_row - layout.first_row) * rh, rect.w, rh},
            {0, 0, 0, 0}, accent, rect, vorn::render::OverWall::No);
    }

    // The rasteriser follows the scale and the colours.
    const std::uint64_t colours_key = colours_key_of(colours);
    // Must run before a raster is looked up: clearing the rasters would leave a reference to one
    // dangling. Both levels go, as coverage depends on the scale and finished rows on scale and
    // colours.
    if (cache.scale != scale || cache.colours_key != colours_key) {
        cache.scale = scale;
        cache.colours_key = colours_key;
        cache.glyphs.clear();
        cache.rasters.clear();
        ++cache.rasteriser_builds;
    }
    // Only the rows under the pass's clip are read and copied: a pass that repaints one damaged
    // rectangle (the caret's row, the status bar) does not rebuild the whole column.
    const vorn::render::DeviceRect visible = vorn::render::canvas_to_device_rect(canvas, rect);
    // The region is already filled in, so the caller gets a usable layout even when nothing is
    // drawn.
    if (visible.empty())
        return region;
    // Undoes translation, scale and the rectangle's top: at scale 2 with top 10 and rows of 2,
    // device y 60 is logical 30 and so row 10.
    const auto row_of_device_y = [&](std::int32_t y) {
        const double logical = static_cast<double>(y - canvas.translation.y) / scale;
        return (logical - static_cast<double>(rect.y)) / static_cast<double>(rh);
    };
    // Rounding down here and up for the end includes rows the clip merely touches. The limits keep
    // clip_first <= clip_end <= rows, so their difference cannot wrap.
    const std::uint64_t clip_first = std::min<std::uint64_t>(
        layout.rows,
        saturating_cast<std::uint64_t>(std::max(0.0, std::floor(row_of_device_y(visible.y0)))));
    const std::uint64_t clip_end = std::clamp<std::uint64_t>(
        saturating_cast<std::uint64_t>(std::max(0.0, std::ceil(row_of_device_y(visible.y1)))),
        clip_first, layout.rows);
    MinimapRaster& raster = raster_of(cache, input.pane);
    // The raster starts on a whole device pixel: a left edge at 12.875 gives left 12 and origin
    // 0.875, which the glyph positions add back.
    const float left = std::floor(rect.x * scale);
    RowGeometry geometry;
    geometry.width = static_cast<std::uint32_t>(std::ceil((rect.x + rect.w) * scale) - left);
    geometry.row_pixels = static_cast<std::uint32_t>(std::lround(rh * scale));
    geometry.origin = rect.x * scale - left;
    geometry.scale = scale;
    geometry.glyph_size = std::min(rh + 0.25F, 2.0F);
    const auto height = static_cast<std::uint32_t>((clip_end - clip_first) * geometry.row_pixels);
    // Cached rows have the old width and pixel height baked in. The raster's own height plays no
    // part, so a different clip keeps them.
    if (raster.width != geometry.width || raster.row_pixels != geometry.row_pixels) {
        raster.rows.clear();
        raster.row_bytes = 0;
    }
    raster.width = geometry.width;
    raster.height = height;
    raster.row_pixels = geometry.row_pixels;
    // Starts out transparent, so rows past the document's end let the slider and caret row show
    // through.
    raster.pixels.assign(std::size_t{raster.width} * raster.height * 4, 0);

    const std::uint64_t line_count = core::text_len_lines(doc.text);
    const std::vector<core::LineRun> runs = core::layout_visible_runs(
        doc.fold_layout, layout.first_row + clip_first, clip_end - clip_first, line_count);
    // Highlighting has to reach the last line shown before spans are read; the run's end is
    // exclusive. If it does not get there, the lines are painted with what is known and another
    // paint is requested.
    if (line_colours != nullptr && !runs.empty() &&
        !line_colours->advance_to_line(runs.back().end - 1))
        needs_repaint = true;
    // A width of 100 leaves (100 - 4) / 0.75 = 128 columns; a rectangle narrower than the padding
    // leaves none.
    const auto max_columns = saturating_cast<std::uint64_t>(
        std::max(0.0F, std::trunc((rect.w - k_left_pad) / k_column_width)));
    std::vector<FrameLine> lines;
    std::vector<StyleSpan> spans;
    std::u32string chars;
    const std::size_t row_size = std::size_t{raster.width} * raster.row_pixels * 4;
    for (const core::LineRun& run : runs) {
        lines.clear();
        editor_read_lines(doc, run.first, run.end, k_line_bytes, lines);
        for (const FrameLine& frame : lines) {
            // Folds make rows and lines differ, so the row is looked up for each line read. Lines
            // above the clip are skipped, and the first one below it ends the run.
            const std::uint64_t row = core::layout_rows_before_line(doc.fold_layout, frame.line);
            if (row < layout.first_row + clip_first)
                continue;
            if (row - layout.first_row >= clip_end)
                break;
            spans.clear();
            if (line_colours != nullptr)
                line_colours->line_spans(frame.line, spans);
            // Creates an empty entry on a miss, and empty pixels mark a row still to be drawn.
            // Once the highlighting of a line changes, its key changes too, and the old entry ages
            // until eviction.
            MinimapRow& cached = raster.rows[row_key(frame.text, spans, input.tab_width)];
            if (cached.pixels.empty()) {
                chars.clear();
                for (std::size_t pos = 0; pos < frame.text.size() && chars.size() < k_line_chars;)
                    chars.push_back(core::utf8_next(frame.text, pos));
                bool complete = false;
                const std::vector<MinimapGlyph> glyphs =
                    minimap_line_glyphs(chars, spans, input.tab_width, max_columns, complete);
                draw_row(cache, canvas, geometry, glyphs, colours, cached.pixels);
                raster.row_bytes += cached.pixels.size();
            }
            cached.stamp = cache.frame;
            // Rows are packed from clip_first on, so the target index counts from there and not
            // from the minimap's top.
            std::memcpy(raster.pixels.data() + (row - layout.first_row - clip_first) * row_size,
                        cached.pixels.data(), std::min(row_size, cached.pixels.size()));
        }
    }
    // Comes after the copying, when the rows in use carry this paint's stamp.
    evict_rows(raster, cache.frame, layout.rows);
    // Placed at the whole-pixel left edge and at the top of the first clipped row, matching how
    // the raster was filled; the rectangle clips the overhang.
    if (raster.height > 0)
        vorn::render::canvas_draw_image_rgba(canvas, raster.width, raster.height, raster.pixels,
                                             rect, left / scale,
                                             rect.y + static_cast<float>(clip_first) * rh);
    return region;
}

} // namespace quorv::editor
