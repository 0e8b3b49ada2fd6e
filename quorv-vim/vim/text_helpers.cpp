/*
 * Sorts characters into word classes, reads markup tags out of decoded text, and builds or
 * converts small strings for Vim commands. State that outlives a call belongs to the caller and
 * comes in by reference, such as the scan budget of vim_tag_at and the one-shot case of
 * append_with_case. The conversions decode UTF-8 char by char and encode the result again, while
 * the tag reader works on UTF-32 so that its positions are character indexes. ASCII letters are
 * mapped inline in the case functions; other letters go through the quorv-core Unicode functions.
 */
#include "quorv-vim/vim/text_helpers.h"

#include "quorv-core/text/grapheme.h"
#include "quorv-core/text/unicode_tables.h"
#include "quorv-core/text/utf8.h"
#include "quorv-core/text/width.h"

#include <algorithm>
#include <array>

namespace quorv::vim {
namespace {

using core::utf8_decode;
using core::utf8_push;

// Both ends belong to the range. vim_char_class finds a range by binary search on `first`, so the
// table must stay sorted by it and free of overlaps.
struct ClassRange {
    char32_t first;
    char32_t last;
    // A word is a run of one class, so scripts with their own value split from each other:
    // hiragana (0x3040) next to katakana (0x30A0) makes two words.
    std::uint32_t word_class;
};

// Classes of code points from 256 up; a code point in no range is a word character (2).
constexpr std::array<ClassRange, 57> class_ranges{{
    {0x37E, 0x37E, 1},         {0x387, 0x387, 1},         {0x55A, 0x55F, 1},
    {0x589, 0x589, 1},         {0x5BE, 0x5BE, 1},         {0x5C0, 0x5C0, 1},
    {0x5C3, 0x5C3, 1},         {0x5F3, 0x5F4, 1},         {0x60C, 0x60C, 1},
    {0x61B, 0x61B, 1},         {0x61F, 0x61F, 1},         {0x66A, 0x66D, 1},
    {0x6D4, 0x6D4, 1},         {0x964, 0x965, 1},         {0xE5A, 0xE5B, 1},
    {0x1680, 0x1680, 0},       {0x169B, 0x169C, 1},       {0x16EB, 0x16ED, 1},
    {0x1735, 0x1736, 1},       {0x17D4, 0x17DC, 1},       {0x1800, 0x180A, 1},
    {0x2000, 0x200B, 0},       {0x200C, 0x2027, 1},       {0x2028, 0x2029, 0},
    {0x202A, 0x202E, 1},       {0x202F, 0x202F, 0},       {0x2030, 0x205E, 1},
    {0x205F, 0x205F, 0},       {0x2060, 0x206F, 1},       {0x2070, 0x207F, 0x2070},
    {0x2080, 0x2094, 0x2080},  {0x20A0, 0x27FF, 1},       {0x2800, 0x28FF, 0x2800},
    {0x2900, 0x2998, 1},       {0x29D8, 0x29DB, 1},       {0x29FC, 0x29FD, 1},
    {0x2E00, 0x2E7F, 1},       {0x3000, 0x3000, 0},       {0x3001, 0x3020, 1},
    {0x3040, 0x309F, 0x3040},  {0x30A0, 0x30FF, 0x30A0},  {0x3300, 0x9FFF, 0x4E00},
    {0xAC00, 0xD7A3, 0xAC00},  {0xF900, 0xFAFF, 0x4E00},  {0xFD3E, 0xFD3F, 1},
    {0xFE50, 0xFE6B, 1},       {0xFF00, 0xFF0F, 1},       {0xFF1A, 0xFF20, 1},
    {0xFF3B, 0xFF40, 1},       {0xFF5B, 0xFF65, 1},       {0x1D000, 0x1D24F, 1},
    {0x1D400, 0x1D7FF, 1},     {0x1F000, 0x1F2FF, 1},     {0x1F300, 0x1FAFF, 3},
    {0x20000, 0x2A6DF, 0x4E00}, {0x2A700, 0x2B81F, 0x4E00}, {0x2F800, 0x2FA1F, 0x4E00},
}};

// The single-char case mapping of `c`, or `c` when the mapping has several chars.
char32_t single_upper(char32_t c)
{
    std::string one;
    utf8_push(one, c);
    const std::string mapped = core::unicode_to_upper(one);
    std::size_t pos = 0;
    // Decodes one char; a `pos` still short of the end means the mapping has more. U+00DF maps to
    // "SS", so `pos` is 1 of 2 and the letter stays as it is.
    const char32_t result = utf8_decode(mapped, pos);
    return pos == mapped.size() ? result : c;
}

// Follows the rule of single_upper: a mapping to several chars is dropped, so one char in always
// gives one char out.
char32_t single_lower(char32_t c)
{
    std::string one;
    utf8_push(one, c);
    const std::string mapped = core::unicode_to_lower(one);
    std::size_t pos = 0;
    const char32_t result = utf8_decode(mapped, pos);
    return pos == mapped.size() ? result : c;
}

// Lowers the string as a whole, so the result may have more chars than went in. It serves
// comparison only, since positions in it need not match those in `text`.
std::u32string lower_chars(std::u32string_view text)
{
    std::string utf8;
    for (char32_t c : text)
        utf8_push(utf8, c);
    const std::string lowered = core::unicode_to_lower(utf8);
    std::u32string out;
    for (std::size_t pos = 0; pos < lowered.size();)
        out.push_back(utf8_decode(lowered, pos));
    return out;
}

bool names_equal(std::u32string_view a, std::u32string_view b)
{
    // The cheap size check on the unmapped names comes first, so names of different length never
    // reach the conversion.
    return a.size() == b.size() && lower_chars(a) == lower_chars(b);
}

// ASCII only: callers decide about letters beyond it themselves, vim_char_class by range and
// surround_pair through the Unicode tables.
bool is_word_char(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')
           || c == U'_';
}

// With "!" and "/" in the set, "<!--" has no name at all and the name in "<br/>" ends after "br".
bool ends_tag_name(char32_t c)
{
    return c == U'\t' || c == U'\n' || c == U' ' || c == U'!' || c == U'/' || c == U'>';
}

} // namespace

std::uint32_t vim_char_class(std::optional<char32_t> c, VimWordKind kind)
{
    if (!c || *c == U' ' || *c == U'\t')
        return 0;
    // Comes before the range table, so only space, tab and no character are blank for a BigWord.
    // U+3000 is 0 as a Word but 1 here.
    if (kind == VimWordKind::BigWord)
        return 1;
    // From 192 up every code point below 256 counts as a word character, signs included: U+00D7 is
    // 215 and gives 2, while U+00A0 is 160 and gives 1.
    if (*c < 256)
        return is_word_char(*c) || *c >= 192 ? 2 : 1;
    // Finds the first range that starts after the character, which leaves the one before it as the
    // only candidate. For U+2FA20 that is 0x2F800 to 0x2FA1F, which ends one short, so the default
    // 2 applies.
    const auto it = std::upper_bound(class_ranges.begin(), class_ranges.end(), *c,
                                     [](char32_t v, const ClassRange& r) { return v < r.first; });
    if (it != class_ranges.begin() && *c <= std::prev(it)->last)
        return std::prev(it)->word_class;
    return 2;
}

VimTag vim_tag_at(std::u32string_view chars, std::size_t at,
                  std::optional<std::u32string_view> name, std::uint64_t& budget)
{
    // A "<" at the very end is no tag, and the size check makes the read of the character after it
    // valid.
    if (at + 1 >= chars.size() || chars[at] != U'<')
        return {};
    if (chars[at + 1] == U'/') {
        std::size_t end = at + 2;
        while (end < chars.size() && chars[end] != U'>' && chars[end] != U'\n')
            ++end;
        // The scan also stops at a line feed, so a closing tag must end on the line it starts on.
        if (end >= chars.size() || chars[end] != U'>')
            return {};
        const std::u32string_view found = chars.substr(at + 2, end - at - 2);
        if (name && !names_equal(found, *name))
            return {};
        return {VimTagKind::Closing, std::u32string(found)};
    }
    if (ends_tag_name(chars[at + 1]))
        return {};
    std::size_t end = at + 1;
    while (end < chars.size() && !ends_tag_name(chars[end]))
        ++end;
    std::u32string_view found = chars.substr(at + 1, end - at - 1);
    if (name) {
        // The tag must start with the name, and the name must end there.
        if (found.size() < name->size() || !names_equal(found.substr(0, name->size()), *name))
            return {};
        // A word character right behind the name means a longer name: "<divx>" is no "div" tag.
        const std::size_t after = at + 1 + name->size();
        if (after < chars.size() && is_word_char(chars[after]))
            return {};
        // Cut to the length of the name asked for, but spelled as in the text.
        found = found.substr(0, name->size());
    }
    const VimTag opening{VimTagKind::Opening, std::u32string(found)};
    // The text ends within the name. "<p" passes when any tag will do, but not when "p" was asked
    // for.
    if (end >= chars.size())
        return name ? VimTag{} : opening;
    const char32_t next = chars[end];
    if (next == U'>')
        return opening;
    if (next == U'!' || next == U'/')
        return {};
    // Without a name to match, a line feed behind the tag name settles it and costs no budget;
    // with a name the attributes are scanned across lines.
    if (!name && next == U'\n')
        return opening;
    // Attributes up to the next ">".
    if (end + 1 < chars.size() && chars[end + 1] == U'>')
        return opening;
    for (std::size_t i = end + 1; i < chars.size(); ++i) {
        if (budget == 0)
            return {};
        // The budget is the caller's and is not refilled here, so one budget can bound the total
        // scan of many calls. The closing ">" costs one as well.
        --budget;
        // A slash right before ">" marks an element that closes itself, as in "<img src=x />", so
        // it opens nothing.
        if (chars[i] == U'>')
            return chars[i - 1] == U'/' ? VimTag{} : opening;
    }
    return {};
}

// An opening bracket puts a space inside the pair, while a closing bracket or one of the letters
// b, r, B and a gives the bare pair. Other characters stand on both sides as themselves, unless
// they are control characters, letters or digits.
std::optional<std::pair<std::string, std::string>> surround_pair(char32_t c)
{
    switch (c) {
    case U'(':
        return std::pair<std::string, std::string>{"( ", " )"};
    case U'[':
        return std::pair<std::string, std::string>{"[ ", " ]"};
    case U'{':
        return std::pair<std::string, std::string>{"{ ", " }"};
    case U')':
    case U'b':
        return std::pair<std::string, std::string>{"(", ")"};
    case U']':
    case U'r':
        return std::pair<std::string, std::string>{"[", "]"};
    case U'}':
    case U'B':
        return std::pair<std::string, std::string>{"{", "}"};
    case U'>':
    case U'a':
        return std::pair<std::string, std::string>{"<", ">"};
    case U'<':
    case U't':
        return std::nullopt;
    default:
        break;
    }
    // The underscore is let through and surrounds as itself; other ASCII word characters without a
    // case above have no pair.
    if (is_word_char(c) && c != U'_')
        return std::nullopt;
    if (c < 32 || (c >= 127 && c <= 159) || core::unicode_is_alphabetic(c)
        || core::unicode_is_numeric(c))
        return std::nullopt;
    std::string side;
    utf8_push(side, c);
    return std::pair{side, side};
}

std::string text_normalize_breaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        out += '\n';
        // The break is already written, so the LF of a CR LF pair is skipped; otherwise "a\r\nb"
        // would gain an empty line.
        if (i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
    }
    return out;
}

