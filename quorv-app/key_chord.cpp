/*
 * Turns key text such as "ctrl+k r" into chords and back, and makes the labels that users see.
 * Parsing lowers the case, splits a sequence into words and each word at '+', reads all parts but
 * the last as modifiers and the last as a key name. chord_key_text writes text meant for parsing,
 * while format_key_chord writes display text; both start with modifier_prefix and add the key by
 * its kind. The tables near the top tie names to kinds and bits, so a new key needs its entry
 * there and, for display, a label or a case of its own.
 */
#include "quorv-app/key_chord.h"

#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/utf8.h"
#include "quorv-i18n/localization.h"

#include <algorithm>
#include <array>
#include <vector>

namespace quorv::app {
namespace {

struct NamedKey {
    std::string_view name;
    KeyKind kind;
};

// Names accepted in key text; the first name of each kind is the one written back.
constexpr NamedKey named_keys[] = {
    {"enter", KeyKind::Enter},
    {"return", KeyKind::Enter},
    {"backspace", KeyKind::Backspace},
    {"delete", KeyKind::Delete},
    {"del", KeyKind::Delete},
    {"tab", KeyKind::Tab},
    {"space", KeyKind::Space},
    {"escape", KeyKind::Escape},
    {"esc", KeyKind::Escape},
    {"up", KeyKind::Up},
    {"down", KeyKind::Down},
    {"left", KeyKind::Left},
    {"right", KeyKind::Right},
    {"pageup", KeyKind::PageUp},
    {"pagedown", KeyKind::PageDown},
    {"home", KeyKind::Home},
    {"end", KeyKind::End},
    {"insert", KeyKind::Insert},
    {"ins", KeyKind::Insert},
    {"mouse_middle", KeyKind::MouseMiddle},
    {"mouse_back", KeyKind::MouseBack},
    {"mouse_forward", KeyKind::MouseForward},
};

// The names follow "numpad" in key text, with or without underscores between.
struct NumpadOperator {
    std::string_view name;
    char32_t character;
};

constexpr NumpadOperator numpad_operators[] = {
    {"add", '+'}, {"subtract", '-'}, {"multiply", '*'}, {"divide", '/'}, {"decimal", '.'},
};

// Several names may share one bit. This table is used for reading only; the names written back are
// passed to modifier_prefix.
struct ModifierName {
    std::string_view name;
    std::uint8_t bit;
};

constexpr ModifierName modifier_names[] = {
    {"ctrl", key_mod_ctrl},   {"control", key_mod_ctrl},  {"shift", key_mod_shift},
    {"alt", key_mod_alt},     {"opt", key_mod_alt},       {"option", key_mod_alt},
    {"cmd", key_mod_super},   {"command", key_mod_super}, {"win", key_mod_super},
    {"super", key_mod_super}, {"meta", key_mod_super},
};

// Display names of the named keys, indexed by kind - Enter.
constexpr std::array<std::string_view, 15> named_key_labels = {
    "Enter",  "Backspace", "Delete", "Tab",      "Space", "Esc", "\u2191", "\u2193",
    "\u2190", "\u2192",    "PageUp", "PageDown", "Home",  "End", "Insert",
};

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Has three outcomes: a chord for 1 to 12, a chord of kind None for another number up to 255, and
// nothing when the text is no number or is larger. The caller rejects None at once and goes on to
// the other names after nothing.
std::optional<KeyChord> function_key(std::string_view digits)
{
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit))
        return std::nullopt;
    unsigned value = 0;
    for (char c : digits) {
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Stopping here keeps a long row of digits from overflowing value.
        if (value > 255)
            return std::nullopt;
    }
    if (value < 1 || value > 12)
        return KeyChord{}; // a number, but no function key: invalid without trying further
    return KeyChord{KeyKind::F, static_cast<std::uint8_t>(value), 0, 0};
}

