#pragma once

#include "vorn-render/draw/pixel_target.h"

#include <cstddef>
#include <cstdint>

namespace vorn::render {

/// How many pixels the run blends handle per step. The widest one the processor offers is used
/// unless a lower limit was set; every level gives the same pixels.
enum class PixelSimd {
    Scalar = 0,
    Wide4 = 4,
    Wide8 = 8,
};

/// The level the run blends use now.
PixelSimd pixel_simd();
/// Caps the level (for tests and benchmarks that compare the paths); the processor's own
/// limit still applies. Thread-safe, but meant to be called between frames.
void set_pixel_simd_limit(PixelSimd limit);

/// Source-over of one colour: channels div255(s x a + d x (255 - a)), alpha 255.
inline std::uint32_t blend_pixel_opaque(std::uint32_t dst, std::uint32_t src, std::uint32_t a)
{
    std::uint32_t inv = 255 - a;
    std::uint32_t r = div255(((src >> 16) & 0xFF) * a + ((dst >> 16) & 0xFF) * inv);
    std::uint32_t g = div255(((src >> 8) & 0xFF) * a + ((dst >> 8) & 0xFF) * inv);
    std::uint32_t b = div255((src & 0xFF) * a + (dst & 0xFF) * inv);
    return 0xFF000000u | r << 16 | g << 8 | b;
}

/// Source-over that keeps a real alpha channel: alpha a + div255(d_alpha x (255 - a)).
inline std::uint32_t blend_pixel_keep_alpha(std::uint32_t dst, std::uint32_t src, std::uint32_t a)
{
    std::uint32_t inv = 255 - a;
    std::uint32_t alpha = a + div255((dst >> 24) * inv);
    return (blend_pixel_opaque(dst, src, a) & 0x00FFFFFFu) | alpha << 24;
}

inline std::uint32_t blend_pixel(std::uint32_t dst, std::uint32_t src, std::uint32_t a,
                                 bool keeps_alpha)
{
    return keeps_alpha ? blend_pixel_keep_alpha(dst, src, a) : blend_pixel_opaque(dst, src, a);
}

/// One weight 0..256 between two pixels: (old x (256 - w) + new x w) >> 8 per channel; the
/// alpha channel too when `keeps_alpha`, else the result's alpha is 0xFF.
inline std::uint32_t blend_pixel_weighted(std::uint32_t old_pixel, std::uint32_t new_pixel,
                                          std::uint32_t weight, bool keeps_alpha)
{
    std::uint32_t inv = 256 - weight;
    std::uint32_t rb =
        (((old_pixel & 0xFF00FFu) * inv + (new_pixel & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
    std::uint32_t g =
        (((old_pixel & 0xFF00u) * inv + (new_pixel & 0xFF00u) * weight) >> 8) & 0xFF00u;
    std::uint32_t a = 0xFF000000u;
    if (keeps_alpha)
        a = (((old_pixel >> 24) * inv + (new_pixel >> 24) * weight) >> 8) << 24;
    return a | rb | g;
}

/// Blends `colour` with alpha `alpha` (0..255) over `count` pixels; alpha 255 on the result.
void blend_run_opaque(std::uint32_t* pixels, std::size_t count, std::uint32_t colour,
                      std::uint32_t alpha);
/// The same, keeping the pixels' alpha channel (see `blend_pixel_keep_alpha`).
void blend_run_keep_alpha(std::uint32_t* pixels, std::size_t count, std::uint32_t colour,
                          std::uint32_t alpha);

/// Blends `count` source pixels over destination pixels with one weight 0..256, as
/// `blend_pixel_weighted` does.
void blend_run_weighted(std::uint32_t* dst, const std::uint32_t* src, std::size_t count,
                        std::uint32_t weight, bool keeps_alpha);

/// Draws an 8-bit coverage mask of `rect` in `argb` (also used for stroke and path masks).
void target_blend_mask(const PixelTarget& target, DeviceRect rect, const std::uint8_t* coverage,
                       std::size_t length, std::uint32_t argb, DeviceRect clip);

/// Draws a subpixel coverage image (three bytes red, green, blue per pixel) in `argb`.
void target_blend_subpixel(const PixelTarget& target, DeviceRect rect, const std::uint8_t* coverage,
                           std::size_t length, std::uint32_t argb, DeviceRect clip);

/// Draws straight RGBA pixels (bytes red, green, blue, alpha) at an opacity; also draws images
/// at 1:1. `length` is in bytes.
void target_blend_rgba(const PixelTarget& target, DeviceRect rect, const std::uint8_t* rgba,
                       std::size_t length, std::uint8_t opacity, DeviceRect clip);

enum class GlyphKind : std::uint8_t {
    Mask = 0,
    Subpixel = 1,
    Colour = 2,
};

/// Draws one glyph image by its kind: the colour word is ARGB for masks and subpixel images and
/// the opacity 0..255 for colour images.
void target_draw_glyph_item(const PixelTarget& target, GlyphKind kind, DeviceRect rect,
                            const std::uint8_t* pixels, std::size_t length, std::uint32_t colour,
                            DeviceRect clip);

namespace detail {
/// A block of `rows` rows of `width` pixels that a coverage mask is drawn into: the pixel rows
/// lie `pixel_stride` pixels apart, their coverage rows `coverage_stride` bytes apart, and
/// `coverage_length` bytes may be read from `coverage` on.
struct MaskRows {
    std::uint32_t* pixels = nullptr;
    std::size_t pixel_stride = 0;
    const std::uint8_t* coverage = nullptr;
    std::size_t coverage_length = 0;
    std::size_t coverage_stride = 0;
    std::size_t width = 0;
    std::size_t rows = 0;
};
/// Draws a block of coverage in `argb`: the scalar form and the 4- and 8-pixel forms, which
/// give the same pixels.
void blend_mask_rows_scalar(const MaskRows& block, std::uint32_t argb, bool keeps_alpha);
void blend_mask_rows_sse2(const MaskRows& block, std::uint32_t argb, bool keeps_alpha);
void blend_mask_rows_avx2(const MaskRows& block, std::uint32_t argb, bool keeps_alpha);
void blend_run_avx2(std::uint32_t* pixels, std::size_t count, std::uint32_t colour,
                    std::uint32_t alpha, bool keeps_alpha);
void blend_run_sse2(std::uint32_t* pixels, std::size_t count, std::uint32_t colour,
                    std::uint32_t alpha, bool keeps_alpha);
void blend_weighted_avx2(std::uint32_t* dst, const std::uint32_t* src, std::size_t count,
                         std::uint32_t weight, bool keeps_alpha);
bool cpu_has_avx2();
} // namespace detail

} // namespace vorn::render
