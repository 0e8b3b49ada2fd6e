#pragma once

#include "vorn-render/text/glyph_cache.h"
#include "vorn-render/text/glyph_path.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vorn::render {

class FtFace;

/// A solid colour layer of a colour glyph: its outline in pixels (y up) and straight colour.
struct ColourLayer {
    GlyphPath path;
    std::array<float, 4> colour{};
};

/// One CPAL record: blue, green, red, alpha.
struct PaletteEntry {
    std::uint8_t b = 0;
    std::uint8_t g = 0;
    std::uint8_t r = 0;
    std::uint8_t a = 255;
};

/// Collects the layers of a colour glyph as its paint operations arrive. It only takes solid
/// fills of glyph outlines composited source-over; anything else (gradients, clip boxes, nested
/// clips, other composite modes) clears `ok` and the glyph is drawn another way.
class ColorGlyphPainter {
public:
    /// The glyph outlines in font units, y up (false when the glyph has none).
    using OutlineSource = bool (*)(void* context, std::uint16_t glyph, GlyphPath& path);

    ColorGlyphPainter(const PathAffine& glyph_transform, std::vector<PaletteEntry> palette,
                      OutlineSource outlines, void* context);

    void push_transform(const PathAffine& t);
    void pop_transform();
    void push_clip_glyph(std::uint16_t glyph);
    void push_clip_box() { m_ok = false; }
    void pop_clip() { m_clip.reset(); }
    /// A solid brush: palette index and alpha (0..1).
    void fill_solid(std::uint16_t palette_index, float alpha);
    void fill_gradient() { m_ok = false; }
    void fill_glyph_solid(std::uint16_t glyph, std::uint16_t palette_index, float alpha);
    /// Composite mode numbers are COLR's: 3 is source-over.
    void push_layer(std::uint32_t composite_mode);
    void refuse() { m_ok = false; }

    bool ok() const { return m_ok; }
    const std::vector<ColourLayer>& layers() const { return m_layers; }
    std::array<float, 4> brush_colour(std::uint16_t palette_index, float alpha) const;

private:
    std::vector<PathAffine> m_transforms;
    std::vector<ColourLayer> m_layers;
    std::optional<GlyphPath> m_clip;
    std::vector<PaletteEntry> m_palette;
    OutlineSource m_outlines;
    void* m_context;
    bool m_ok = true;

    bool outline(std::uint16_t glyph, GlyphPath& path) const;
};

/// Composites layers (each filled with the non-zero rule, shifted right by `x_offset`) into
/// a colour image; empty when nothing is covered.
GlyphImage colr_composite(const std::vector<ColourLayer>& layers, float x_offset);

/// The colour image of a COLR glyph (either version) painted through `glyph_transform` (font
/// units to pixels, y up); none when the face has no colour glyph for it or the painter
/// refused it.
std::optional<GlyphImage> colr_glyph_image(FtFace& face, std::uint16_t glyph,
                                           const PathAffine& glyph_transform, float x_offset);

} // namespace vorn::render
