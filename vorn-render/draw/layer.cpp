/*
 * Copies a rectangle of target pixels into a layer and later puts it back, tinted or zoomed.
 * Capture flushes the whole glyph batch, because queued glyphs are not yet in the pixels it reads;
 * the two drawing functions flush only what overlaps the layer. The layer remembers its device
 * rectangle and scale, and drawing does nothing if the canvas scale has changed since. Zoomed
 * drawing resamples a row at a time and blends it through the coverage of a rounded rectangle.
 */
#include "vorn-render/draw/layer.h"

#include "vorn-render/draw/blend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vorn::render {

namespace {

std::uint64_t layer_area(const DeviceRect& rect)
{
    return rect_area(rect);
}

// The size check protects the row arithmetic below from a layer whose rectangle and pixels do not
// belong together. A capture that fell outside the target is empty and fails here too.
bool layer_valid(const CanvasLayer& layer)
{
    return !layer.rect.empty() && layer.pixels.size() == layer_area(layer.rect);
}

/// The part of `rect` inside the target's clip and size.
DeviceRect cut_to_target(const PixelTarget& target, const DeviceRect& rect)
{
    return target_write_area(target, rect, target.clip);
}

// Weights run from 0 to 256, not 255, so that a full weight divided by a shift of 8 is exactly
// one. NaN gives 0, and large values are caught before the conversion, which would be undefined
// for them.
std::uint32_t saturate_weight(float value)
{
    float w = std::roundf(value);
    if (!(w > 0))
        return 0;
    return w >= 256 ? 256 : std::uint32_t(w);
}

// For each output pixel, finds the two source pixels around its position after zooming about the
// centre, and the share of the second in 256ths. With n = 4 and zoom 2, output 0 maps to 0.75:
// pixels 0 and 1, weight 192. Needs n of at least 1 and a zoom above zero.
void build_taps(std::vector<LayerTap>& taps, std::int64_t n, float zoom)
{
    taps.resize(std::size_t(n));
    float half = float(n) / 2;
    for (std::int64_t i = 0; i < n; ++i) {
        float c = (float(i) + 0.5f - half) / zoom + half - 0.5f;
        // When shrinking, outer positions fall outside the source and are held at the edge pixel.
        // At the last pixel both taps are the same, so no read goes past the end.
        c = std::clamp(c, 0.0f, float(n - 1));
        std::uint64_t first = std::uint64_t(std::floor(c));
        std::uint64_t second = std::min<std::uint64_t>(first + 1, std::uint64_t(n - 1));
        taps[std::size_t(i)] = {first, second, std::uint32_t((c - float(first)) * 256.0f)};
    }
}

} // namespace

float canvas_layer_push(Canvas& canvas, const LogicalRect& rect, CanvasLayer& layer)
{
    canvas_flush_deferred_batch(canvas);
    DeviceRect cut = cut_to_target(canvas.target, canvas_map_nearest(canvas, rect));
    // Clearing keeps the storage for reuse, and it leaves the layer empty when nothing of the
    // rectangle is on the target.
    layer.pixels.clear();
    if (!cut.empty()) {
        std::size_t width = std::size_t(cut.x1 - cut.x0);
        layer.pixels.resize(layer_area(cut));
        for (std::int32_t y = cut.y0; y < cut.y1; ++y) {
            // Copied by rows because the target's rows may lie further apart than the captured
            // width, while the layer has no gaps.
            std::memcpy(layer.pixels.data() + std::size_t(y - cut.y0) * width,
                        target_row_pixels(canvas.target, y) + cut.x0,
                        width * sizeof(std::uint32_t));
        }
    }
    layer.rect = cut;
    layer.scale = canvas.scale;
    return canvas.scale;
}

