#pragma once

#include <cstdint>
#include <string_view>

// The terminal's cell-width rule, shared by the helper's emulator and the editor's terminal
// view so that both agree on where every character sits. It differs on purpose from the text
// core's width rule: a terminal has cells, and a joined emoji sequence occupies exactly one.
namespace quorv::pty {

/// Width in cells of one character on its own (0, 1 or 2), for code points from U+00A0.
int char_base_width(char32_t c);
/// True when `c` followed by U+FE0F is a standardized emoji presentation sequence.
bool emoji_vs16_widens(char32_t c);

/// The joining state of `char_width_step`: what the last new cell holds.
struct WidthState {
    enum class Kind : std::uint8_t {
        None,
        Narrow,
        Emoji,
        EmojiJoiner,
    };
    Kind kind = Kind::None;
    char32_t narrow = 0;
};

/// What one character does to the cells.
enum class WidthStep : std::uint8_t {
    NewNarrow,
    NewWide,
    Join,
    Widen,
};

/// Decides the next character's cell and updates the state.
WidthStep char_width_step(WidthState& state, char32_t c);

/// One character of a text with its width: 0 (joins or widens the cell before), 1 or 2.
struct CharWidth {
    char32_t c;
    int width;
};

/// Walks UTF-8 text with the cell rule; invalid bytes read as U+FFFD.
class CharsWithWidths {
public:
    explicit CharsWithWidths(std::string_view text)
        : m_text(text)
    {
    }
    /// The next character, or false at the end.
    bool next(CharWidth& out);
    /// Byte offset just after the character `next` returned last.
    std::size_t position() const { return m_pos; }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    WidthState m_state;
};

inline CharsWithWidths chars_with_widths(std::string_view text)
{
    return CharsWithWidths(text);
}

/// Sum of the widths of the text's characters.
std::uint64_t text_cell_width(std::string_view text);

/// Decodes one character at `pos` and advances past it; a malformed sequence reads as one
/// U+FFFD (the lead byte and the continuation bytes that fit it).
char32_t utf8_next_lenient(std::string_view text, std::size_t& pos);

} // namespace quorv::pty
