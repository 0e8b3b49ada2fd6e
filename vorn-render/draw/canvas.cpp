/*
 * Turns logical rectangles and colours into device pixels, and holds glyphs back so that they can
 * be painted slab by slab, on several threads when there is enough work. A fill maps its
 * rectangle, mixes and packs its colour, and flushes the glyph batch first if the two overlap,
 * which keeps the paint order. Queued glyphs grow the batch's bounds and area until a flush sorts
 * them into slabs of rows and paints each slab, background first. A background has to be queued
 * before the glyphs that lie on it.
 */
#include "vorn-render/draw/canvas.h"

#include "quorv-core/assert.h"
#include "vorn-render/draw/paint_pool.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vorn::render {

namespace {

// 2^28 leaves room in 32 bits for the translation that callers add after the clamp.
constexpr double coordinate_limit = 268435456.0;

std::int32_t clamp_rounded(double value)
{
    // NaN has to go first: the clamp would pass it through, and converting it to an integer is
    // undefined. Infinities are handled by the clamp.
    if (std::isnan(value))
        return 0;
    return std::int32_t(std::clamp(value, -coordinate_limit, coordinate_limit));
}

std::int32_t map_floor(float coordinate, float scale)
{
    return clamp_rounded(std::floor(double(coordinate * scale)));
}

std::int32_t map_ceil(float coordinate, float scale)
{
    return clamp_rounded(std::ceil(double(coordinate * scale)));
}

} // namespace

// With t = 1 the colour stays as it is and with t = 0 it becomes the mix colour; red 1 mixed
// towards red 0 at t = 0.5 gives 0.5.
Colour canvas_mix_colour(const Canvas& canvas, const Colour& colour)
{
    if (!canvas.colour_mix.present)
        return colour;
    const ColourMix& mix = canvas.colour_mix;
    return {mix.mix.r + (colour.r - mix.mix.r) * mix.t, mix.mix.g + (colour.g - mix.mix.g) * mix.t,
            mix.mix.b + (colour.b - mix.mix.b) * mix.t, colour.a};
}

std::int32_t map_nearest(float coordinate, float scale)
{
    float v = coordinate * scale;
    // Works from the floor because std::round takes halves away from zero: -1.5 has floor -2 and a
    // remainder of 0.5, so it becomes -1. The remainder is taken in double, since adding 0.5 in
    // float could push a value just below a half up to the next pixel.
    double r = std::floor(double(v));
    if (double(v) - r >= 0.5)
        r += 1;
    return clamp_rounded(r);
}

// Each edge is rounded on its own, so rectangles with the same edge coordinate meet without a gap
// or overlap. The width can change by this: at scale 1.5, x 0.5 and width 1 map to 0.75 and 2.25,
// giving edges 1 and 2.
DeviceRect canvas_map_nearest(const Canvas& canvas, const LogicalRect& rect)
{
    const Translation& t = canvas.translation;
    return {map_nearest(rect.x, canvas.scale) + t.x, map_nearest(rect.y, canvas.scale) + t.y,
            map_nearest(rect.x + rect.w, canvas.scale) + t.x,
            map_nearest(rect.y + rect.h, canvas.scale) + t.y};
}

DeviceRect canvas_map_outward(const Canvas& canvas, const LogicalRect& rect)
{
    // Written as negated comparisons so that a NaN size is treated as empty too.
    if (!(rect.w > 0) || !(rect.h > 0))
        return {};
    const Translation& t = canvas.translation;
    return {map_floor(rect.x, canvas.scale) + t.x, map_floor(rect.y, canvas.scale) + t.y,
            map_ceil(rect.x + rect.w, canvas.scale) + t.x,
            map_ceil(rect.y + rect.h, canvas.scale) + t.y};
}

DeviceRect canvas_to_device_rect(const Canvas& canvas, const LogicalRect& rect)
{
    // Returns before the intersection so that an empty rectangle gives (0, 0, 0, 0) whatever the
    // canvas clip is.
    if (!(rect.w > 0) || !(rect.h > 0))
        return {};
    return rect_intersect(canvas_map_outward(canvas, rect), canvas.clip);
}

