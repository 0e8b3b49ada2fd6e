#pragma once

#include <cstdint>

namespace vorn::render {

bool is_white_space(char32_t c);
bool is_alphabetic(char32_t c);
bool has_emoji_presentation(char32_t c);
bool is_emoji_modifier_base(char32_t c);
/// Any emoji status other than "not an emoji" (Emoji or Emoji_Component).
bool is_emoji_any(char32_t c);
/// General category Mn, Mc, Me or Cf.
bool is_joining_mark(char32_t c);
/// General category Lu, Ll, Lt, Lm, Lo or Nd.
bool is_letter_or_digit(char32_t c);
/// Bidi class AL, AN or R.
bool is_rtl_bidi_class(char32_t c);
/// The ISO 15924 tag of the character's script ("Latn", "Zyyy", "Zinh" ...), as four bytes.
std::uint32_t script_tag(char32_t c);

inline bool is_control(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}
inline bool is_skin_tone(char32_t c)
{
    return c >= 0x1F3FB && c <= 0x1F3FF;
}
inline bool is_tag_char(char32_t c)
{
    return c >= 0xE0020 && c <= 0xE007F;
}
inline bool is_regional_indicator(char32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

/// Builds a tag from four characters: make_tag("Latn").
constexpr std::uint32_t make_tag(const char (&s)[5])
{
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

} // namespace vorn::render
