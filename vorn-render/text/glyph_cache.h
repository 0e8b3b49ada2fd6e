#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vorn::render {

struct FontSystem;

/// Vertical and horizontal measures of a role's primary face at one pixel size, in pixels.
struct FontMetrics {
    float ascent = 0;
    float descent = 0;
    /// Advance of the digit zero (of glyph 0 when the face lacks it).
    float zero_advance = 0;
    float x_height = 0;
    float cap_height = 0;
    friend bool operator==(const FontMetrics&, const FontMetrics&) = default;
};

/// The small metrics cache of the font system: (family kind, role number, size bits) to
/// metrics, emptied whole when it holds 64 entries.
struct MetricsCache {
    static constexpr std::size_t capacity = 64;
    std::unordered_map<std::uint64_t, FontMetrics> entries;
    /// Set while a metrics computation runs, against re-entrant use.
    bool borrowed = false;
};

/// How a glyph image is rasterised.
enum class RenderMode : std::uint8_t {
    SubpixelDefault = 0,
    SubpixelLight = 1,
    SubpixelNone = 2,
    Grayscale = 3,
    Aliased = 4,
};

/// The stripe order of a subpixel image: RGB, BGR, vertical RGB, vertical BGR.
enum class SubpixelOrder : std::uint8_t {
    Rgb = 0,
    Bgr = 1,
    VerticalRgb = 2,
    VerticalBgr = 3,
};

/// The identity of one rasterised glyph image. For grayscale and aliased images the subpixel
/// order takes no part in equality or hashing.
struct GlyphKey {
    /// Pixel size in quarter pixels.
    std::uint32_t size_q = 0;
    std::uint16_t glyph = 0;
    std::uint8_t render_mode = 3;
    std::uint8_t subpixel_order = 0;
    std::uint8_t slot = 0;
    /// Pen offset inside its pixel in quarter pixels, 0..3.
    std::uint8_t x_phase = 0;
    /// Synthetic emboldening in steps of 1/72 em.
    std::uint8_t embolden_steps = 0;
    std::uint8_t synthetic_italic = 0;
    std::uint8_t dark_background = 0;
    std::uint8_t grid_fit = 0;
    std::int16_t opsz = 0;

    bool uses_subpixel_order() const { return render_mode < 3; }
    friend bool operator==(const GlyphKey& a, const GlyphKey& b);
};

struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey& key) const;
};

enum class GlyphImageKind : std::uint8_t {
    /// One coverage byte per pixel.
    Coverage = 0,
    /// Three coverage bytes per pixel: red, green, blue.
    Subpixel = 1,
    /// Straight-alpha red, green, blue, alpha bytes.
    Colour = 2,
    /// Draws nothing.
    Empty = 255,
};

/// One rasterised glyph, immutable once cached. Its pixels are shared with the deferred glyph
/// batch, so they outlive the cache entry while a batch holds them.
struct GlyphImage {
    std::shared_ptr<const std::uint8_t> pixels;
    std::uint64_t length = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    /// First column relative to the pen's whole-pixel x.
    std::int16_t left = 0;
    /// Rows from the baseline up to the first row.
    std::int16_t top = 0;
    GlyphImageKind kind = GlyphImageKind::Empty;

    bool draws() const { return width != 0 && height != 0; }
    /// Bytes the glyph cache counts for it.
    std::uint64_t cost() const { return length + 56; }
};

/// Shares a pixel vector as an image's buffer without copying it.
inline std::shared_ptr<const std::uint8_t> glyph_pixels_share(std::vector<std::uint8_t> pixels)
{
    auto holder = std::make_shared<std::vector<std::uint8_t>>(std::move(pixels));
    return std::shared_ptr<const std::uint8_t>(holder, holder->data());
}

/// An image that draws nothing (spaces, glyphs without outline, failed rasterisations).
GlyphImage glyph_image_empty();

/// The two-generation glyph image cache of the font system. New and promoted images go into
/// `current`; when it grew past a limit, `old` is dropped and `current` becomes `old`.
struct GlyphCache {
    std::unordered_map<GlyphKey, GlyphImage, GlyphKeyHash> current;
    std::unordered_map<GlyphKey, GlyphImage, GlyphKeyHash> old;
    std::uint64_t current_bytes = 0;
    std::uint64_t trim_limit = 2097152;
    std::uint64_t insert_limit = 8388608;

    /// Counters for tests and benchmarks: lookups, lookups answered without rasterising,
    /// rasterisations.
    std::uint64_t lookups = 0;
    std::uint64_t hits = 0;
    std::uint64_t rasterized = 0;
};

/// Retires a generation when `current_bytes` passed `limit`. Returns whether it did.
bool glyph_cache_age(GlyphCache& cache, std::uint64_t limit);

/// The cache part of a glyph lookup: an entry of `current`, or one promoted from `old`
/// (empty images in `old` are dropped and not promoted). None means: rasterise and insert.
std::optional<GlyphImage> glyph_cache_find(GlyphCache& cache, const GlyphKey& key);

/// Puts a freshly rasterised image into `current`.
void glyph_cache_insert(GlyphCache& cache, const GlyphKey& key, const GlyphImage& image);

/// Metrics of the primary face of the role that the family kind (and, for kind 3, the role
/// number) selects, at a pixel size; cached.
FontMetrics text_font_metrics(FontSystem& fonts, std::uint8_t kind, std::uint8_t number,
                              float size);

/// Turns the font system's large caches over between frames when they passed their tighter
/// limits: glyph images above 2 MiB, shaped words above their trim limit, more than 512 line
/// insertions.
void font_system_trim_caches(FontSystem& fonts);

} // namespace vorn::render
