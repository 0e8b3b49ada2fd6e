#include "vorn-render/draw/blend.h"

#include "quorv-core/assert.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#define VORN_HAVE_X86 1
#endif

namespace vorn::render {

namespace {

std::atomic<int> s_simd_limit{int(PixelSimd::Wide8)};

PixelSimd processor_simd()
{
#ifdef VORN_HAVE_X86
    static const PixelSimd level = detail::cpu_has_avx2() ? PixelSimd::Wide8 : PixelSimd::Wide4;
    return level;
#else
    return PixelSimd::Scalar;
#endif
}

void blend_run_scalar(std::uint32_t* pixels, std::size_t count, std::uint32_t colour,
                      std::uint32_t alpha, bool keeps_alpha)
{
    for (std::size_t i = 0; i < count; ++i)
        pixels[i] = blend_pixel(pixels[i], colour, alpha, keeps_alpha);
}

void blend_run(std::uint32_t* pixels, std::size_t count, std::uint32_t colour, std::uint32_t alpha,
               bool keeps_alpha)
{
    if (alpha == 0 || count == 0)
        return;
    if (alpha >= 255) {
        std::fill_n(pixels, count, colour | 0xFF000000u);
        return;
    }
    switch (pixel_simd()) {
    case PixelSimd::Wide8:
#ifdef VORN_HAVE_X86
        detail::blend_run_avx2(pixels, count, colour, alpha, keeps_alpha);
        return;
#endif
    case PixelSimd::Wide4:
#ifdef VORN_HAVE_X86
        detail::blend_run_sse2(pixels, count, colour, alpha, keeps_alpha);
        return;
#endif
    case PixelSimd::Scalar:
        break;
    }
    blend_run_scalar(pixels, count, colour, alpha, keeps_alpha);
}

/// The target row for device row y; the caller checked that the whole span fits.
std::uint32_t* target_row(const PixelTarget& target, std::int32_t y, std::int32_t x0,
                          std::int32_t x1)
{
    QUORV_ASSERT(std::uint64_t(y) >= target.first_row, "pixel row above the target slice");
    std::uint64_t start = (std::uint64_t(y) - target.first_row) * target.stride;
    QUORV_ASSERT(start + std::uint64_t(x1) <= target.len, "pixel row beyond the target slice");
    return target.pixels + start + x0;
}

/// Walks the rows of a source image of `rect` (row-major, `source_pixels` pixels long) that lie
/// in the write area: `row(out, first, last)` gets the target pixel of the area's first column
/// and the source pixel indexes [first, last) of that row. Stops at the first row the source
/// does not hold whole. Always inlined, so that the row loop keeps the caller's values in
/// registers instead of reloading them through the closure after every pixel store.
template <typename Row>
__attribute__((always_inline)) inline void
for_each_source_row(const PixelTarget& target, const DeviceRect& rect, const DeviceRect& clip,
                    std::size_t source_pixels, const Row& row)
{
    DeviceRect area = target_write_area(target, rect, clip);
    if (area.empty())
        return;
    std::size_t source_width = std::size_t(std::max(rect.x1 - rect.x0, 0));
    for (std::int32_t y = area.y0; y < area.y1; ++y) {
        std::size_t start = std::size_t(y - rect.y0) * source_width;
        std::size_t first = start + std::size_t(area.x0 - rect.x0);
        std::size_t last = start + std::size_t(area.x1 - rect.x0);
        if (last > source_pixels)
            break;
        row(target_row(target, y, area.x0, area.x1), first, last);
    }
}

/// The block of rows of a coverage image of `rect` (row-major, `length` bytes from `coverage`)
/// that lies in the write area, cut before the first row the image does not hold whole; no
/// rows when nothing is left.
detail::MaskRows coverage_block(const PixelTarget& target, const DeviceRect& rect,
                                const DeviceRect& clip, const std::uint8_t* coverage,
                                std::size_t length)
{
    DeviceRect area = target_write_area(target, rect, clip);
    if (area.empty())
        return {};
    std::size_t source_width = std::size_t(std::max(rect.x1 - rect.x0, 0));
    std::size_t skipped_rows = std::size_t(area.y0 - rect.y0);
    std::size_t first = skipped_rows * source_width + std::size_t(area.x0 - rect.x0);
    std::size_t width = std::size_t(area.x1 - area.x0);
    if (first + width > length)
        return {};
    std::size_t rows =
        std::min(std::size_t(area.y1 - area.y0), (length - first - width) / source_width + 1);
    // Both ends of the block are checked against the target slice.
    target_row(target, area.y0 + std::int32_t(rows) - 1, area.x0, area.x1);
    detail::MaskRows block;
    block.pixels = target_row(target, area.y0, area.x0, area.x1);
    block.pixel_stride = target.stride;
    block.coverage = coverage + first;
    block.coverage_length = length - first;
    block.coverage_stride = source_width;
    block.width = width;
    block.rows = rows;
    return block;
}

} // namespace

PixelSimd pixel_simd()
{
    int limit = s_simd_limit.load(std::memory_order_relaxed);
    return PixelSimd(std::min(limit, int(processor_simd())));
}

void set_pixel_simd_limit(PixelSimd limit)
{
    s_simd_limit.store(int(limit), std::memory_order_relaxed);
}

void blend_run_opaque(std::uint32_t* pixels, std::size_t count, std::uint32_t colour,
                      std::uint32_t alpha)
{
    blend_run(pixels, count, colour, alpha, false);
}

void blend_run_keep_alpha(std::uint32_t* pixels, std::size_t count, std::uint32_t colour,
                          std::uint32_t alpha)
{
    blend_run(pixels, count, colour, alpha, true);
}

void blend_run_weighted(std::uint32_t* dst, const std::uint32_t* src, std::size_t count,
                        std::uint32_t weight, bool keeps_alpha)
{
    weight = std::min<std::uint32_t>(weight, 256);
#ifdef VORN_HAVE_X86
    if (pixel_simd() == PixelSimd::Wide8) {
        detail::blend_weighted_avx2(dst, src, count, weight, keeps_alpha);
        return;
    }
#endif
    for (std::size_t i = 0; i < count; ++i)
        dst[i] = blend_pixel_weighted(dst[i], src[i], weight, keeps_alpha);
}

namespace detail {

void blend_mask_rows_scalar(const MaskRows& block, std::uint32_t argb, bool keeps_alpha)
{
    std::uint32_t colour_alpha = argb >> 24;
    for (std::size_t row = 0; row < block.rows; ++row) {
        std::uint32_t* pixels = block.pixels + row * block.pixel_stride;
        const std::uint8_t* coverage = block.coverage + row * block.coverage_stride;
        for (std::size_t i = 0; i < block.width; ++i) {
            std::uint32_t c = coverage[i];
            std::uint32_t a = colour_alpha == 255 ? c : div255(c * colour_alpha);
            if (a != 0)
                pixels[i] = blend_pixel(pixels[i], argb, a, keeps_alpha);
        }
    }
}

#ifdef VORN_HAVE_X86
void blend_mask_rows_sse2(const MaskRows& block, std::uint32_t argb, bool keeps_alpha)
{
    // Two pixels per register of eight 16-bit lanes, each lane div255(s x a + d x (255 - a)).
    // The source's alpha lane is 255, which makes that lane a + div255(d_alpha x (255 - a)):
    // the kept alpha exactly, since 255 x a divides evenly. A pixel with a = 0 comes out as it
    // went in; on an opaque target the others get alpha 255, as the scalar blend gives them.
    std::uint32_t colour_alpha = argb >> 24;
    const __m128i zero = _mm_setzero_si128();
    const __m128i source = _mm_unpacklo_epi8(_mm_set1_epi32(int(argb | 0xFF000000u)), zero);
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(128);
    const __m128i scale = _mm_set1_epi16(short(colour_alpha));
    const __m128i opaque = _mm_set1_epi32(keeps_alpha ? 0 : int(0xFF000000u));
    const std::uint32_t solid = argb | 0xFF000000u;
    auto div255_lanes = [&](__m128i x) {
        x = _mm_add_epi16(x, half);
        return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
    };
    auto blend4 = [&](std::uint32_t* out, std::uint32_t four) {
        __m128i a = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(four)), zero);
        if (colour_alpha != 255)
            a = div255_lanes(_mm_mullo_epi16(a, scale));
        // Each pixel's a in both halves of its 32-bit lane, then in all four channel lanes.
        a = _mm_unpacklo_epi16(a, a);
        __m128i a_lo = _mm_unpacklo_epi32(a, a);
        __m128i a_hi = _mm_unpackhi_epi32(a, a);
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
        __m128i lo =
            _mm_add_epi16(_mm_mullo_epi16(source, a_lo),
                          _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, a_lo)));
        __m128i hi =
            _mm_add_epi16(_mm_mullo_epi16(source, a_hi),
                          _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(full, a_hi)));
        __m128i blended = _mm_packus_epi16(div255_lanes(lo), div255_lanes(hi));
        __m128i touched = _mm_andnot_si128(_mm_cmpeq_epi32(a, zero), opaque);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(blended, touched));
    };
    std::size_t count = block.width;
    for (std::size_t row = 0; row < block.rows; ++row) {
        std::uint32_t* pixels = block.pixels + row * block.pixel_stride;
        const std::uint8_t* coverage = block.coverage + row * block.coverage_stride;
        std::size_t i = 0;
        for (; i + 4 <= count; i += 4) {
            std::uint32_t four;
            std::memcpy(&four, coverage + i, sizeof(four));
            if (four == 0)
                continue;
            if (four == 0xFFFFFFFFu && colour_alpha == 255) {
                std::fill_n(pixels + i, 4, solid);
                continue;
            }
            blend4(pixels + i, four);
        }
        if (i == count)
            continue;
        // The last one to three pixels go through a copy padded with zero coverage.
        std::uint32_t four = 0;
        for (std::size_t j = count; j > i; --j)
            four = four << 8 | coverage[j - 1];
        if (four == 0)
            continue;
        std::array<std::uint32_t, 4> tail{};
        for (std::size_t j = i; j < count; ++j)
            tail[j - i] = pixels[j];
        blend4(tail.data(), four);
        for (std::size_t j = i; j < count; ++j)
            pixels[j] = tail[j - i];
    }
}

