// The 8-pixel forms of the run blends. Only this file is compiled for AVX2, function by
// function, so the rest of the program runs on any x86-64 processor; callers check
// `cpu_has_avx2` first.
#include "vorn-render/draw/blend.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cstring>
#include <immintrin.h>

namespace vorn::render::detail {

bool cpu_has_avx2()
{
    // Fills the processor feature record that the next line reads. It matters when this runs
    // before static constructors, and repeating it does no harm.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

__attribute__((target("avx2"))) void blend_run_avx2(std::uint32_t* pixels, std::size_t count,
                                                    std::uint32_t colour, std::uint32_t alpha,
                                                    bool keeps_alpha)
{
    // One colour channel times alpha, plus the 128 that rounds the later division by 255. With
    // alpha at most 255 the largest value is 255 x 255 + 128 = 65153, so it fits 16 unsigned bits
    // and the cast to short only keeps the bit pattern.
    auto term = [&](std::uint32_t shift) {
        return short(((colour >> shift) & 0xFF) * alpha + 128);
    };
    // Arguments run from the highest lane down, so each pixel reads b, g, r, a from its low end.
    // The alpha lane holds only the rounding term, because the new alpha is added after the
    // division.
    const __m256i add =
        _mm256_set_epi16(128, term(16), term(8), term(0), 128, term(16), term(8), term(0), 128,
                         term(16), term(8), term(0), 128, term(16), term(8), term(0));
    const __m256i mul = _mm256_set1_epi16(short(255 - alpha));
    const short a = short(alpha);
    // Puts alpha into the alpha lanes alone. With alpha 128 over an old alpha of 64, the division
    // gives 64 x 127 / 255 = 32 and this makes it 160.
    const __m256i alpha_add = _mm256_set_epi16(a, 0, 0, 0, a, 0, 0, 0, a, 0, 0, 0, a, 0, 0, 0);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i opaque = _mm256_set1_epi32(int(0xFF000000u));
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i));
        // The unpacks work within each 128-bit half, so `lo` holds pixels 0, 1, 4, 5 and `hi`
        // holds 2, 3, 6, 7. The pack below works by halves too and puts them back in order.
        __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), mul), add);
        __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), mul), add);
        // Divides by 255 with rounding. Colour 200 at alpha 128 over 100 gives 25600 + 128 + 12700
        // = 38428; adding its high byte, 150, gives 38578, and the shift leaves 150.
        lo = _mm256_srli_epi16(_mm256_add_epi16(lo, _mm256_srli_epi16(lo, 8)), 8);
        hi = _mm256_srli_epi16(_mm256_add_epi16(hi, _mm256_srli_epi16(hi, 8)), 8);
        __m256i out;
        if (keeps_alpha) {
            out = _mm256_packus_epi16(_mm256_add_epi16(lo, alpha_add),
                                      _mm256_add_epi16(hi, alpha_add));
        } else {
            out = _mm256_or_si256(_mm256_packus_epi16(lo, hi), opaque);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i), out);
    }
    // One to seven pixels remain, and the SSE2 form must round in the same way or the end of a run
    // would show.
    if (i < count)
        blend_run_sse2(pixels + i, count - i, colour, alpha, keeps_alpha);
}

namespace {

/// Exact x / 255 in each 16-bit lane (x at most 65025), `half` holding 128 in every lane.
__attribute__((target("avx2"))) inline __m256i div255_lanes(__m256i x, __m256i half)
{
    // Adding 128 first rounds to nearest: 127 gives 0 and 128 gives 1.
    x = _mm256_add_epi16(x, half);
    return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}

/// The registers of one mask row blend.
struct MaskBlend {
    // The colour's bytes widened to 16 bits, with 255 in the alpha lanes.
    __m256i source;
    __m256i full;
    __m256i half;
    __m256i scale;
    // Alpha bits to force on covered pixels; all zero when the target keeps its own alpha.
    __m256i opaque;
    // Set when the colour's alpha is below 255, so that coverage has to be multiplied by it.
    bool scaled;
};

/// Eight pixels `d` under eight coverage bytes: the 8-pixel step of `blend_mask_row_sse2` (see
/// there for the lanes). The unpacks work within each 128-bit half, so the a lanes are spread
/// the same way as the pixels.
__attribute__((target("avx2"))) inline __m256i blend8(const MaskBlend& m, __m256i d,
                                                      std::uint64_t eight)
{
    const __m256i zero = _mm256_setzero_si256();
    // The lowest byte, which is the first in memory, goes to pixel 0; each coverage value sits in
    // the low part of its own 32-bit lane.
    __m256i a = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(std::int64_t(eight)));
    // The upper 16 bits of each lane stay 0 through this division (0 + 128, shifted, is 0), which
    // the copy below relies on.
    if (m.scaled)
        a = div255_lanes(_mm256_mullo_epi16(a, m.scale), m.half);
    // Copies the weight into the upper half of its lane, so that the 32-bit unpacks below give
    // each pixel four equal 16-bit weights.
    a = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
    __m256i a_lo = _mm256_unpacklo_epi32(a, a);
    __m256i a_hi = _mm256_unpackhi_epi32(a, a);
    // The two weights add up to 255, so no lane passes 65025 and the 16-bit sums cannot wrap.
    __m256i lo = _mm256_add_epi16(
        _mm256_mullo_epi16(m.source, a_lo),
        _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(m.full, a_lo)));
    __m256i hi = _mm256_add_epi16(
        _mm256_mullo_epi16(m.source, a_hi),
        _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(m.full, a_hi)));
    __m256i blended = _mm256_packus_epi16(div255_lanes(lo, m.half), div255_lanes(hi, m.half));
    // Where the weight is 0 the blend returns the old pixel exactly, and the alpha must not be
    // forced there either.
    __m256i touched = _mm256_andnot_si256(_mm256_cmpeq_epi32(a, zero), m.opaque);
    return _mm256_or_si256(blended, touched);
}

} // namespace

