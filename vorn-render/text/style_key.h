#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace vorn::render {

/// The packed text style that keys the font system's caches: italic byte (bits 0-7), weight
/// level (8-15, signed, 400 -> 0, 700 -> 3), family kind (16-23: 0 UI, 1 editor, 2 math,
/// 3 extra font), extra font number (24-31), size in pixels as a float (32-63).
using StyleKey = std::uint64_t;

enum class FamilyKind : std::uint8_t {
    Ui = 0,
    Editor = 1,
    Math = 2,
    Extra = 3,
};

/// Weight 100-900 to its signed level: (min(w, 900) + 50) / 100 - 4; below 100 gives -3.
constexpr std::int8_t weight_level(std::uint16_t weight)
{
    if (weight < 100)
        return -3;
    return static_cast<std::int8_t>((std::min<int>(weight, 900) + 50) / 100 - 4);
}

inline StyleKey style_key_make(float size, FamilyKind kind, std::uint8_t number,
                               std::uint16_t weight, std::uint8_t italic)
{
    return std::uint64_t(italic) | (std::uint64_t(std::uint8_t(weight_level(weight))) << 8) |
           (std::uint64_t(kind) << 16) | (std::uint64_t(number) << 24) |
           (std::uint64_t(std::bit_cast<std::uint32_t>(size)) << 32);
}

inline std::uint8_t style_italic_byte(StyleKey key)
{
    return std::uint8_t(key);
}
inline bool style_italic(StyleKey key)
{
    return (key & 1) != 0;
}
inline std::int8_t style_weight_level(StyleKey key)
{
    return std::int8_t(std::uint8_t(key >> 8));
}
inline std::uint8_t style_family_kind(StyleKey key)
{
    return std::uint8_t(key >> 16);
}
inline std::uint8_t style_family_number(StyleKey key)
{
    return std::uint8_t(key >> 24);
}
inline float style_size(StyleKey key)
{
    return std::bit_cast<float>(std::uint32_t(key >> 32));
}

/// Size in quarter pixels: nearest integer of size x 4, halves away from zero, clamped.
inline std::uint32_t size_quarter_pixels(float size)
{
    double q = std::round(static_cast<double>(size) * 4.0);
    if (!(q > 0))
        return 0;
    if (q > 4294967295.0)
        return 4294967295u;
    return static_cast<std::uint32_t>(q);
}

/// The style word of the run functions: family kind (bits 0-7), extra font number (8-15),
/// italic flag (16), weight level (24-31).
inline std::uint32_t style_word(StyleKey key)
{
    return std::uint32_t(style_family_kind(key)) | (std::uint32_t(style_family_number(key)) << 8) |
           (std::uint32_t(style_italic(key) ? 1 : 0) << 16) |
           (std::uint32_t(std::uint8_t(style_weight_level(key))) << 24);
}

} // namespace vorn::render