std::string indent_text(std::uint64_t width, bool use_tabs, std::uint64_t tab_width)
{
    // A tab width of 0 falls back to spaces, which also keeps the division below defined. With
    // tabs, width 10 and tab width 4 give 10 / 4 = 2 tabs and 10 % 4 = 2 spaces.
    if (!use_tabs || tab_width == 0)
        return std::string(width, ' ');
    return std::string(width / tab_width, '\t') + std::string(width % tab_width, ' ');
}

// Each decoded char gives exactly one char, so the character count stays the same even where the
// byte length changes.
std::string case_convert_text(std::string_view text, VimOperator op)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t c = utf8_decode(text, pos);
        switch (op) {
        case VimOperator::Lowercase:
            c = c < 128 ? (c >= U'A' && c <= U'Z' ? c + 32 : c) : single_lower(c);
            break;
        case VimOperator::Uppercase:
            c = c < 128 ? (c >= U'a' && c <= U'z' ? c - 32 : c) : single_upper(c);
            break;
        case VimOperator::ToggleCase:
            if (c < 128) {
                if (c >= U'a' && c <= U'z')
                    c -= 32;
                else if (c >= U'A' && c <= U'Z')
                    c += 32;
            } else if (c >= 170) {
                // A char that lowercasing changes was uppercase; only when it does not change is
                // the uppercase mapping tried. U+00C9 becomes U+00E9 and U+00E9 becomes U+00C9.
                const char32_t lower = single_lower(c);
                c = lower != c ? lower : single_upper(c);
            }
            break;
        case VimOperator::Rot13:
            // Rotates within the 26 letters of the same case: "N" is letter 13, (13 + 13) % 26 is
            // 0, so it becomes "A".
            if (c >= U'a' && c <= U'z')
                c = U'a' + (c - U'a' + 13) % 26;
            else if (c >= U'A' && c <= U'Z')
                c = U'A' + (c - U'A' + 13) % 26;
            break;
        default:
            break;
        }
        utf8_push(out, c);
    }
    return out;
}