void blend_run_sse2(std::uint32_t* pixels, std::size_t count, std::uint32_t colour,
                    std::uint32_t alpha, bool keeps_alpha)
{
    // Two pixels per register of eight 16-bit lanes (blue, green, red, alpha each). The lanes
    // hold s x a + 128 for colour and 128 for alpha, so one multiply-add gives x + 128 and the
    // exact division by 255 follows; alpha then gets `a` added (keeps_alpha) or is forced.
    auto term = [&](std::uint32_t shift) {
        return short(((colour >> shift) & 0xFF) * alpha + 128);
    };
    const __m128i add =
        _mm_set_epi16(128, term(16), term(8), term(0), 128, term(16), term(8), term(0));
    const __m128i mul = _mm_set1_epi16(short(255 - alpha));
    const __m128i alpha_add = _mm_set_epi16(short(alpha), 0, 0, 0, short(alpha), 0, 0, 0);
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i));
        __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), mul), add);
        __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), mul), add);
        lo = _mm_srli_epi16(_mm_add_epi16(lo, _mm_srli_epi16(lo, 8)), 8);
        hi = _mm_srli_epi16(_mm_add_epi16(hi, _mm_srli_epi16(hi, 8)), 8);
        __m128i out;
        if (keeps_alpha) {
            out = _mm_packus_epi16(_mm_add_epi16(lo, alpha_add), _mm_add_epi16(hi, alpha_add));
        } else {
            out = _mm_or_si128(_mm_packus_epi16(lo, hi), opaque);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + i), out);
    }
    blend_run_scalar(pixels + i, count - i, colour, alpha, keeps_alpha);
}
#endif

} // namespace detail