void canvas_fill_rounded_rect(Canvas& canvas, const LogicalRect& rect, const CornerRadii& radii,
                              const Colour& colour, const std::optional<LogicalRect>& clip,
                              OverWall over_wall)
{
    Colour mixed = canvas_mix_colour(canvas, colour);
    float alpha = mixed.a * canvas.opacity;
    // Nothing visible means no flush either, so these returns come before the batch is touched.
    // The negated tests also stop NaN.
    if (!(alpha > 0) || !(rect.w > 0) || !(rect.h > 0))
        return;
    DeviceRect device = canvas_map_nearest(canvas, rect);
    DeviceRect device_clip = canvas.clip;
    // An absent clip leaves the canvas clip in force, while a given but empty one suppresses the
    // fill.
    if (clip) {
        if (!(clip->w > 0) || !(clip->h > 0))
            return;
        device_clip = rect_intersect(canvas_map_outward(canvas, *clip), canvas.clip);
    }
    // Glyphs queued earlier belong under this fill, so they must be drawn before it wherever the
    // two meet. Only the clipped area counts, since nothing is painted outside it.
    canvas_flush_if_overlapping(canvas, rect_intersect(device, device_clip));

    WallPaint wall;
    // The wall image is used only for a fully opaque fill; a translucent one over a wall keeps its
    // plain colour.
    if (over_wall == OverWall::Yes && canvas.wall.present() && alpha >= 1.0f)
        wall = wall_colours(canvas.wall, mixed);
    // Colour alpha or opacity above 1 is cut here, before packing.
    std::uint32_t pixel = color_pack_argb(mixed.r, mixed.g, mixed.b, std::min(alpha, 1.0f));
    const WallPaint* source = wall.present() ? &wall : nullptr;

    bool rounded = std::any_of(radii.begin(), radii.end(), [](float r) { return r > 0; });
    if (rounded) {
        CornerRadii device_radii;
        // Radii are logical lengths and need the scale, but not the translation.
        for (std::size_t i = 0; i < 4; ++i)
            device_radii[i] = radii[i] * canvas.scale;
        fill_rounded_rect_device(canvas.target, device, device_radii, pixel, device_clip,
                                 std::nullopt, source);
    } else {
        target_fill_rect(canvas.target, device, pixel, device_clip, std::nullopt, source);
    }
}

void canvas_fill_rounded_rect_uniform(Canvas& canvas, const LogicalRect& rect, const Colour& colour,
                                      float radius)
{
    canvas_fill_rounded_rect(canvas, rect, {radius, radius, radius, radius}, colour, std::nullopt,
                             OverWall::No);
}

void canvas_flush_if_overlapping(Canvas& canvas, const DeviceRect& area)
{
    DeferredGlyphBatch* batch = canvas.glyph_batch;
    // `has_bounds` is tested first because a flush clears only the flag and leaves old bounds
    // behind.
    if (batch != nullptr && batch->has_bounds && rect_overlaps(area, batch->bounds))
        canvas_flush_deferred_batch(canvas);
}