void canvas_layer_compose(Canvas& canvas, const CanvasLayer& layer, const Colour& colour)
{
    // Written as a negated equality so that a NaN scale is turned away as well.
    if (!(layer.scale == canvas.scale))
        return;
    Colour mixed = canvas_mix_colour(canvas, colour);
    std::uint32_t pixel = color_pack_argb(mixed.r, mixed.g, mixed.b, mixed.a * canvas.opacity);
    canvas_flush_if_overlapping(canvas, layer.rect);
    DeviceRect area = cut_to_target(canvas.target, layer.rect);
    if (area.empty() || !layer_valid(layer))
        return;
    std::uint32_t alpha = pixel >> 24;
    // Stretches alpha from 0..255 to 0..256: 255 gives 256, 128 stays 128 and 0 stays 0.
    std::uint32_t weight = (alpha * 32897) >> 15;
    std::size_t layer_width = std::size_t(layer.rect.x1 - layer.rect.x0);
    std::size_t count = std::size_t(area.x1 - area.x0);
    bool keeps_alpha = canvas.target.keeps_alpha;
    // The strength of the wash is already in the weight, so the colour itself is made opaque;
    // otherwise its alpha would count twice.
    std::uint32_t wash = pixel | 0xFF000000u;
    for (std::int32_t y = area.y0; y < area.y1; ++y) {
        const std::uint32_t* source = layer.pixels.data() +
                                      std::size_t(y - layer.rect.y0) * layer_width +
                                      std::size_t(area.x0 - layer.rect.x0);
        std::uint32_t* out = target_row_pixels(canvas.target, y) + area.x0;
        // A plain copy restores the alpha bytes too, with no blending arithmetic that could change
        // them.
        if (alpha == 0) {
            std::memcpy(out, source, count * sizeof(std::uint32_t));
            continue;
        }
        // Blends from the captured pixels, not from the target, so composing again replaces the
        // earlier wash and does not build up.
        for (std::size_t i = 0; i < count; ++i)
            out[i] = blend_pixel_weighted(source[i], wash, weight, keeps_alpha);
    }
}