void target_blend_mask(const PixelTarget& target, DeviceRect rect, const std::uint8_t* coverage,
                       std::size_t length, std::uint32_t argb, DeviceRect clip)
{
    if ((argb >> 24) == 0)
        return;
    detail::MaskRows block = coverage_block(target, rect, clip, coverage, length);
    if (block.rows == 0)
        return;
    switch (pixel_simd()) {
    case PixelSimd::Wide8:
#ifdef VORN_HAVE_X86
        detail::blend_mask_rows_avx2(block, argb, target.keeps_alpha);
        return;
#endif
    case PixelSimd::Wide4:
#ifdef VORN_HAVE_X86
        detail::blend_mask_rows_sse2(block, argb, target.keeps_alpha);
        return;
#endif
    case PixelSimd::Scalar:
        break;
    }
    detail::blend_mask_rows_scalar(block, argb, target.keeps_alpha);
}

void target_blend_subpixel(const PixelTarget& target, DeviceRect rect, const std::uint8_t* coverage,
                           std::size_t length, std::uint32_t argb, DeviceRect clip)
{
    std::uint32_t colour_alpha = argb >> 24;
    if (colour_alpha == 0)
        return;
    auto channel = [](std::uint32_t src, std::uint32_t dst, std::uint32_t a) {
        return div255(src * a + dst * (255 - a));
    };
    auto blend_row = [&](std::uint32_t* out, std::size_t first, std::size_t last) {
        for (std::size_t s = first; s < last; ++s, ++out) {
            std::uint32_t cr = coverage[s * 3];
            std::uint32_t cg = coverage[s * 3 + 1];
            std::uint32_t cb = coverage[s * 3 + 2];
            if (colour_alpha < 255) {
                cr = div255(cr * colour_alpha);
                cg = div255(cg * colour_alpha);
                cb = div255(cb * colour_alpha);
            }
            if ((cr | cg | cb) == 0)
                continue;
            std::uint32_t d = *out;
            if (cr == cg && cg == cb) {
                *out = blend_pixel_opaque(d, argb, cr);
                continue;
            }
            std::uint32_t r = channel((argb >> 16) & 0xFF, (d >> 16) & 0xFF, cr);
            std::uint32_t g = channel((argb >> 8) & 0xFF, (d >> 8) & 0xFF, cg);
            std::uint32_t b = channel(argb & 0xFF, d & 0xFF, cb);
            *out = 0xFF000000u | r << 16 | g << 8 | b;
        }
    };
    for_each_source_row(target, rect, clip, length / 3, blend_row);
}

