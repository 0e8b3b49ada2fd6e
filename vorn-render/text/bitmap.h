#pragma once

#include "vorn-render/text/face.h"
#include "vorn-render/text/glyph_cache.h"

#include <cstdint>
#include <optional>
#include <span>

namespace vorn::render {

/// A colour bitmap of a face's strikes as stored: PNG bytes with the strike's ppem and the
/// bitmap's placement in strike pixels (left edge right of the origin, top edge above the
/// baseline).
struct StrikeBitmap {
    std::span<const std::uint8_t> png;
    std::uint32_t ppem_x = 0;
    std::uint32_t ppem_y = 0;
    std::int32_t bearing_x = 0;
    std::int32_t bearing_y = 0;
    /// True when the top is only known after decoding (it is the origin offset plus the
    /// image's height).
    bool top_from_height = false;
};

/// The PNG bitmap for a glyph in the CBDT/CBLC or sbix strikes, from the strike closest to the
/// size (the smallest at least as large, else the largest). None without one.
std::optional<StrikeBitmap> face_strike_bitmap(const FaceHandle& face, std::uint16_t glyph,
                                               float pixel_size);

/// The colour image of a bitmap glyph scaled to the pixel size; none when the face has no
/// usable bitmap or its PNG does not decode (the caller then draws the outline).
std::optional<GlyphImage> bitmap_glyph_image(const FaceHandle& face, std::uint16_t glyph,
                                             float pixel_size);

} // namespace vorn::render
