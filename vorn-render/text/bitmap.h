#pragma once

#include "vorn-render/text/face.h"
#include "vorn-render/text/glyph_cache.h"

#include <cstdint>
#include <optional>
#include <span>

namespace vorn::render {

/// How a strike bitmap's bytes are stored.
enum class StrikeFormat : std::uint8_t {
    Png,
    /// Uncompressed rows of premultiplied blue, green, red, alpha bytes, top row first.
    Bgra,
};

/// A colour bitmap of a face's strikes as stored, with the strike's ppem and the bitmap's
/// placement in strike pixels (left edge right of the origin, top edge above the baseline).
struct StrikeBitmap {
    StrikeFormat format = StrikeFormat::Png;
    std::span<const std::uint8_t> data;
    /// The size of a BGRA bitmap (a PNG carries its own).
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t ppem_x = 0;
    std::uint32_t ppem_y = 0;
    std::int32_t bearing_x = 0;
    std::int32_t bearing_y = 0;
    /// True when the top is only known after decoding (it is the origin offset plus the
    /// image's height).
    bool top_from_height = false;
};

/// The colour bitmap (PNG, or uncompressed BGRA in a 32-bit CBDT strike) for a glyph in the
/// CBDT/CBLC or sbix strikes, from the strike closest to the size (the smallest at least as
/// large, else the largest). None without one, and for monochrome or grey strikes.
std::optional<StrikeBitmap> face_strike_bitmap(const FaceHandle& face, std::uint16_t glyph,
                                               float pixel_size);

/// The colour image of a bitmap glyph scaled to the pixel size; none when the face has no
/// usable bitmap, its PNG does not decode or its BGRA data is short (the caller then draws the
/// outline).
std::optional<GlyphImage> bitmap_glyph_image(const FaceHandle& face, std::uint16_t glyph,
                                             float pixel_size);

} // namespace vorn::render