std::optional<KeyChord> numpad_key(std::string_view rest)
{
    // "numpad5", "numpad_5" and "numpad__5" all give the same key. When nothing is left after the
    // underscores, no name matches and the result is none.
    while (!rest.empty() && rest.front() == '_')
        rest.remove_prefix(1);
    if (rest.size() == 1 && is_digit(rest[0]))
        return KeyChord{KeyKind::Numpad, 0, static_cast<char32_t>(rest[0]), 0};
    for (const NumpadOperator& op : numpad_operators) {
        if (rest == op.name)
            return KeyChord{KeyKind::Numpad, 0, op.character, 0};
    }
    return std::nullopt;
}

/// A key name in lower case; none when invalid.
std::optional<KeyChord> key_name_parse(std::string_view name)
{
    std::size_t at = 0;
    if (!name.empty()) {
        const char32_t c = core::utf8_decode(name, at);
        // The decoder moved past the whole name, so it is a single character. This comes before
        // the function keys, which makes "f" the letter. Only 33 to 126 pass: a blank has to be
        // written "space", and "é" is refused although it is one character.
        if (at == name.size()) {
            if (c < 33 || c > 126)
                return std::nullopt;
            return KeyChord{KeyKind::Char, 0, c, 0};
        }
    }
    if (name.size() > 1 && name[0] == 'f') {
        std::optional<KeyChord> chord = function_key(name.substr(1));
        if (chord)
            return chord->kind == KeyKind::None ? std::nullopt : chord;
    }
    if (name.starts_with("numpad"))
        return numpad_key(name.substr(6));
    for (const NamedKey& key : named_keys) {
        if (name == key.name)
            return KeyChord{key.kind, 0, 0, 0};
    }
    return std::nullopt;
}

// Keeps empty parts, so "ctrl+" gives "ctrl" and "", and even an empty text gives one part.
// Callers can therefore use back() without a check. The parts point into text, which must outlive
// them.
std::vector<std::string_view> split_at(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

/// Words separated by runs of Unicode white space.
std::vector<std::string_view> split_words(std::string_view text)
{
    std::vector<std::string_view> words;
    // npos means that the scan is between words, so runs of white space add no empty words.
    std::size_t word_start = std::string_view::npos;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t char_start = at;
        const char32_t c = core::utf8_decode(text, at);
        if (core::unicode_is_white_space(c)) {
            if (word_start != std::string_view::npos)
                words.push_back(text.substr(word_start, char_start - word_start));
            word_start = std::string_view::npos;
        } else if (word_start == std::string_view::npos) {
            word_start = char_start;
        }
    }
    // A word that reaches the end of the text has no white space after it to close it.
    if (word_start != std::string_view::npos)
        words.push_back(text.substr(word_start));
    return words;
}

bool uses_character(KeyKind kind)
{
    return kind == KeyKind::Char || kind == KeyKind::Numpad;
}

// Expects one of the three mouse kinds; anything but middle and back gets the forward label. Each
// message id has its own static cache, which is kept between calls.
std::string_view mouse_label(KeyKind kind)
{
    static i18n::MessageCache middle;
    static i18n::MessageCache back;
    static i18n::MessageCache forward;
    switch (kind) {
    case KeyKind::MouseMiddle:
        return i18n::get_localized_message(middle, "keymap-mouse-middle");
    case KeyKind::MouseBack:
        return i18n::get_localized_message(back, "keymap-mouse-back");
    default:
        return i18n::get_localized_message(forward, "keymap-mouse-forward");
    }
}

// The '+' goes only between parts, so a lone modifier comes out as "shift" with no '+' after it.
void append_part(std::string& text, std::string_view part)
{
    if (!text.empty())
        text += '+';
    text += part;
}

/// The names of the modifiers present, joined with '+', in the order Ctrl, Shift, Alt, Super.
std::string modifier_prefix(std::uint8_t modifiers, const std::array<std::string_view, 4>& names)
{
    constexpr std::array<std::uint8_t, 4> bits = {key_mod_ctrl, key_mod_shift, key_mod_alt,
                                                  key_mod_super};
    std::string text;
    // Bits and names are paired by position. Modifiers of 5 hold the bits 1 and 4 and give
    // "ctrl+alt" with the lower-case names.
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (modifiers & bits[i])
            append_part(text, names[i]);
    }
    return text;
}

} // namespace

