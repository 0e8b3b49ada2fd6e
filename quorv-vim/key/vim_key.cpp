/*
 * Converts keys between three forms: the normalised VimKey record, Vim's key notation and the text
 * kept in registers. The keys built here pass through vim_key_normalize, so different spellings of
 * one key compare equal and can be looked up as the same key. Notation is decoded from UTF-8 into
 * code points, then read_notation is tried at each "<" and a plain character is the fallback.
 * Register text is read with the same notation parser, but a notation counts there only when the
 * writer would have produced one. Nothing is kept between calls; the one shared piece is the
 * constant table of key names, used for both reading and writing.
 */
#include "quorv-vim/key/vim_key.h"

#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <array>

namespace quorv::vim {
namespace {

using core::utf8_decode;
using core::utf8_push;

// Changes ASCII letters alone; accented and other letters come back as they are.
constexpr char32_t ascii_lower_char(char32_t c)
{
    return c >= U'A' && c <= U'Z' ? c + 32 : c;
}

constexpr char32_t ascii_upper_char(char32_t c)
{
    return c >= U'a' && c <= U'z' ? c - 32 : c;
}

constexpr bool is_ascii_letter(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

// The names of named keys, the first of each being the one written out, and the characters
// that have names of their own.
struct KeyName {
    std::string_view name;
    // Chooses which fields apply: key when true, character and extra_modifiers when false. The
    // EscKey in the character entries is filler.
    bool named;
    VimNamedKey key;
    char32_t character;
    std::uint8_t extra_modifiers;
};

// written_name takes the first entry that matches a key, so "CR" must stay ahead of "Return" and
// "Enter". The size must equal the number of entries: a spare element would have an empty name and
// make "<>" read as a key.
constexpr std::array<KeyName, 26> key_names{{
    {"Esc", true, VimNamedKey::EscKey, 0, 0},
    {"CR", true, VimNamedKey::EnterKey, 0, 0},
    {"Return", true, VimNamedKey::EnterKey, 0, 0},
    {"Enter", true, VimNamedKey::EnterKey, 0, 0},
    {"Tab", true, VimNamedKey::TabKey, 0, 0},
    {"BS", true, VimNamedKey::BackspaceKey, 0, 0},
    {"BackSpace", true, VimNamedKey::BackspaceKey, 0, 0},
    {"Del", true, VimNamedKey::DeleteKey, 0, 0},
    {"Delete", true, VimNamedKey::DeleteKey, 0, 0},
    {"Insert", true, VimNamedKey::InsertKey, 0, 0},
    {"Up", true, VimNamedKey::UpKey, 0, 0},
    {"Down", true, VimNamedKey::DownKey, 0, 0},
    {"Left", true, VimNamedKey::LeftKey, 0, 0},
    {"Right", true, VimNamedKey::RightKey, 0, 0},
    {"Home", true, VimNamedKey::HomeKey, 0, 0},
    {"End", true, VimNamedKey::EndKey, 0, 0},
    {"PageUp", true, VimNamedKey::PageUpKey, 0, 0},
    {"PageDown", true, VimNamedKey::PageDownKey, 0, 0},
    {"Space", false, VimNamedKey::EscKey, U' ', 0},
    {"lt", false, VimNamedKey::EscKey, U'<', 0},
    {"Bar", false, VimNamedKey::EscKey, U'|', 0},
    {"Bslash", false, VimNamedKey::EscKey, U'\\', 0},
    {"Nul", false, VimNamedKey::EscKey, U'@', vim_modifier::ctrl},
    {"NL", false, VimNamedKey::EscKey, U'j', vim_modifier::ctrl},
    {"NewLine", false, VimNamedKey::EscKey, U'j', vim_modifier::ctrl},
    {"LineFeed", false, VimNamedKey::EscKey, U'j', vim_modifier::ctrl},
}};

bool ascii_equal_ignoring_case(const std::u32string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The cast keeps a byte above 127 from turning negative before it is widened.
        if (ascii_lower_char(a[i]) != ascii_lower_char(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Function keys have no entry in the table and would give "?"; append_notation writes them itself
// before it gets here.
std::string_view written_name(VimNamedKey key)
{
    for (const KeyName& name : key_names) {
        if (name.named && name.key == key)
            return name.name;
    }
    return "?";
}

// A and M both mean alt on reading, while append_notation writes M.
std::optional<std::uint8_t> modifier_of_letter(char32_t c)
{
    switch (ascii_lower_char(c)) {
    case U'c':
        return vim_modifier::ctrl;
    case U's':
        return vim_modifier::shift;
    case U'a':
    case U'm':
        return vim_modifier::alt;
    case U'd':
        return vim_modifier::super;
    default:
        return std::nullopt;
    }
}

// A key named between "<" and ">" (the modifiers already read), if the name is one.
std::optional<VimKey> key_of_name(std::u32string_view name, std::uint8_t modifiers)
{
    // A single character needs a modifier to count as a key: "<C-w>" is one key, but "<w>" stays
    // three plain characters.
    if (name.size() == 1 && modifiers != 0)
        return vim_char_key(name[0], modifiers);
    for (const KeyName& entry : key_names) {
        if (!ascii_equal_ignoring_case(name, entry.name))
            continue;
        if (entry.named)
            return vim_named_key(entry.key, modifiers);
        // The extra modifier makes a name equal to the control code it stands for: "<NL>" gives
        // ctrl with j, the same key as a typed character 10.
        return vim_char_key(entry.character, modifiers | entry.extra_modifiers);
    }
    // Accepts F1 to F35 with no leading zero. For "F12" number goes 1, then 1 * 10 + 2 = 12; "F36"
    // is not a key and so stays plain text.
    if (name.size() >= 2 && name.size() <= 3 && (name[0] == U'F' || name[0] == U'f')
        && name[1] != U'0') {
        int number = 0;
        for (std::size_t i = 1; i < name.size(); ++i) {
            if (name[i] < U'0' || name[i] > U'9')
                return std::nullopt;
            number = number * 10 + static_cast<int>(name[i] - U'0');
        }
        if (number >= 1 && number <= vim_function_key_max)
            return vim_function_key(number, modifiers);
    }
    return std::nullopt;
}

struct NotationRead {
    VimKey key;
    // Counted in code points, unlike VimKeyRead, which counts bytes.
    std::size_t chars = 0; // consumed, the "<" included
};

// One notation starting at the "<" at `at`.
std::optional<NotationRead> read_notation(std::u32string_view chars, std::size_t at)
{
    std::size_t j = at + 1;
    std::uint8_t modifiers = 0;
    // Takes letter and "-" pairs while at least one character follows them. In "<C-S-Tab>" j moves
    // 1, 3, 5 and stops at "Tab", since "a" is not "-". Modifiers are ORed, so their order and
    // repeats make no difference.
    while (j + 2 < chars.size() && chars[j + 1] == U'-') {
        const std::optional<std::uint8_t> modifier = modifier_of_letter(chars[j]);
        if (!modifier)
            break;
        modifiers |= *modifier;
        j += 2;
    }
    // The key is ">" itself, as in "<C->>": j is 3 and 3 + 2 - 0 = 5 characters are used. The
    // search below would stop at the first ">" and find an empty name.
    if (modifiers != 0 && j + 1 < chars.size() && chars[j] == U'>' && chars[j + 1] == U'>')
        return NotationRead{vim_char_key(U'>', modifiers), j + 2 - at};
    // Ten characters hold the longest name in the table, "BackSpace" with nine letters, and its
    // ">". A longer name needs a wider window.
    const std::size_t end = std::min(chars.size(), j + 10);
    std::size_t close = j;
    while (close < end && chars[close] != U'>')
        ++close;
    if (close == end)
        return std::nullopt;
    const std::optional<VimKey> key = key_of_name(chars.substr(j, close - j), modifiers);
    if (!key)
        return std::nullopt;
    return NotationRead{*key, close + 1 - at};
}

// A character read outside notation: control characters become their keys.
VimKey typed_char_key(char32_t c)
{
    // Normalising does the work: a tab is 9, 9 ^ 64 is "I", and ctrl with i becomes the Tab key.
    return vim_char_key(c);
}

void append_name_char(char32_t c, std::string& out)
{
    if (c == U' ')
        out += "Space";
    else if (c == U'<')
        out += "lt";
    else
        utf8_push(out, c);
}

// Writes modifiers in the fixed order M, C, S, D, so equal keys give equal text. A plain "<"
// becomes "<lt>" because it could otherwise join the characters after it into a notation:
// "<lt>CR>" reads back as four keys, "<CR>" as one.
void append_notation(const VimKey& key, std::string& out)
{
    if (key.kind == VimKeyKind::Character && key.modifiers == 0) {
        if (key.character == U' ')
            out += "<Space>";
        else if (key.character == U'<')
            out += "<lt>";
        else
            utf8_push(out, key.character);
        return;
    }
    out += '<';
    if (key.modifiers & vim_modifier::alt)
        out += "M-";
    if (key.modifiers & vim_modifier::ctrl)
        out += "C-";
    if (key.modifiers & vim_modifier::shift)
        out += "S-";
    if (key.modifiers & vim_modifier::super)
        out += "D-";
    if (key.kind == VimKeyKind::Character)
        append_name_char(key.character, out);
    else if (key.named == VimNamedKey::FunctionKey)
        out += "F" + std::to_string(key.function_number);
    else
        out += written_name(key.named);
    out += '>';
}

} // namespace

// Fields that do not apply to the kind are left at zero, because VimKey's equality and order
// compare all of them.
VimKey vim_key_normalize(VimKeyKind kind, VimNamedKey named, int function_number,
                         char32_t character, std::uint8_t modifiers)
{
    VimKey key;
    key.kind = kind;
    // Drops bits that are not one of the four known modifiers.
    key.modifiers = modifiers & (vim_modifier::ctrl | vim_modifier::shift | vim_modifier::alt
                                 | vim_modifier::super);
    if (kind == VimKeyKind::Named) {
        key.named = named;
        if (named == VimNamedKey::FunctionKey)
            key.function_number = static_cast<std::uint8_t>(
                std::clamp(function_number, 1, vim_function_key_max));
        return key;
    }
    char32_t c = character;
    // Flipping bit 64 turns a control code into the character it is typed with: 1 becomes "A", 27
    // becomes "[" and 127 becomes "?".
    if (c < 32 || c == 127) {
        c ^= 64;
        key.modifiers |= vim_modifier::ctrl;
    }
    // Ctrl ignores the case of its letter, so <C-W> and <C-w> are one key; shift, if given, stays
    // as a modifier. Ctrl with [, i or m becomes Esc, Tab or Enter, while <C-h> and <C-j> stay
    // apart from Backspace and Enter, and the key table has rows for both.
    if (key.modifiers & vim_modifier::ctrl) {
        c = ascii_lower_char(c);
        const std::uint8_t rest = key.modifiers & ~vim_modifier::ctrl;
        if (c == U'[')
            return vim_named_key(VimNamedKey::EscKey, rest);
        if (c == U'i')
            return vim_named_key(VimNamedKey::TabKey, rest);
        if (c == U'm')
            return vim_named_key(VimNamedKey::EnterKey, rest);
    } else if ((key.modifiers & vim_modifier::shift) && is_ascii_letter(c)) {
        // Shift on a letter is folded into the capital: shift with a is the same key as A. On
        // other characters the shift bit stays.
        c = ascii_upper_char(c);
        key.modifiers &= ~vim_modifier::shift;
    }
    key.character = c;
    return key;
}

VimKey vim_char_key(char32_t character, std::uint8_t modifiers)
{
    return vim_key_normalize(VimKeyKind::Character, VimNamedKey::EscKey, 0, character,
                             modifiers);
}

VimKey vim_named_key(VimNamedKey named, std::uint8_t modifiers)
{
    return vim_key_normalize(VimKeyKind::Named, named, named == VimNamedKey::FunctionKey ? 1 : 0,
                             0, modifiers);
}

VimKey vim_function_key(int number, std::uint8_t modifiers)
{
    return vim_key_normalize(VimKeyKind::Named, VimNamedKey::FunctionKey, number, 0, modifiers);
}

std::vector<VimKey> vim_key_notation_parse(std::string_view text)
{
    std::u32string chars;
    chars.reserve(text.size());
    // The loop has no step of its own: utf8_decode moves pos forward.
    for (std::size_t pos = 0; pos < text.size();)
        chars.push_back(utf8_decode(text, pos));
    std::vector<VimKey> keys;
    for (std::size_t i = 0; i < chars.size();) {
        if (chars[i] == U'<') {
            // When no notation can be read, the "<" becomes a key by itself and reading goes on
            // with the next character.
            if (const std::optional<NotationRead> read = read_notation(chars, i)) {
                keys.push_back(read->key);
                i += read->chars;
                continue;
            }
        }
        keys.push_back(typed_char_key(chars[i]));
        ++i;
    }
    return keys;
}

std::string vim_key_notation_format(const std::vector<VimKey>& keys)
{
    std::string out;
    for (const VimKey& key : keys)
        append_notation(key, out);
    return out;
}

std::string vim_key_notation_format(const VimKey& key)
{
    std::string out;
    append_notation(key, out);
    return out;
}

void vim_key_to_register_text(const VimKey& key, std::string& out)
{
    if (key.kind == VimKeyKind::Named && key.modifiers == 0) {
        switch (key.named) {
        case VimNamedKey::EnterKey:
            out += '\r';
            return;
        case VimNamedKey::TabKey:
            out += '\t';
            return;
        case VimNamedKey::EscKey:
            out += '\x1b';
            return;
        default:
            break;
        }
    }
    if (key.kind == VimKeyKind::Character) {
        // Shift alone is not recorded for a character key.
        if ((key.modifiers & ~vim_modifier::shift) == 0) {
            utf8_push(out, key.character);
            return;
        }
        if (key.modifiers == vim_modifier::ctrl) {
            const char32_t c = key.character;
            // The low five bits are the control code: "w" is 119, and 119 & 31 = 23. Ctrl with i
            // or m does not get here, having been normalised to Tab or Enter.
            if (c >= U'a' && c <= U'z') {
                out += static_cast<char>(c & 31);
                return;
            }
            if (c == U'\\' || c == U']' || c == U'^' || c == U'_') {
                out += static_cast<char>(c & 31);
                return;
            }
        }
    }
    append_notation(key, out);
}

std::optional<VimKeyRead> vim_key_from_register_text(std::string_view text)
{
    if (text.empty() || text[0] != '<')
        return std::nullopt;
    std::size_t pos = 0;
    // Looks for the first ">" within 32 characters, so a lone "<" in long text does not cause a
    // search to its end.
    for (int chars = 0; chars < 32 && pos < text.size(); ++chars) {
        const std::size_t at = pos;
        const char32_t c = utf8_decode(text, pos);
        if (c != U'>')
            continue;
        const std::string_view candidate = text.substr(0, at + 1);
        const std::vector<VimKey> keys = vim_key_notation_parse(candidate);
        // More than one key means that the text between the brackets was no notation.
        if (keys.size() != 1)
            return std::nullopt;
        std::string own;
        // A key that a register would hold as a raw character is not read from its notation: the
        // text "<Esc>" stays five characters, as Esc itself is kept as one control code. "<BS>"
        // has no such code and is read as a key.
        vim_key_to_register_text(keys[0], own);
        const bool notation = own.size() > 1 && own[0] == '<';
        if (!notation && !keys[0].is_char(U'<'))
            return std::nullopt;
        return VimKeyRead{keys[0], candidate.size()};
    }
    return std::nullopt;
}

std::vector<VimKey> vim_keys_from_register_text(std::string_view text)
{
    std::vector<VimKey> keys;
    for (std::size_t pos = 0; pos < text.size();) {
        if (const std::optional<VimKeyRead> read = vim_key_from_register_text(text.substr(pos))) {
            keys.push_back(read->key);
            pos += read->bytes;
            continue;
        }
        const char32_t c = utf8_decode(text, pos);
        // A line break is replayed as Enter; left to normalising, character 10 would become <C-j>.
        keys.push_back(c == U'\n' ? vim_named_key(VimNamedKey::EnterKey) : typed_char_key(c));
    }
    return keys;
}

void vim_append_typed_keys(std::string_view text, std::vector<VimKey>& out)
{
    for (std::size_t pos = 0; pos < text.size();)
        out.push_back(typed_char_key(utf8_decode(text, pos)));
}

} // namespace quorv::vim