void canvas_layer_draw(Canvas& canvas, const CanvasLayer& layer, float radius, float opacity,
                       float zoom)
{
    const PixelTarget& target = canvas.target;
    const DeviceRect& rect = layer.rect;
    // Output rows are addressed from the layer's left edge, so the whole rectangle must fit the
    // target, which may be a different size from the one captured.
    if (!(layer.scale == canvas.scale) || !layer_valid(layer) || rect.x0 < 0 || rect.y0 < 0 ||
        std::uint64_t(rect.x1) > target.width || std::uint64_t(rect.y1) > target.height)
        return;
    canvas_flush_if_overlapping(canvas, rect);

    // Clamping lets NaN through, so it is turned into 0 first.
    opacity = std::clamp(std::isnan(opacity) ? 0.0f : opacity, 0.0f, 1.0f);
    std::uint32_t full = saturate_weight(opacity * 256.0f);
    // The floor keeps the division by zoom in the taps finite, and the negated test catches NaN as
    // well.
    if (!(zoom > 0.01f))
        zoom = 0.01f;
    float r = radius * canvas.scale * zoom;
    std::int64_t w = rect.x1 - rect.x0;
    std::int64_t h = rect.y1 - rect.y0;
    float cx = float(w) / 2;
    float cy = float(h) / 2;
    float hw = zoom * float(w) / 2;
    float hh = zoom * float(h) / 2;

    // From here on columns and rows count from the layer's corner, so they index its pixels
    // directly.
    std::int64_t col0 = std::max<std::int64_t>(target.clip.x0, rect.x0) - rect.x0;
    std::int64_t col1 = std::min<std::int64_t>(target.clip.x1, rect.x1) - rect.x0;
    std::int64_t row0 = std::max<std::int64_t>(target.clip.y0, rect.y0) - rect.y0;
    std::int64_t row1 = std::min<std::int64_t>(target.clip.y1, rect.y1) - rect.y0;
    if (col0 >= col1 || row0 >= row1)
        return;

    CanvasScratch local;
    // Borrowing the canvas scratch reuses its buffers between draws; without one, a local scratch
    // serves this call only.
    CanvasScratch& scratch = canvas.scratch != nullptr ? *canvas.scratch : local;
    // At a zoom of practically one the captured rows are used as they are, which avoids any loss
    // from resampling.
    bool direct = std::fabs(zoom - 1.0f) < 0.0001f;
    bool keeps_alpha = target.keeps_alpha;
    if (!direct) {
        build_taps(scratch.column_taps, w, zoom);
        build_taps(scratch.row_taps, h, zoom);
        scratch.row_a.resize(std::size_t(w));
        scratch.row_out.resize(std::size_t(w));
    }

    // Coverage of a pixel centre by the rounded rectangle, given its distances from the centre.
    // Here d measures how far the point lies from the rectangle shrunk by r, so the edge is at d =
    // r and has coverage 0.5. With r = 0 and hw = 10, dx = 9.5 gives 1 and dx = 10.5 gives 0.
    auto coverage_weight = [&](float dx, float dy) {
        float qx = dx - hw + r;
        float qy = dy - hh + r;
        float d =
            std::min(std::max(qx, qy), 0.0f) + std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
        float coverage = std::clamp(r - d + 0.5f, 0.0f, 1.0f);
        return saturate_weight(coverage * opacity * 256.0f);
    };

    for (std::int64_t y = row0; y < row1; ++y) {
        float dy = std::fabs(float(y) + 0.5f - cy);
        // More than one pixel beyond the edge the coverage is zero, so the row needs no
        // resampling.
        if (dy > hh + 1)
            continue;
        const std::uint32_t* source = layer.pixels.data() + std::size_t(y) * std::size_t(w);
        if (!direct) {
            const LayerTap& tap = scratch.row_taps[std::size_t(y)];
            const std::uint32_t* a = layer.pixels.data() + tap.first * std::uint64_t(w);
            const std::uint32_t* b = layer.pixels.data() + tap.second * std::uint64_t(w);
            // The two source rows are mixed over the full width, even when the clip is narrow,
            // because the column taps may read outside the clipped columns.
            std::memcpy(scratch.row_a.data(), a, std::size_t(w) * sizeof(std::uint32_t));
            blend_run_weighted(scratch.row_a.data(), b, std::size_t(w), tap.weight, keeps_alpha);
            for (std::int64_t x = col0; x < col1; ++x) {
                const LayerTap& column = scratch.column_taps[std::size_t(x)];
                scratch.row_out[std::size_t(x)] =
                    blend_pixel_weighted(scratch.row_a[column.first], scratch.row_a[column.second],
                                         column.weight, keeps_alpha);
            }
            source = scratch.row_out.data();
        }

        std::int64_t span0 = 0;
        std::int64_t span1 = 0;
        if (dy < hh - 1) {
            // Rows clear of the rounded corners can use the full half width; nearer the corners
            // the solid part is shorter by the radius.
            float s = dy < hh - r - 1 ? hw : hw - r;
            if (s - 1 > 0) {
                // Finds the columns at least a pixel inside the edge, which have full coverage and
                // can be blended as one run. For a layer 20 wide at zoom 1 with square corners
                // they are 1 to 18, and columns 0 and 19 go through the coverage formula.
                span0 = std::clamp<std::int64_t>(std::int64_t(std::floor(cx - (s - 1) - 0.5f)) + 1,
                                                 0, w);
                span1 = std::clamp<std::int64_t>(std::int64_t(std::ceil(cx + (s - 1) - 0.5f)),
                                                 span0, w);
            }
        }
        std::uint32_t* out = target_row_pixels(target, std::int32_t(rect.y0 + y)) + rect.x0;
        std::int64_t in0 = std::clamp(span0, col0, col1);
        std::int64_t in1 = std::clamp(span1, in0, col1);
        if (in0 < in1 && full > 0) {
            blend_run_weighted(out + in0, source + in0, std::size_t(in1 - in0), full, keeps_alpha);
        }
        for (std::int64_t x = col0; x < col1; ++x) {
            if (x == in0 && in0 < in1) {
                // Jumps over the run already blended above; the loop's own increment then lands on
                // in1. Blending those pixels again would apply the opacity twice.
                x = in1 - 1;
                continue;
            }
            float dx = std::fabs(float(x) + 0.5f - cx);
            if (dx > hw + 1)
                continue;
            std::uint32_t weight = coverage_weight(dx, dy);
            if (weight > 0)
                out[x] = blend_pixel_weighted(out[x], source[x], weight, keeps_alpha);
        }
    }
}

} // namespace vorn::render
