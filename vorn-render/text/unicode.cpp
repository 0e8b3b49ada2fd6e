#include "vorn-render/text/unicode.h"

#include <hb.h>
#include <unicode/uchar.h>

namespace vorn::render {

std::size_t utf8_length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

char32_t utf8_next(std::string_view text, std::size_t& pos)
{
    auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = utf8_length(lead);
    if (length == 1 || pos + length > text.size()) {
        ++pos;
        return lead < 0x80 ? char32_t(lead) : char32_t(0xFFFD);
    }
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        auto byte = static_cast<unsigned char>(text[pos + i]);
        if ((byte & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        c = (c << 6) | (byte & 0x3F);
    }
    pos += length;
    return c;
}

void utf8_append(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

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
bool is_emoji_any(char32_t c)
{
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI) ||
           u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_COMPONENT);
}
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
    return hb_script_to_iso15924_tag(script);
}

} // namespace vorn::render
