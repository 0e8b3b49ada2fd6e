/*
 * Classifies single characters by looking them up in ICU's property tables, while the script comes
 * from HarfBuzz. The functions are independent lookups that keep no state of their own, so they
 * can be called in any order.
 */
#include "vorn-render/text/unicode.h"

#include <hb.h>
#include <unicode/uchar.h>

namespace vorn::render {

bool is_white_space(char32_t c)
{
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}
bool is_alphabetic(char32_t c)
{
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}
bool has_emoji_presentation(char32_t c)
{
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_PRESENTATION);
}
bool is_emoji_modifier_base(char32_t c)
{
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_MODIFIER_BASE);
}
// Wider than it sounds: the digits 0-9, '#' and '*' carry the Emoji property, so plain ASCII text
// can answer true.
bool is_emoji_any(char32_t c)
{
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI) ||
           u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_COMPONENT);
}
// Cf makes the zero width joiner U+200D answer true alongside the combining accents.
bool is_joining_mark(char32_t c)
{
    auto type = u_charType(static_cast<UChar32>(c));
    return type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK ||
           type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR;
}
bool is_letter_or_digit(char32_t c)
{
    auto type = u_charType(static_cast<UChar32>(c));
    return type == U_UPPERCASE_LETTER || type == U_LOWERCASE_LETTER || type == U_TITLECASE_LETTER ||
           type == U_MODIFIER_LETTER || type == U_OTHER_LETTER || type == U_DECIMAL_DIGIT_NUMBER;
}
bool is_rtl_bidi_class(char32_t c)
{
    auto direction = u_charDirection(static_cast<UChar32>(c));
    return direction == U_RIGHT_TO_LEFT_ARABIC || direction == U_ARABIC_NUMBER ||
           direction == U_RIGHT_TO_LEFT;
}

std::uint32_t script_tag(char32_t c)
{
    // The shaper's own script property, so runs are cut where the shaper expects them.
    hb_script_t script = hb_unicode_script(hb_unicode_funcs_get_default(), c);
    // The first letter lands in the top byte, so Latin gives 0x4C61746E, equal to
    // make_tag("Latn").
    return hb_script_to_iso15924_tag(script);
}

} // namespace vorn::render
