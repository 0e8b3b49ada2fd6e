#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorv::app {

/// What a chord presses. The numbers are part of the key text grammar's contract: named keys
/// run from Enter to Insert in this order.
enum class KeyKind : std::uint8_t {
    Char = 0,
    Numpad = 1,
    F = 2,
    Enter = 3,
    Backspace = 4,
    Delete = 5,
    Tab = 6,
    Space = 7,
    Escape = 8,
    Up = 9,
    Down = 10,
    Left = 11,
    Right = 12,
    PageUp = 13,
    PageDown = 14,
    Home = 15,
    End = 16,
    Insert = 17,
    /// A modifier pressed and released alone; the modifier bits say which.
    Tap = 18,
    MouseMiddle = 19,
    MouseBack = 20,
    MouseForward = 21,
    None = 255,
};

/// Modifier bits of a chord.
inline constexpr std::uint8_t key_mod_ctrl = 1;
inline constexpr std::uint8_t key_mod_shift = 2;
inline constexpr std::uint8_t key_mod_alt = 4;
inline constexpr std::uint8_t key_mod_super = 8;

/// One key press with its modifiers. `character` is used by Char (printable ASCII, letters in
/// lower case) and Numpad (a digit or one of + - * / .); `function_key` (1 to 12) by F. The
/// input layer builds chords from the character a key gives without modifiers, so Ctrl+Shift+1
/// is "ctrl+shift+1", never "!".
struct KeyChord {
    KeyKind kind = KeyKind::None;
    std::uint8_t function_key = 0;
    char32_t character = 0;
    std::uint8_t modifiers = 0;

    /// Compares kind, modifiers and, only where the kind uses it, character or function key.
    friend bool operator==(const KeyChord& a, const KeyChord& b);
};

/// One chord, or two pressed one after the other ("ctrl+k ctrl+s"); `second` has kind None
/// for a single chord.
struct KeySequence {
    KeyChord first;
    KeyChord second;

    bool has_second() const { return second.kind != KeyKind::None; }
    friend bool operator==(const KeySequence& a, const KeySequence& b);
};

/// A single-chord sequence.
KeySequence key_sequence_of(KeyChord chord);

/// Key text such as "ctrl+shift+p", "shift shift" or "ctrl+k r": one or two chords separated
/// by white space; none when the text is not valid.
std::optional<KeySequence> key_sequence_parse(std::string_view text);

/// One chord's text ("ctrl++", "numpad_add", "f5", "shift"); none when not valid.
std::optional<KeyChord> key_chord_parse(std::string_view text);

/// The bit of a modifier name in lower case ("control", "opt", "meta", ...); none otherwise.
std::optional<std::uint8_t> modifier_name_bit(std::string_view word);

/// The canonical key text of a chord; parsing it gives the chord back (except the bare '+'
/// key, whose text "+" does not parse).
std::string chord_key_text(const KeyChord& chord);

/// The key text of a sequence: the chords' texts joined by a blank.
std::string key_sequence_text(const KeySequence& sequence);

/// The text users see ("Ctrl+Shift+P", "Shift Shift", "Ctrl+K Ctrl+S"); mouse buttons are
/// localised.
std::string format_key_chord(const KeyChord& chord);
std::string format_key_sequence(const KeySequence& sequence);

/// True when pressing one would run or start the other: equal first chords, and either one
/// has no second chord or the second chords are equal too.
bool key_sequences_overlap(const KeySequence& a, const KeySequence& b);

bool key_sequence_list_contains(std::span<const KeySequence> list, const KeySequence& sequence);

} // namespace quorv::app
