#pragma once

#include "vorn-render/draw/fill.h"
#include "vorn-render/draw/glyph_batch.h"
#include "vorn-render/draw/pixel_target.h"
#include "vorn-render/draw/wall.h"
#include "vorn-render/text/glyph_path.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vorn::render {

struct FontSystem;
struct MaskCache;

/// A tint applied to every colour drawn through the canvas: red, green and blue each become
/// mix + (c - mix) x t; alpha is not changed.
struct ColourMix {
    bool present = false;
    Colour mix;
    float t = 1;
};

/// One entry of a scaled layer draw's tap table: two source indices and the second's weight.
struct LayerTap {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::uint32_t weight = 0;
};

/// Work vectors the renderer keeps from frame to frame and lends to its canvases.
struct CanvasScratch {
    std::vector<LayerTap> column_taps;
    std::vector<LayerTap> row_taps;
    std::vector<std::uint32_t> row_a;
    std::vector<std::uint32_t> row_b;
    std::vector<std::uint32_t> row_out;
    /// Path, stroke and polygon work: coverage masks, scaled dashes, a path, polygon points
    /// and one row of polygon coverage.
    std::vector<std::uint8_t> mask;
    std::vector<float> dashes;
    GlyphPath path;
    std::vector<float> polygon_points;
    std::vector<float> polygon_row;
};

using ContrastTable = std::array<std::uint8_t, 256>;

/// The integer device offset added to every mapped coordinate.
struct Translation {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

/// The drawing context of one paint pass: the pixel target and the state that turns logical
/// coordinates and straight colours into device pixels. It borrows everything it points at and
/// has no save/restore stack: painters that change `clip`, `translation`, `opacity` or
/// `colour_mix` put the old value back. Event-loop thread only.
struct Canvas {
    ColourMix colour_mix;
    PixelTarget target;
    FontSystem* font_system = nullptr;
    MaskCache* mask_cache = nullptr;
    CanvasScratch* scratch = nullptr;
    const ContrastTable* contrast_table = nullptr;
    std::span<const PanelRect> panel_rects;
    /// The whole window in logical units.
    LogicalRect viewport;
    DeviceRect clip;
    Translation translation;
    /// The frame's batch of queued glyphs (and the background under them); absent for canvases
    /// that draw at once.
    DeferredGlyphBatch* glyph_batch = nullptr;
    /// The window background image for this pass; absent when its pixels are null.
    WallPaint wall;
    float scale = 1;
    float opacity = 1;
    std::uint32_t clear_colour = 0;
    bool dark_background = false;
    bool opaque_target = true;
    std::uint8_t text_render_mode = 5;
    /// Which pass of its frame this is: a frame repainted in several rectangles paints each
    /// in a pass of its own, in order, with nothing changing in between. A host that records
    /// what it paints (where the pointer hits) may keep the first pass's records in the later
    /// ones and leave out what their clip does not reach.
    std::uint32_t pass = 0;
};

/// The colour after the canvas colour mix; alpha unchanged.
Colour canvas_mix_colour(const Canvas& canvas, const Colour& colour);

/// Device edge for a logical coordinate, nearest pixel with halves going up, clamped to
/// +-2^28 (NaN gives 0); the translation is not added.
std::int32_t map_nearest(float coordinate, float scale);

/// A drawn rectangle in device pixels: nearest mapping plus the translation.
DeviceRect canvas_map_nearest(const Canvas& canvas, const LogicalRect& rect);

/// A clip rectangle in device pixels: outward mapping plus the translation, not intersected
/// with the canvas clip. Width or height 0 or less gives the empty rectangle (0, 0, 0, 0).
DeviceRect canvas_map_outward(const Canvas& canvas, const LogicalRect& rect);

/// The outward mapping intersected with the canvas clip (may be empty).
DeviceRect canvas_to_device_rect(const Canvas& canvas, const LogicalRect& rect);

enum class OverWall {
    No,
    /// A panel background: an opaque fill shows the window background image through it.
    Yes,
};

/// Fills a logical rectangle, with rounded corners when a radius is above 0, through the
/// colour mix and opacity, clipped by `clip` (when given) and the canvas clip.
void canvas_fill_rounded_rect(Canvas& canvas, const LogicalRect& rect, const CornerRadii& radii,
                              const Colour& colour, const std::optional<LogicalRect>& clip,
                              OverWall over_wall);

/// `canvas_fill_rounded_rect` with one radius, no extra clip and no wallpaper.
void canvas_fill_rounded_rect_uniform(Canvas& canvas, const LogicalRect& rect, const Colour& colour,
                                      float radius);

/// Draws and empties the deferred glyph batch; nothing without a batch or when it is empty.
/// Painters that may cover queued glyphs call it first.
void canvas_flush_deferred_batch(Canvas& canvas);

/// Flushes the batch when its bounds overlap `area` (both axes, strictly).
void canvas_flush_if_overlapping(Canvas& canvas, const DeviceRect& area);

/// Queues the background of a whole-target repaint on an empty batch: when the batch is
/// flushed, each slab of rows is set as `target_clear` (with the hole) or, with panels,
/// `target_clear_with_panels` would set it, before the glyphs queued later are drawn on it.
void glyph_batch_defer_background(DeferredGlyphBatch& batch, const PixelTarget& target,
                                  std::uint32_t pixel, const std::optional<FillHole>& hole,
                                  std::span<const PanelRect> panels);

/// Queues a glyph item on the canvas's batch, or draws it at once without a batch. Items whose
/// visible part is empty are not queued; a batch that reaches its limit is flushed.
void canvas_put_glyph_item(Canvas& canvas, GlyphItem item);

} // namespace vorn::render