namespace {

/// The band target for rows [first_row, first_row + ceil(length / stride)) of a flush.
PixelTarget band_target(const PixelTarget& target, std::uint32_t* pixels, std::uint64_t length,
                        std::uint64_t first_row)
{
    PixelTarget band = target;
    band.pixels = pixels;
    band.len = length;
    band.first_row = first_row;
    // The slab is already one thread's share, so it is given a single band.
    band.bands = 1;
    std::int64_t width = std::int64_t(std::min<std::uint64_t>(target.width, INT32_MAX));
    // Rounds up so that a cut-off last row counts: 250 pixels at stride 100 make 3 rows.
    std::int64_t rows = std::int64_t((length + target.stride - 1) / target.stride);
    band.clip.x0 = std::max(target.clip.x0, 0);
    band.clip.x1 = std::int32_t(std::min<std::int64_t>(width, target.clip.x1));
    // The clip stays in device rows, so items need no shifting. Cutting it to this band keeps a
    // glyph that crosses a slab edge out of rows that another thread may be painting.
    band.clip.y0 = std::max<std::int32_t>(target.clip.y0, std::int32_t(first_row));
    band.clip.y1 =
        std::int32_t(std::min<std::int64_t>(target.clip.y1, std::int64_t(first_row) + rows));
    return band;
}

/// The rows of an item that drawing may write, before the target's own clip.
std::pair<std::int64_t, std::int64_t> item_rows(const GlyphItem& item)
{
    // The first value can be at or past the second when the clip misses the item; the caller has
    // to test for that.
    return {std::max(item.rect.y0, item.clip.y0), std::min(item.rect.y1, item.clip.y1)};
}

/// The rows of one flush: the target pixels from `start` on (`length` of them), `rows` rows
/// from device row `first_row`, cut into slabs of `slab_rows` rows.
struct FlushRows {
    // `start` and `length` count pixels and `length` may end within a row, while the other fields
    // count rows or slabs. `slab_rows` is a divisor and must not be 0.
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    std::uint64_t first_row = 0;
    std::uint64_t rows = 0;
    std::uint64_t slab_rows = 1;
    std::uint64_t slabs = 0;
};

/// Lists the items of every slab in queue order (an item crossing slab edges is listed in each
/// slab it reaches), so that a slab's pixels are visited once.
void sort_items_into_slabs(DeferredGlyphBatch& batch, const FlushRows& flush)
{
    // A counting sort: afterwards slab k owns the entries of `slab_items` from starts[k] up to
    // starts[k + 1]. The extra element closes the last slab.
    std::vector<std::uint32_t>& starts = batch.slab_starts;
    starts.assign(flush.slabs + 1, 0);
    auto slab_range = [&](const GlyphItem& item) {
        auto [y0, y1] = item_rows(item);
        std::int64_t top = std::int64_t(flush.first_row);
        y0 = std::max(y0, top);
        y1 = std::min(y1, top + std::int64_t(flush.rows));
        // The equal pair makes both loops below skip the item. It also keeps negative differences
        // out of the unsigned casts.
        if (y0 >= y1)
            return std::pair<std::uint64_t, std::uint64_t>{0, 0};
        // The end is exclusive and comes from the last row touched. With 8-row slabs, rows 4 to 16
        // give 0 and 15 / 8 + 1 = 2, so slabs 0 and 1; without the - 1, slab 2 would be listed as
        // well.
        return std::pair{std::uint64_t(y0 - top) / flush.slab_rows,
                         std::uint64_t(y1 - 1 - top) / flush.slab_rows + 1};
    };
    // Counts are stored one place up, so that the running sum turns them into starts: counts 2, 0,
    // 3 become 0, 2, 2, 5.
    for (const GlyphItem& item : batch.items) {
        auto [first, last] = slab_range(item);
        for (std::uint64_t k = first; k < last; ++k)
            ++starts[k + 1];
    }
    for (std::uint64_t k = 0; k < flush.slabs; ++k)
        starts[k + 1] += starts[k];
    batch.slab_items.resize(starts[flush.slabs]);
    // Filled from each slab's start; `starts` is restored by the shift below.
    for (std::uint32_t i = 0; i < batch.items.size(); ++i) {
        auto [first, last] = slab_range(batch.items[i]);
        for (std::uint64_t k = first; k < last; ++k)
            batch.slab_items[starts[k]++] = i;
    }
    // Filling moved each start to its slab's end, which is the next slab's start. Here 2, 2, 5, 5
    // goes back to 0, 2, 2, 5. It runs downwards so that no value is overwritten before it is
    // copied.
    for (std::uint64_t k = flush.slabs; k > 0; --k)
        starts[k] = starts[k - 1];
    starts[0] = 0;
}

/// Paints slab k of a flush: the background's rows, then the slab's glyphs.
void draw_slab(const PixelTarget& target, const DeferredGlyphBatch& batch, const FlushRows& flush,
               std::uint64_t k)
{
    std::uint64_t from = k * flush.slab_rows * target.stride;
    // The last slab may be shorter than the others, so its end is held to the flush's length.
    std::uint64_t to = std::min(flush.length, (k + 1) * flush.slab_rows * target.stride);
    if (from >= to)
        return;
    PixelTarget slab = band_target(target, target.pixels + flush.start + from, to - from,
                                   flush.first_row + k * flush.slab_rows);
    // The background overwrites the slab's rows, so it has to come before the glyphs. When there
    // are panels the hole is not used.
    if (batch.has_background) {
        const DeferredBackground& background = batch.background;
        if (background.panels.empty())
            target_clear(slab, background.pixel, background.hole);
        else
            target_clear_with_panels(slab, background.pixel, background.panels);
    }
    for (std::uint32_t i = batch.slab_starts[k]; i < batch.slab_starts[k + 1]; ++i) {
        const GlyphItem& item = batch.items[batch.slab_items[i]];
        target_draw_glyph_item(slab, item.kind, item.rect, item.pixels.get(), item.length,
                               item.colour, item.clip);
    }
}

} // namespace

void glyph_batch_defer_background(DeferredGlyphBatch& batch, const PixelTarget& target,
                                  std::uint32_t pixel, const std::optional<FillHole>& hole,
                                  std::span<const PanelRect> panels)
{
    QUORV_ASSERT(batch.items.empty() && !batch.has_bounds, "the background goes under the glyphs");
    // Counts only complete rows, and avoids dividing by a zero stride.
    std::uint64_t rows =
        target.stride == 0 ? 0 : std::min(target.len / target.stride, target.height);
    batch.has_background = true;
    batch.background.pixel = pixel;
    batch.background.hole = hole;
    batch.background.panels.assign(panels.begin(), panels.end());
    // The flag is set although no glyph is queued, because a flush does nothing without it. Bounds
    // over the whole target make any fill that overlaps it flush first, so the background cannot
    // land on top of that fill later.
    batch.has_bounds = true;
    batch.bounds = {0, std::int32_t(std::min<std::uint64_t>(target.first_row, INT32_MAX)),
                    std::int32_t(std::min<std::uint64_t>(target.width, INT32_MAX)),
                    std::int32_t(std::min<std::uint64_t>(target.first_row + rows, INT32_MAX))};
}

