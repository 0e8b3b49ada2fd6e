#pragma once

#include "quorv-app/view/text_wrap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The rules for text from outside (language-server messages, commit messages) shown in
// floating cards: it is cut to a byte cap before anything measures it, its control and bidi
// characters are shown visibly, and wrapping stops at the card's line limit, so a hostile or
// runaway text costs no more than what the card can show.
namespace quorv::app {

/// The most bytes of an outside text a card lays out.
inline constexpr std::size_t card_text_cap = 4096;

/// A card text broken into lines.
struct CardTextLines {
    std::vector<std::string> lines;
    /// Text was left out (past the byte cap or the line limit); the last line ends in "…".
    bool cut = false;
};

/// Splits `text` at "\n" (each paragraph losing one trailing "\r"), makes every paragraph
/// display-safe and wraps it to `width` with `wrap_lines`, stopping once `max_lines` lines
/// exist. A blank paragraph gives one empty line; at least one line results when `max_lines`
/// is above 0.
CardTextLines wrap_card_text(std::string_view text, float width, std::size_t max_lines,
                             const MeasureText& measure);

/// The bytes of `text` up to `cap`, cut back to the start of a UTF-8 sequence.
std::string_view card_text_prefix(std::string_view text, std::size_t cap = card_text_cap);

/// Feeds bytes and a 0xFF separator into a 64-bit content key (FNV-1a), so that laid-out
/// cards, their scroll offsets and selections can be told apart by content.
std::uint64_t card_key_add(std::uint64_t key, std::string_view bytes);
std::uint64_t card_key_add_number(std::uint64_t key, std::uint64_t value);
inline constexpr std::uint64_t card_key_start = 0xcbf29ce484222325ULL;

} // namespace quorv::app