// Values left in fields that the kind does not use cannot make two chords differ. For Tap the
// modifiers alone decide, as they say which key was tapped.
bool operator==(const KeyChord& a, const KeyChord& b)
{
    if (a.kind != b.kind || a.modifiers != b.modifiers)
        return false;
    if (uses_character(a.kind))
        return a.character == b.character;
    if (a.kind == KeyKind::F)
        return a.function_key == b.function_key;
    return true;
}

bool operator==(const KeySequence& a, const KeySequence& b)
{
    if (!(a.first == b.first) || a.has_second() != b.has_second())
        return false;
    // Without a second chord in either, equal first chords are enough.
    return !a.has_second() || a.second == b.second;
}

KeySequence key_sequence_of(KeyChord chord)
{
    return KeySequence{chord, KeyChord{}};
}

// The match is exact, so the word has to be in lower case already, as key_chord_parse makes it.
std::optional<std::uint8_t> modifier_name_bit(std::string_view word)
{
    for (const ModifierName& modifier : modifier_names) {
        if (word == modifier.name)
            return modifier.bit;
    }
    return std::nullopt;
}

std::optional<KeyChord> key_chord_parse(std::string_view text)
{
    // The parts below are views into this string, so it has to live until the function returns.
    const std::string word = core::ascii_lower(text);
    std::vector<std::string_view> parts;
    const std::string_view view = word;
    // A '+' at the end is the key itself after a separator. Split plainly, "ctrl++" would give
    // "ctrl" and two empty parts; cutting off both signs and adding "+" gives "ctrl" and "+". For
    // "++" alone the part before is empty, and the check below refuses it.
    if (view.size() >= 2 && view.ends_with("++")) {
        parts = split_at(view.substr(0, view.size() - 2), '+');
        parts.push_back("+");
    } else {
        parts = split_at(view, '+');
    }
    // Refuses a missing part at the start, middle or end, as in "+a", "a++b" and "ctrl+".
    if (std::any_of(parts.begin(), parts.end(), [](std::string_view p) { return p.empty(); }))
        return std::nullopt;
    std::uint8_t modifiers = 0;
    // Everything before the last part has to be a modifier, so "a+b" fails. Naming one twice
    // changes nothing, since the bits are merged with OR.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        std::optional<std::uint8_t> bit = modifier_name_bit(parts[i]);
        if (!bit)
            return std::nullopt;
        modifiers |= *bit;
    }
    // A modifier in last place is valid only on its own: "shift" becomes a Tap with the shift bit,
    // while "ctrl+shift" names no key and is refused.
    std::optional<std::uint8_t> last_modifier = modifier_name_bit(parts.back());
    if (last_modifier) {
        if (parts.size() > 1)
            return std::nullopt;
        return KeyChord{KeyKind::Tap, 0, 0, *last_modifier};
    }
    std::optional<KeyChord> chord = key_name_parse(parts.back());
    if (chord)
        chord->modifiers = modifiers;
    return chord;
}

// "shift shift" gives two Tap chords. With one word, second keeps its default kind None, which is
// what has_second tests. One bad word makes the whole text invalid.
std::optional<KeySequence> key_sequence_parse(std::string_view text)
{
    const std::vector<std::string_view> words = split_words(text);
    if (words.empty() || words.size() > 2)
        return std::nullopt;
    KeySequence sequence;
    std::optional<KeyChord> first = key_chord_parse(words[0]);
    if (!first)
        return std::nullopt;
    sequence.first = *first;
    if (words.size() == 2) {
        std::optional<KeyChord> second = key_chord_parse(words[1]);
        if (!second)
            return std::nullopt;
        sequence.second = *second;
    }
    return sequence;
}

