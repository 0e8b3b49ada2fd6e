#pragma once

#include "vorn-render/draw/blend.h"
#include "vorn-render/region.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vorn::render {

/// One glyph image waiting in a deferred batch. The pixel bytes are shared with the glyph
/// cache and never change, so paint workers may read them while the batch is drawn.
struct GlyphItem {
    std::shared_ptr<const std::uint8_t> pixels;
    std::size_t length = 0;
    DeviceRect rect;
    DeviceRect clip;
    /// ARGB for masks and subpixel images, opacity 0..255 for colour images.
    std::uint32_t colour = 0;
    GlyphKind kind = GlyphKind::Mask;
};

/// A whole-target background waiting in a batch: every pixel set to `pixel` (alpha 0xFF unless
/// the target keeps alpha), around the hole, or with each panel rectangle in its own colour.
struct DeferredBackground {
    std::uint32_t pixel = 0;
    std::optional<FillHole> hole;
    std::vector<PanelRect> panels;
};

/// Glyphs queued by a frame's canvas, and the frame background under them, drawn later a slab
/// of rows at a time: each slab is cleared and gets its glyphs while its pixels are still in
/// the cache, on the paint pool when the target allows row bands. Holds at most `max_items`.
struct DeferredGlyphBatch {
    static constexpr std::size_t max_items = 4096;
    /// A band is worth a thread for every 2^17 pixels of queued glyph area.
    static constexpr unsigned band_area_shift = 17;
    /// Bytes of target pixels in one slab: half of a common level-2 cache.
    static constexpr std::uint64_t slab_bytes = 256 * 1024;

    std::vector<GlyphItem> items;
    /// Sum of the visible areas of the queued glyphs.
    std::uint64_t area = 0;
    bool has_bounds = false;
    /// Union of the visible rectangles of the queued glyphs (and the background).
    DeviceRect bounds;
    bool has_background = false;
    DeferredBackground background;
    /// Flush work: where each slab's list starts in `slab_items`, and the item indices of every
    /// slab in queue order.
    std::vector<std::uint32_t> slab_starts;
    std::vector<std::uint32_t> slab_items;
};

} // namespace vorn::render