std::string replace_graphemes(std::string_view text, char32_t c)
{
    const std::vector<char32_t> chars = core::utf8_decode_all(text);
    std::string out;
    for (std::size_t at = 0; at < chars.size();) {
        const std::size_t next = core::grapheme_next_boundary(chars, at);
        // CR LF forms a single cluster, so the two-char form needs its own test; without it the
        // pair would be replaced by one `c` and two lines would join.
        const bool line_break = (next - at == 1 && (chars[at] == U'\n' || chars[at] == U'\r'))
                                || (next - at == 2 && chars[at] == U'\r' && chars[at + 1] == U'\n');
        if (line_break) {
            for (std::size_t i = at; i < next; ++i)
                utf8_push(out, chars[i]);
        } else {
            utf8_push(out, c);
        }
        // Advances by at least one char, so the loop ends whatever boundary comes back.
        at = std::max(next, at + 1);
    }
    return out;
}

std::uint64_t text_display_width(std::string_view text, std::uint64_t tab_width)
{
    std::uint64_t width = 0;
    core::OptChar pp;
    core::OptChar p;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = utf8_decode(text, pos);
        // A tab counts its full width wherever it stands, and at least 1: "a\tb" with tab width 8
        // is 1 + 8 + 1 = 10.
        if (c == U'\t')
            width += std::max<std::uint64_t>(tab_width, 1);
        else if (c >= 32 && c < 127)
            width += 1;
        else
            width += core::char_width_in_sequence(pp, p, c);
        // The two chars before the current one go into its width, so they shift along after every
        // char, ASCII and tabs included.
        pp = p;
        p = c;
    }
    return width;
}

