#pragma once

// Keys as the Vim emulation sees them: a small normalised record, Vim's key notation ("<C-w>h",
// "<S-Tab>", "<lt>") read and written, and the text form keys take inside registers.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::vim {

enum class VimKeyKind : std::uint8_t {
    Character = 0,
    Named = 1,
};

enum class VimNamedKey : std::uint8_t {
    EscKey = 0,
    EnterKey,
    TabKey,
    BackspaceKey,
    DeleteKey,
    InsertKey,
    UpKey,
    DownKey,
    LeftKey,
    RightKey,
    HomeKey,
    EndKey,
    PageUpKey,
    PageDownKey,
    FunctionKey,
};

// The same bits as the window's key chords.
namespace vim_modifier {
inline constexpr std::uint8_t ctrl = 1;
inline constexpr std::uint8_t shift = 2;
inline constexpr std::uint8_t alt = 4;
inline constexpr std::uint8_t super = 8;
} // namespace vim_modifier

inline constexpr int vim_function_key_max = 35;

/// One key. Always kept in normal form (see vim_key_normalize); the fields that do not apply to
/// the kind stay zero, so that equality and order compare what matters.
struct VimKey {
    VimKeyKind kind = VimKeyKind::Character;
    VimNamedKey named = VimNamedKey::EscKey;
    std::uint8_t function_number = 0;
    char32_t character = 0;
    std::uint8_t modifiers = 0;

    // Character keys sort before named keys; then the named key, its number, the character and
    // the modifiers, in that order.
    friend auto operator<=>(const VimKey&, const VimKey&) = default;
    friend bool operator==(const VimKey&, const VimKey&) = default;

    bool is_char(char32_t c) const
    {
        return kind == VimKeyKind::Character && modifiers == 0 && character == c;
    }
    bool is_named(VimNamedKey key) const
    {
        return kind == VimKeyKind::Named && named == key && modifiers == 0;
    }
};

VimKey vim_key_normalize(VimKeyKind kind, VimNamedKey named, int function_number,
                         char32_t character, std::uint8_t modifiers);

/// Shorthands for keys written in code; the results are normalised.
VimKey vim_char_key(char32_t character, std::uint8_t modifiers = 0);
VimKey vim_named_key(VimNamedKey named, std::uint8_t modifiers = 0);
VimKey vim_function_key(int number, std::uint8_t modifiers = 0);

/// Reads key notation. Never fails: what is not notation is read as plain characters.
std::vector<VimKey> vim_key_notation_parse(std::string_view text);
std::string vim_key_notation_format(const std::vector<VimKey>& keys);
std::string vim_key_notation_format(const VimKey& key);

/// Appends the key's text as a register keeps it: plain characters and a few control codes as
/// themselves, anything else in notation.
void vim_key_to_register_text(const VimKey& key, std::string& out);

struct VimKeyRead {
    VimKey key;
    std::size_t bytes = 0;
};
/// A notation at the start of register text, when it reads as one key whose own register text is
/// a notation (or the "<lt>" key).
std::optional<VimKeyRead> vim_key_from_register_text(std::string_view text);
/// How a register's content is replayed as keys.
std::vector<VimKey> vim_keys_from_register_text(std::string_view text);

/// The keys of command-line text as typed, with no notation read (what a macro records when the
/// command line closes): each character as a key, control characters normalised.
void vim_append_typed_keys(std::string_view text, std::vector<VimKey>& out);

} // namespace quorv::vim
