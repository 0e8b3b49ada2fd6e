#pragma once

#include <cstddef>
#include <cstdint>

// Per-char properties for segmentation, widths and word classes, packed into one table
// generated at build time (quorv-core/tools/gen_unicode_tables.py).
namespace quorv::core {

/// Grapheme-cluster break classes of Unicode Text Segmentation.
enum class GraphemeBreak : std::uint8_t {
    Other,
    CR,
    LF,
    Control,
    Extend,
    Zwj,
    RegionalIndicator,
    Prepend,
    SpacingMark,
    L,
    V,
    T,
    Lv,
    Lvt,
};

namespace detail {
// Runs of code points that share one property word: break class (bits 0-3),
// Extended_Pictographic (4), base width (5-6), White_Space (7), Alphabetic (8), Numeric (9).
extern const std::size_t unicode_run_count;
extern const std::uint32_t unicode_run_starts[];
extern const std::uint16_t unicode_run_props[];

std::uint16_t unicode_props_lookup(char32_t c);

inline std::uint16_t unicode_props(char32_t c)
{
    // Printable ASCII is answered without the table.
    if (c >= 0x20 && c < 0x7F) {
        const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
        const bool digit = c >= '0' && c <= '9';
        return static_cast<std::uint16_t>((1u << 5) | (c == ' ' ? 1u << 7 : 0u) |
                                          (letter ? 1u << 8 : 0u) | (digit ? 1u << 9 : 0u));
    }
    return unicode_props_lookup(c);
}
} // namespace detail

inline GraphemeBreak unicode_grapheme_break(char32_t c)
{
    return static_cast<GraphemeBreak>(detail::unicode_props(c) & 0xF);
}
inline bool unicode_is_extended_pictographic(char32_t c)
{
    return (detail::unicode_props(c) >> 4) & 1;
}
/// Display cells of a char on its own: East Asian Width with emoji presentation wide (2),
/// zero for controls, marks, format chars, ZWJ and variation selectors, else 1.
inline unsigned unicode_base_width(char32_t c)
{
    return (detail::unicode_props(c) >> 5) & 3;
}
/// The Unicode White_Space property.
inline bool unicode_is_white_space(char32_t c)
{
    return (detail::unicode_props(c) >> 7) & 1;
}
/// Alphabetic, or general category Nd, Nl or No.
inline bool unicode_is_alphanumeric(char32_t c)
{
    return (detail::unicode_props(c) >> 8) & 3;
}

} // namespace quorv::core
