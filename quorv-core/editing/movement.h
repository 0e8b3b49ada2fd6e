#pragma once

#include "quorv-core/text/doc_text.h"

#include <cstdint>
#include <optional>

// Caret motion by grapheme cluster and by word. Grapheme steps look at no more than 64 chars
// of a line, so they cost the same on lines of any length.
namespace quorv::core {

struct Document;

inline constexpr std::uint64_t grapheme_look_window = 64;

CharIndex move_prev_grapheme(const DocText& text, CharIndex pos);
CharIndex move_next_grapheme(const DocText& text, CharIndex pos);
/// The previous boundary, not before the line start; none at or before the line start.
std::optional<CharIndex> grapheme_prev_in_line(const DocText& text, CharIndex pos);
/// Where the line text's last grapheme cluster starts; the line start for an empty line.
CharIndex line_last_grapheme_start(const DocText& text, LineIndex line);

/// Word classes of chars.
enum class CharClass : std::uint8_t {
    Space,
    Punctuation,
    Word,
    Han,
    Hiragana,
    Katakana,
    Hangul,
};
CharClass char_word_class(char32_t c);

CharIndex move_word_left(const DocText& text, CharIndex pos);
CharIndex move_word_right(const DocText& text, CharIndex pos);

/// The char at the index; none at or past the end. A large text answers "\n" for any line
/// ending.
std::optional<char32_t> text_char_at(const DocText& text, CharIndex at);

/// The position as (line, column), clamped to the text and the line's text.
inline LineCol doc_offset_to_line_col(const DocText& text, CharIndex at)
{
    return text_char_to_line_col(text, at);
}

/// Sets the primary range (through the cursor set when extra cursors are present) and
/// forgets the goal column.
void doc_set_primary_selection(Document& doc, CharIndex anchor, CharIndex head);

} // namespace quorv::core