__attribute__((target("avx2"))) void blend_mask_rows_avx2(const MaskRows& block, std::uint32_t argb,
                                                          bool keeps_alpha)
{
    std::uint32_t colour_alpha = argb >> 24;
    MaskBlend m;
    // The alpha lane is set to 255 because the colour's own alpha already enters through `scale`;
    // using it here as well would apply it twice.
    m.source =
        _mm256_unpacklo_epi8(_mm256_set1_epi32(int(argb | 0xFF000000u)), _mm256_setzero_si256());
    m.full = _mm256_set1_epi16(255);
    m.half = _mm256_set1_epi16(128);
    m.scale = _mm256_set1_epi16(short(colour_alpha));
    m.opaque = _mm256_set1_epi32(keeps_alpha ? 0 : int(0xFF000000u));
    m.scaled = colour_alpha != 255;
    const __m256i solid = _mm256_set1_epi32(int(argb | 0xFF000000u));
    // The last one to seven pixels of a row use masked loads and stores, which leave the
    // pixels after the row alone; the lanes past it get zero coverage.
    std::size_t count = block.width;
    // A width of 13 gives 8 here and leaves 5 pixels for the masked step.
    std::size_t whole = count & ~std::size_t(7);
    const __m256i lanes = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    // Turns on lane j when j is below the number of pixels left: 5 left over turns on lanes 0 to
    // 4.
    const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(int(count - whole)), lanes);
    // Keeps the coverage bytes of the tail: for 5 pixels, the low 40 bits.
    const std::uint64_t tail_bytes = (std::uint64_t(1) << ((count - whole) * 8 % 64)) - 1;
    for (std::size_t row = 0; row < block.rows; ++row) {
        std::uint32_t* pixels = block.pixels + row * block.pixel_stride;
        const std::uint8_t* coverage = block.coverage + row * block.coverage_stride;
        // These steps do not look at `coverage_length`, so each row must have at least `width`
        // coverage bytes.
        for (std::size_t i = 0; i < whole; i += 8) {
            std::uint64_t eight;
            std::memcpy(&eight, coverage + i, sizeof(eight));
            auto* out = reinterpret_cast<__m256i*>(pixels + i);
            if (eight == 0)
                continue;
            // Full coverage by an opaque colour replaces the pixels, so they need not be loaded.
            if (eight == ~std::uint64_t(0) && !m.scaled) {
                _mm256_storeu_si256(out, solid);
                continue;
            }
            _mm256_storeu_si256(out, blend8(m, _mm256_loadu_si256(out), eight));
        }
        if (whole == count)
            continue;
        // Eight coverage bytes are read at once where the image holds them.
        std::uint64_t eight = 0;
        // With width and stride 13 and two rows (26 bytes), row 0 ends its read at 16 and takes
        // this path; row 1 would end at 29 and gathers its bytes singly.
        if (row * block.coverage_stride + whole + 8 <= block.coverage_length) {
            std::memcpy(&eight, coverage + whole, sizeof(eight));
            // The bytes after the tail may belong to the next row, so they are cleared.
            eight &= tail_bytes;
        } else {
            // Runs backwards so that the first tail byte ends up lowest, as the 8-byte read would
            // place it.
            for (std::size_t j = count; j > whole; --j)
                eight = eight << 8 | coverage[j - 1];
        }
        if (eight == 0)
            continue;
        auto* out = reinterpret_cast<int*>(pixels + whole);
        _mm256_maskstore_epi32(out, inside, blend8(m, _mm256_maskload_epi32(out, inside), eight));
    }
}

__attribute__((target("avx2"))) void blend_weighted_avx2(std::uint32_t* dst,
                                                         const std::uint32_t* src,
                                                         std::size_t count, std::uint32_t weight,
                                                         bool keeps_alpha)
{
    // (old x (256 - w) + new x w) >> 8 per 16-bit lane; both products stay below 2^16.
    const __m256i w_new = _mm256_set1_epi16(short(weight));
    // `weight` must lie in 0 to 256. At 256 the old pixel counts for nothing and the new one comes
    // through unchanged.
    const __m256i w_old = _mm256_set1_epi16(short(256 - weight));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i opaque = _mm256_set1_epi32(int(0xFF000000u));
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        __m256i n = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(o, zero), w_old),
                                      _mm256_mullo_epi16(_mm256_unpacklo_epi8(n, zero), w_new));
        __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(o, zero), w_old),
                                      _mm256_mullo_epi16(_mm256_unpackhi_epi8(n, zero), w_new));
        // The shift drops the fraction without rounding: 100 and 200 at weight 128 give 38400 >> 8
        // = 150.
        __m256i out = _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8));
        if (!keeps_alpha)
            out = _mm256_or_si256(out, opaque);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out);
    }
    // The scalar form finishes the last pixels, so it has to agree with the lanes above.
    for (; i < count; ++i)
        dst[i] = blend_pixel_weighted(dst[i], src[i], weight, keeps_alpha);
}

} // namespace vorn::render::detail
#endif
