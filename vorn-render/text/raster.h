#pragma once

#include "vorn-render/text/face.h"
#include "vorn-render/text/glyph_cache.h"
#include "vorn-render/text/glyph_path.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vorn::render {

struct FontSystem;

/// The word `glyph_render_settings` returns: byte 0 the render mode, byte 1 the subpixel order
/// (meaningful for modes 0 to 2), byte 2 the grid-fit flag.
using RenderSettings = std::uint32_t;

constexpr RenderMode settings_mode(RenderSettings s)
{
    return RenderMode(s & 0xFF);
}
constexpr std::uint8_t settings_order(RenderSettings s)
{
    return std::uint8_t(s >> 8);
}
constexpr bool settings_grid_fit(RenderSettings s)
{
    return ((s >> 16) & 0xFF) != 0;
}

/// What fontconfig says about rendering one face at one size (absent fields were not given).
struct FcRenderAnswer {
    std::optional<bool> antialias;
    std::optional<bool> hinting;
    std::optional<int> hintstyle;
    std::optional<int> rgba;
    std::optional<int> lcdfilter;
};

/// A cached (key, memo) pair of the settings and grid-fit caches.
struct RenderSettingsMemo {
    std::uint8_t slot = 0;
    std::uint32_t size_q = 0;
    /// Low byte 2 marks the memo as unused.
    std::uint32_t word = 2;
};

struct GaspMemo {
    std::uint8_t slot = 0;
    std::uint32_t ppem = 0;
    /// 2 marks the memo as unused.
    std::uint8_t flag = 2;
};

class FtFace;

/// A hinting instance: one face instance at one pixel size, hinted or not.
struct HintingInstance {
    std::uint32_t size_bits = 0;
    std::int16_t opsz = 0;
    std::uint8_t slot = 0;
    std::uint8_t grid_fit = 0;
    std::shared_ptr<FtFace> face;
    void* size = nullptr;
    HintingInstance() = default;
    HintingInstance(const HintingInstance&) = delete;
    HintingInstance& operator=(const HintingInstance&) = delete;
    HintingInstance(HintingInstance&& other) noexcept;
    HintingInstance& operator=(HintingInstance&& other) noexcept;
    ~HintingInstance();
};

/// The rasteriser's state in the font system: the settings and 'gasp' caches with their memos,
/// the hinting instances (at most 8, least recently used first) and the font-parsing
/// library's faces (one per face instance, owned by the font system's thread).
struct RasterState {
    static constexpr std::size_t cache_limit = 1024;
    static constexpr std::size_t instance_limit = 8;

    std::unordered_map<std::uint64_t, std::uint32_t> settings;
    RenderSettingsMemo settings_memo;
    std::unordered_map<std::uint64_t, bool> gasp;
    GaspMemo gasp_memo;
    std::vector<HintingInstance> instances;
    std::unordered_map<const FaceHandle*, std::shared_ptr<FtFace>> ft_faces;
    /// How often fontconfig was asked (tests).
    std::uint64_t fc_queries = 0;

    void clear();
};

/// How a glyph of `slot` at `size_q` quarter pixels is rendered on a canvas with
/// `text_render_mode` (0-3 forced subpixel order, 4 system, 5 grayscale).
RenderSettings glyph_render_settings(FontSystem& fonts, std::uint8_t slot, std::uint32_t size_q,
                                     std::uint8_t text_render_mode, bool opaque_target);

/// The settings word for a fontconfig answer (or for none: the preferences alone).
std::uint32_t render_settings_word(const std::optional<FcRenderAnswer>& answer,
                                   std::uint8_t antialias_preference,
                                   std::uint8_t hinting_preference);

/// Whether the 'gasp' table asks for grid fitting at a ppem (true without a table).
bool gasp_grid_fit(std::span<const std::uint8_t> gasp, std::uint32_t ppem);

/// The glyph image for a key, from the glyph cache or freshly rasterised (then cached).
/// Nothing when the slot is not loaded or the glyph draws nothing.
std::optional<GlyphImage> glyph_rasterize(FontSystem& fonts, const GlyphKey& key,
                                          const std::array<std::uint8_t, 256>& contrast_table,
                                          float pixel_size, float nominal_size);

/// An 8-bit coverage mask placed relative to the pen: `left` columns right of it, `top` rows
/// above the baseline (y up).
struct CoverageMask {
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t left = 0;
    std::int32_t top = 0;
};

/// Fills a path given in pixels with y up (non-zero rule), scaled by (sx, sy) and shifted right
/// by `x_offset`, into a mask just large enough for its points.
CoverageMask mask_rasterize_path(const GlyphPath& path, float sx, float sy, float x_offset);

/// Widens a filled mask by stroking the same path with `width` (miter joins, limit 4) and
/// keeping the larger coverage of the two.
CoverageMask mask_embolden(const CoverageMask& fill, const GlyphPath& path, float sx, float sy,
                           float x_offset, float width);

/// LCD filter taps for render modes 0, 1 and 2.
std::array<std::uint32_t, 5> lcd_filter_taps(RenderMode mode);

/// A three-times oversampled mask filtered into a subpixel image (three bytes per pixel, always
/// red, green, blue). Horizontal orders oversample columns, vertical ones rows.
CoverageMask lcd_filter_run(const CoverageMask& oversampled, RenderMode mode, SubpixelOrder order);

} // namespace vorn::render