void canvas_flush_deferred_batch(Canvas& canvas)
{
    DeferredGlyphBatch* batch = canvas.glyph_batch;
    if (batch == nullptr || !batch->has_bounds)
        return;
    batch->has_bounds = false;
    const PixelTarget& target = canvas.target;
    // With a zero stride nothing can be drawn, but the batch is still emptied below.
    if (target.stride != 0) {
        // Pixel offset of a device row, held within the target: with first row 10 and stride 100,
        // row 12 gives 200 and row 5 gives 0.
        auto slice_offset = [&](std::int32_t y) {
            std::int64_t row =
                std::max<std::int64_t>(std::int64_t(y) - std::int64_t(target.first_row), 0);
            return std::min<std::uint64_t>(std::uint64_t(row) * target.stride, target.len);
        };
        FlushRows flush;
        flush.start = slice_offset(batch->bounds.y0);
        flush.length = slice_offset(batch->bounds.y1) - flush.start;
        flush.rows = (flush.length + target.stride - 1) / target.stride;
        flush.first_row = target.first_row + flush.start / target.stride;
        // As many rows as fit in `slab_bytes`, but at least one when a single row is larger.
        flush.slab_rows = std::max<std::uint64_t>(1, DeferredGlyphBatch::slab_bytes /
                                                         (target.stride * sizeof(std::uint32_t)));
        flush.slabs = (flush.rows + flush.slab_rows - 1) / flush.slab_rows;
        sort_items_into_slabs(*batch, flush);
        // A background counts as glyph area at an eighth of its pixels: it only stores.
        std::uint64_t work = batch->area + (batch->has_background ? flush.length / 8 : 0);
        // The smallest of the three limits wins. Little work shifts down to 0, which takes the
        // single-thread branch.
        std::uint64_t threads =
            std::min({flush.slabs, work >> DeferredGlyphBatch::band_area_shift, target.bands});
        if (threads > 1) {
            // Threads take the next slab as they finish one, so uneven slabs even out.
            std::atomic<std::uint64_t> next{0};
            paint_pool_run(threads, [&](std::size_t) {
                // `fetch_add` hands each slab number out once, and slabs share no rows, so the
                // threads need no lock. They only read the batch, whose slab lists were finished
                // before the run.
                for (std::uint64_t k; (k = next.fetch_add(1)) < flush.slabs;)
                    draw_slab(target, *batch, flush, k);
            });
        } else {
            for (std::uint64_t k = 0; k < flush.slabs; ++k)
                draw_slab(target, *batch, flush, k);
        }
    }
    // Items may be dropped only now, as the slab lists hold indices into them.
    batch->items.clear();
    batch->area = 0;
    batch->has_background = false;
}

void canvas_put_glyph_item(Canvas& canvas, GlyphItem item)
{
    DeferredGlyphBatch* batch = canvas.glyph_batch;
    if (batch == nullptr) {
        target_draw_glyph_item(canvas.target, item.kind, item.rect, item.pixels.get(), item.length,
                               item.colour, item.clip);
        return;
    }
    // The canvas clip is not consulted here, so the caller must have put it into the item's own
    // clip.
    const DeviceRect& tc = canvas.target.clip;
    DeviceRect visible{std::max({item.rect.x0, item.clip.x0, tc.x0}),
                       std::max({item.rect.y0, item.clip.y0, tc.y0}),
                       std::min({item.rect.x1, item.clip.x1, tc.x1}),
                       std::min({item.rect.y1, item.clip.y1, tc.y1})};
    if (visible.empty())
        return;
    // After a flush the old bounds are stale, so the first item replaces them and later ones
    // extend them.
    batch->bounds = batch->has_bounds ? rect_bounding_box(batch->bounds, visible) : visible;
    batch->has_bounds = true;
    // Overlapping glyphs are counted each time, since the sum measures painting work and not
    // covered area.
    batch->area += rect_area(visible);
    batch->items.push_back(std::move(item));
    // Checked after the push, so the item that reaches the limit is drawn with the rest.
    if (batch->items.size() >= DeferredGlyphBatch::max_items)
        canvas_flush_deferred_batch(canvas);
}

} // namespace vorn::render
