/*
 * Handles whole runs of UTF-8 bytes: counting, decoding, validating, cutting and ASCII lowering.
 * Decoding and validation hand sequences to the header's `utf8_decode` or `utf8_step` and move on
 * by the length taken, while the plain count and the prefix cut look only at which bytes are
 * continuation bytes. Long stretches go eight or sixteen bytes at a time, with a slower path for
 * the rest. No state is kept between calls.
 */
#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorv::core {

namespace {

constexpr std::uint64_t high_bits = 0x8080808080808080ULL;

// The copy allows any alignment, but eight bytes must be left at `at`. Byte order does not matter,
// since callers only test or count top bits.
std::uint64_t load_word(const char* at)
{
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
}

} // namespace

std::uint64_t utf8_char_count(std::string_view text)
{
    const std::size_t n = text.size();
    std::size_t i = 0;
    std::uint64_t continuation = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: continuation bytes (0x80 to 0xBF) are the signed bytes below
    // -64. Byte lanes count up to 255 steps before they are summed into the total.
    const __m128i limit = _mm_set1_epi8(-64);
    while (n - i >= 16) {
        __m128i lanes = _mm_setzero_si128();
        // The cap keeps a lane from wrapping to zero: 5000 bytes make 312 steps, summed after 255
        // and again after 57, and leave 8 bytes to the last loop.
        const std::size_t steps = std::min<std::size_t>((n - i) / 16, 255);
        for (std::size_t step = 0; step < steps; ++step, i += 16) {
            const __m128i bytes =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            // A true comparison is all ones (-1): subtracting it adds one.
            lanes = _mm_sub_epi8(lanes, _mm_cmplt_epi8(bytes, limit));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        continuation +=
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#else
    if (n >= 32) {
        // Eight bytes at a time: a continuation byte has its top two bits 10.
        for (; i + 8 <= n; i += 8) {
            const std::uint64_t word = load_word(text.data() + i);
            // The shift puts each byte's bit 6 under its bit 7, so 0xA9 (10101001) is counted and
            // 0xC3 (11000011) is not.
            continuation +=
                static_cast<std::uint64_t>(std::popcount(word & ~(word << 1) & high_bits));
        }
    }
#endif
    for (; i < n; ++i)
        continuation += utf8_is_continuation(static_cast<unsigned char>(text[i])) ? 1 : 0;
    return n - continuation;
}

std::vector<char32_t> utf8_decode_all(std::string_view text)
{
    std::vector<char32_t> chars;
    chars.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size())
        chars.push_back(utf8_decode(text, pos));
    return chars;
}

std::uint64_t utf8_count_chars(std::string_view bytes)
{
    std::uint64_t chars = 0;
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Runs of ASCII are the common case: eight bytes at a time while they last.
        while (at + 8 <= bytes.size() && (load_word(bytes.data() + at) & high_bits) == 0) {
            chars += 8;
            at += 8;
        }
        // The word loop may stop exactly at the end, where `bytes[at]` would be out of range.
        if (at >= bytes.size())
            break;
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++chars;
            ++at;
            continue;
        }
        // A broken step counts as one char too, which keeps the total equal to what
        // `utf8_decode_lossy` emits: ED A0 80 gives three.
        at += utf8_step(bytes, at).length;
        ++chars;
    }
    return chars;
}

std::size_t utf8_byte_of_char(std::string_view text, std::uint64_t index)
{
    std::size_t pos = 0;
    while (index > 0 && pos < text.size()) {
        ++pos;
        while (pos < text.size() && utf8_is_continuation(static_cast<unsigned char>(text[pos])))
            ++pos;
        --index;
    }
    return pos;
}

std::size_t utf8_prefix_within(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    // `limit` is below the size here, so `text[cut]` exists. It is the first byte left out, and a
    // continuation byte there means the cut splits a char.
    std::size_t cut = limit;
    while (cut > 0 && utf8_is_continuation(static_cast<unsigned char>(text[cut])))
        --cut;
    return cut;
}

std::size_t utf8_valid_up_to(std::string_view text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        // Eight ASCII bytes at a time: most text is ASCII.
        while (i + 8 <= n && (load_word(text.data() + i) & high_bits) == 0)
            i += 8;
        if (i >= n)
            break;
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const Utf8Step step = utf8_step(text, i);
        if (!step.valid)
            return i;
        i += step.length;
    }
    return n;
}

void utf8_decode_lossy(std::string_view bytes, std::string& out)
{
    // Clearing comes first, so `bytes` must not view `out`. The reserve is only a starting size:
    // one broken byte grows to three.
    out.clear();
    out.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const Utf8Step step = utf8_step(bytes, at);
        if (step.valid)
            out.append(bytes.substr(at, step.length));
        else
            utf8_push(out, utf8_replacement_char);
        at += step.length;
    }
}

std::size_t utf8_trim_partial_tail(std::string_view bytes)
{
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if (utf8_is_continuation(byte))
            continue;
        // For "ab" F0 9F 98 the lead is found at `back` 3 but needs 4 bytes, so the cut falls
        // before it, at 2.
        return utf8_sequence_length(byte) > back ? size - back : size;
    }
    // No lead byte within reach, so nothing shows a split char and the whole run stays.
    return size;
}

std::string ascii_lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

} // namespace quorv::core