bool append_with_case(std::size_t limit, std::string& out, std::string_view text,
                      VimCase& one_shot, VimCase ongoing)
{
    // With no case to apply, the text goes in whole or not at all. The loop below checks the limit
    // after each char instead, so on false `out` already holds the char that went beyond it.
    if (one_shot == VimCase::None && ongoing == VimCase::None) {
        if (out.size() + text.size() > limit)
            return false;
        out += text;
        return true;
    }
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = utf8_decode(text, pos);
        VimCase use = ongoing;
        // The one-shot case overrides the ongoing one for a single char and is cleared in the
        // caller's variable: Lower with an ongoing Upper turns "ABC" into "aBC". Empty text does
        // not use it up.
        if (one_shot != VimCase::None) {
            use = one_shot;
            one_shot = VimCase::None;
        }
        if (use == VimCase::Upper) {
            if (c >= U'a' && c <= U'z')
                out += static_cast<char>(c & ~32u);
            else if (c > 180)
                core::unicode_append_upper(out, c);
            else
                utf8_push(out, c);
        } else if (use == VimCase::Lower) {
            if (c >= U'A' && c <= U'Z')
                out += static_cast<char>(c + 32);
            else if (c >= 192) {
                // Takes the full mapping, which may be several chars, where case_convert_text
                // would keep the char unchanged.
                std::string one;
                utf8_push(one, c);
                out += core::unicode_to_lower(one);
            } else
                utf8_push(out, c);
        } else {
            utf8_push(out, c);
        }
        if (out.size() > limit)
            return false;
    }
    return true;
}

} // namespace quorv::vim
