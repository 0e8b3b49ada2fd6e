#pragma once

#include <cstdint>
#include <string>

namespace quorv::app {

/// The modifier bits of `KeyInput::modifiers`: the four of a key chord, then which Alt is held.
namespace modifier {
inline constexpr std::uint16_t control = 1;
inline constexpr std::uint16_t shift = 2;
inline constexpr std::uint16_t alt = 4;
inline constexpr std::uint16_t super = 8;
inline constexpr std::uint16_t alt_left = 16;
inline constexpr std::uint16_t alt_right = 32;
/// The four chord bits.
inline constexpr std::uint16_t chord_mask = 15;
} // namespace modifier

/// Key symbols of `KeyInput::key` that the shell names: printable keys are their unshifted
/// character, the others the window system's numbers (checked against it where it is used).
namespace key {
inline constexpr std::int32_t backspace = 8;
inline constexpr std::int32_t tab = 9;
inline constexpr std::int32_t enter = 13;
inline constexpr std::int32_t escape = 27;
inline constexpr std::int32_t space = 32;
inline constexpr std::int32_t delete_key = 127;
inline constexpr std::int32_t named = 1 << 30;
inline constexpr std::int32_t home = named | 74;
inline constexpr std::int32_t page_up = named | 75;
inline constexpr std::int32_t end = named | 77;
inline constexpr std::int32_t page_down = named | 78;
inline constexpr std::int32_t right = named | 79;
inline constexpr std::int32_t left = named | 80;
inline constexpr std::int32_t down = named | 81;
inline constexpr std::int32_t up = named | 82;
inline constexpr std::int32_t keypad_enter = named | 88;
inline constexpr std::int32_t control_left = named | 224;
inline constexpr std::int32_t shift_left = named | 225;
inline constexpr std::int32_t alt_left = named | 226;
inline constexpr std::int32_t super_left = named | 227;
inline constexpr std::int32_t control_right = named | 228;
inline constexpr std::int32_t shift_right = named | 229;
inline constexpr std::int32_t alt_right = named | 230;
inline constexpr std::int32_t super_right = named | 231;
} // namespace key

/// Where a key sits on the keyboard, for keys that exist twice.
enum class KeyLocation : std::uint8_t {
    Standard = 0,
    Left = 1,
    Right = 2,
    Numpad = 3,
};

/// A key press or release, with the text the press typed (the shifted or composed
/// characters), which the window system reports separately.
struct KeyInput {
    /// The layout's key symbol, unshifted.
    std::int32_t key = 0;
    /// The physical key.
    std::int32_t scancode = 0;
    /// `modifier` bits held with the key (for a focus gain: held at that moment).
    std::uint16_t modifiers = 0;
    KeyLocation location = KeyLocation::Standard;
    bool pressed = false;
    bool repeat = false;
    /// Made up by the window system rather than typed: the releases of the keys still held
    /// when the focus leaves, and the held modifiers it replays when the focus comes back.
    bool synthetic = false;
    std::string text;
};

} // namespace quorv::app