std::string chord_key_text(const KeyChord& chord)
{
    // Super is written as "meta", which modifier_name_bit maps back to the same bit.
    std::string text = modifier_prefix(chord.modifiers, {"ctrl", "shift", "alt", "meta"});
    const auto add = [&](std::string_view part) {
        append_part(text, part);
    };
    switch (chord.kind) {
    case KeyKind::Char: {
        std::string character;
        core::utf8_push(character, chord.character);
        add(character);
        break;
    }
    case KeyKind::Numpad: {
        auto op =
            std::find_if(std::begin(numpad_operators), std::end(numpad_operators),
                         [&](const NumpadOperator& o) { return o.character == chord.character; });
        // An operator gets its name, as in "numpad_add", because a '+' inside the text would be
        // taken for a separator. Digits are written directly, as in "numpad5".
        if (op != std::end(numpad_operators))
            add("numpad_" + std::string(op->name));
        else
            add("numpad" + std::string(1, static_cast<char>(chord.character)));
        break;
    }
    case KeyKind::F:
        add("f" + std::to_string(chord.function_key));
        break;
    // The modifiers already in text are all there is to write for a Tap.
    case KeyKind::Tap:
    case KeyKind::None:
        break;
    default: {
        // Takes the first entry of the kind, so Enter is written "enter" and not "return". The
        // mouse kinds are in the table too and need no case here.
        auto key = std::find_if(std::begin(named_keys), std::end(named_keys),
                                [&](const NamedKey& k) { return k.kind == chord.kind; });
        if (key != std::end(named_keys))
            add(key->name);
        break;
    }
    }
    return text;
}

std::string key_sequence_text(const KeySequence& sequence)
{
    std::string text = chord_key_text(sequence.first);
    if (sequence.has_second())
        text += ' ' + chord_key_text(sequence.second);
    return text;
}

// Differs from chord_key_text in more than case: Super is called "Super", an operator on the
// number pad shows its sign, as in "NumPad+", and mouse buttons have translated labels. The result
// is for display and is not meant to be parsed.
std::string format_key_chord(const KeyChord& chord)
{
    std::string text = modifier_prefix(chord.modifiers, {"Ctrl", "Shift", "Alt", "Super"});
    const auto add = [&](std::string_view part) {
        append_part(text, part);
    };
    switch (chord.kind) {
    case KeyKind::Char: {
        char32_t c = chord.character;
        // Letters are stored in lower case; 32 less is the capital, so 'p' (112) becomes 'P' (80).
        if (c >= 'a' && c <= 'z')
            c -= 32;
        std::string character;
        core::utf8_push(character, c);
        add(character);
        break;
    }
    case KeyKind::Numpad: {
        std::string label = "NumPad";
        core::utf8_push(label, chord.character);
        add(label);
        break;
    }
    case KeyKind::F:
        add("F" + std::to_string(chord.function_key));
        break;
    case KeyKind::MouseMiddle:
    case KeyKind::MouseBack:
    case KeyKind::MouseForward:
        add(mouse_label(chord.kind));
        break;
    case KeyKind::Tap:
    case KeyKind::None:
        break;
    default: {
        // The labels follow the order of KeyKind from Enter (3) to Insert (17), giving 0 to 14.
        // Up, 9, gives 6, the upward arrow. Kinds below Enter have their own cases above, so the
        // subtraction does not wrap for them; changing the enum's order means changing the labels
        // with it.
        const auto index =
            static_cast<std::size_t>(chord.kind) - static_cast<std::size_t>(KeyKind::Enter);
        if (index < named_key_labels.size())
            add(named_key_labels[index]);
        break;
    }
    }
    return text;
}

std::string format_key_sequence(const KeySequence& sequence)
{
    std::string text = format_key_chord(sequence.first);
    if (sequence.has_second())
        text += ' ' + format_key_chord(sequence.second);
    return text;
}

// "ctrl+k" overlaps "ctrl+k ctrl+s", since the first press of the longer one already is the
// shorter one. "ctrl+k ctrl+s" and "ctrl+k r" do not overlap, because the second press tells them
// apart.
bool key_sequences_overlap(const KeySequence& a, const KeySequence& b)
{
    if (!(a.first == b.first))
        return false;
    return !a.has_second() || !b.has_second() || a.second == b.second;
}

// Looks for an equal sequence, not an overlapping one: a list with only "ctrl+k ctrl+s" does not
// contain "ctrl+k".
bool key_sequence_list_contains(std::span<const KeySequence> list, const KeySequence& sequence)
{
    return std::find(list.begin(), list.end(), sequence) != list.end();
}

} // namespace quorv::app