void target_blend_rgba(const PixelTarget& target, DeviceRect rect, const std::uint8_t* rgba,
                       std::size_t length, std::uint8_t opacity, DeviceRect clip)
{
    if (opacity == 0)
        return;
    bool keeps_alpha = target.keeps_alpha;
    auto blend_row = [&](std::uint32_t* out, std::size_t first, std::size_t last) {
        for (std::size_t s = first; s < last; ++s, ++out) {
            const std::uint8_t* p = rgba + s * 4;
            std::uint32_t sa = p[3];
            if (sa == 0)
                continue;
            std::uint32_t colour = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
            std::uint32_t a = div255(std::uint32_t(opacity) * sa);
            if (a >= 255)
                *out = 0xFF000000u | colour;
            else
                *out = blend_pixel(*out, colour, a, keeps_alpha);
        }
    };
    for_each_source_row(target, rect, clip, length / 4, blend_row);
}

void target_draw_glyph_item(const PixelTarget& target, GlyphKind kind, DeviceRect rect,
                            const std::uint8_t* pixels, std::size_t length, std::uint32_t colour,
                            DeviceRect clip)
{
    switch (kind) {
    case GlyphKind::Mask:
        target_blend_mask(target, rect, pixels, length, colour, clip);
        return;
    case GlyphKind::Subpixel:
        target_blend_subpixel(target, rect, pixels, length, colour, clip);
        return;
    case GlyphKind::Colour:
        break;
    }
    target_blend_rgba(target, rect, pixels, length,
                      std::uint8_t(std::min<std::uint32_t>(colour, 255)), clip);
}

} // namespace vorn::render
