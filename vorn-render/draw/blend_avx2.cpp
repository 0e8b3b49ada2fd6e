// The 8-pixel forms of the run blends. Only this file is compiled for AVX2, function by
// function, so the rest of the program runs on any x86-64 processor; callers check
// `cpu_has_avx2` first.
#include "vorn-render/draw/blend.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace vorn::render::detail {

bool cpu_has_avx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

__attribute__((target("avx2"))) void blend_run_avx2(std::uint32_t* pixels, std::size_t count,
                                                    std::uint32_t colour, std::uint32_t alpha,
                                                    bool keeps_alpha)
{
    auto term = [&](std::uint32_t shift) {
        return short(((colour >> shift) & 0xFF) * alpha + 128);
    };
    const __m256i add =
        _mm256_set_epi16(128, term(16), term(8), term(0), 128, term(16), term(8), term(0), 128,
                         term(16), term(8), term(0), 128, term(16), term(8), term(0));
    const __m256i mul = _mm256_set1_epi16(short(255 - alpha));
    const short a = short(alpha);
    const __m256i alpha_add = _mm256_set_epi16(a, 0, 0, 0, a, 0, 0, 0, a, 0, 0, 0, a, 0, 0, 0);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i opaque = _mm256_set1_epi32(int(0xFF000000u));
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i));
        __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), mul), add);
        __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), mul), add);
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
    if (i < count)
        blend_run_sse2(pixels + i, count - i, colour, alpha, keeps_alpha);
}

__attribute__((target("avx2"))) void blend_weighted_avx2(std::uint32_t* dst,
                                                         const std::uint32_t* src,
                                                         std::size_t count, std::uint32_t weight,
                                                         bool keeps_alpha)
{
    // (old x (256 - w) + new x w) >> 8 per 16-bit lane; both products stay below 2^16.
    const __m256i w_new = _mm256_set1_epi16(short(weight));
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
        __m256i out = _mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8));
        if (!keeps_alpha)
            out = _mm256_or_si256(out, opaque);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out);
    }
    for (; i < count; ++i)
        dst[i] = blend_pixel_weighted(dst[i], src[i], weight, keeps_alpha);
}

} // namespace vorn::render::detail
#endif
