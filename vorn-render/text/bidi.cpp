/*
 * Finds the bidirectional embedding level of each character with ICU, against a left-to-right
 * base, and turns a list of levels into display order. Text without right-to-left triggers skips
 * ICU and yields an empty list, which stands for level 0 throughout.
 */
#include "vorn-render/text/bidi.h"

#include <algorithm>
#include <numeric>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

namespace vorn::render {

namespace {

bool opens_right_to_left(char32_t c)
{
    switch (u_charDirection(static_cast<UChar32>(c))) {
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_RIGHT_TO_LEFT_OVERRIDE:
    case U_RIGHT_TO_LEFT_ISOLATE:
    // Takes its direction from its content, which may be right-to-left, so ICU has to decide.
    case U_FIRST_STRONG_ISOLATE:
        return true;
    default:
        return false;
    }
}

} // namespace

std::vector<std::uint8_t> bidi_levels_ltr(std::span<const char32_t> chars)
{
    if (std::none_of(chars.begin(), chars.end(), opens_right_to_left))
        return {};
    // ICU reads UTF-16, where a character may take two units; char_of_unit leads each unit back to
    // its character.
    std::u16string utf16;
    utf16.reserve(chars.size());
    std::vector<std::uint32_t> char_of_unit;
    char_of_unit.reserve(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) {
        char32_t c = chars[i];
        // Lone surrogates and out-of-range values cannot reach ICU as text.
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            c = 0xFFFD;
        if (c >= 0x10000) {
            // U+1F600 becomes D83D DE00. Both halves record the same index, keeping char_of_unit
            // as long as utf16.
            utf16.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            utf16.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            char_of_unit.push_back(static_cast<std::uint32_t>(i));
            char_of_unit.push_back(static_cast<std::uint32_t>(i));
        } else {
            utf16.push_back(static_cast<char16_t>(c));
            char_of_unit.push_back(static_cast<std::uint32_t>(i));
        }
    }
    // If ICU fails, these zeros are returned, so the text is treated as left-to-right.
    std::vector<std::uint8_t> levels(chars.size(), 0);
    UErrorCode error = U_ZERO_ERROR;
    UBiDi* para = ubidi_openSized(static_cast<int32_t>(utf16.size()), 0, &error);
    if (U_FAILURE(error))
        return levels;
    // ICU keeps a pointer to the text instead of copying it, so utf16 must stay unchanged until
    // the levels are read.
    ubidi_setPara(para, reinterpret_cast<const UChar*>(utf16.data()),
                  static_cast<int32_t>(utf16.size()), 0, nullptr, &error);
    const UBiDiLevel* units = U_SUCCESS(error) ? ubidi_getLevels(para, &error) : nullptr;
    if (units != nullptr && U_SUCCESS(error)) {
        for (std::size_t u = 0; u < utf16.size(); ++u)
            levels[char_of_unit[u]] = units[u];
    }
    ubidi_close(para);
    return levels;
}

// Entry k of the result is the logical index shown at position k. Levels {0, 1, 1, 2, 2, 1, 0}
// first swap 3 and 4, then reverse positions 1 to 5, giving 0, 5, 3, 4, 2, 1, 6.
std::vector<std::uint32_t> bidi_visual_order(std::span<const std::uint8_t> levels)
{
    std::vector<std::uint32_t> order(levels.size());
    std::iota(order.begin(), order.end(), 0U);
    if (levels.empty())
        return order;
    const std::uint8_t highest = *std::max_element(levels.begin(), levels.end());
    // Without an odd level this stays above the highest level, so nothing is reversed.
    std::uint8_t lowest_odd = 255;
    for (const std::uint8_t level : levels) {
        if ((level & 1) != 0)
            lowest_odd = std::min(lowest_odd, level);
    }
    // Reverse every maximal run at or above each level, from the highest to the lowest odd one.
    for (int level = highest; level >= lowest_odd && level > 0; --level) {
        std::size_t k = 0;
        while (k < levels.size()) {
            // Levels are looked up through order, since earlier passes have already moved entries.
            if (levels[order[k]] < level) {
                ++k;
                continue;
            }
            std::size_t end = k;
            while (end < levels.size() && levels[order[end]] >= level)
                ++end;
            std::reverse(order.begin() + static_cast<std::ptrdiff_t>(k),
                         order.begin() + static_cast<std::ptrdiff_t>(end));
            k = end;
        }
    }
    return order;
}

} // namespace vorn::render
