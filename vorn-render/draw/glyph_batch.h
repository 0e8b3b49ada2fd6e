#pragma once

#include "vorn-render/draw/blend.h"
#include "vorn-render/region.h"

#include <cstddef>
#include <cstdint>
#include <memory>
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

/// Glyphs queued by a canvas whose target allows row bands, drawn later in bands on the paint
/// pool. Holds at most `max_items`.
struct DeferredGlyphBatch {
    static constexpr std::size_t max_items = 4096;
    /// A band is worth a thread for every 2^17 pixels of queued glyph area.
    static constexpr unsigned band_area_shift = 17;

    std::vector<GlyphItem> items;
    /// Sum of the visible areas of the queued glyphs.
    std::uint64_t area = 0;
    bool has_bounds = false;
    /// Union of the visible rectangles of the queued glyphs.
    DeviceRect bounds;
};

} // namespace vorn::render
