/*
 * Finds where a caret lands when it steps by grapheme or by word, and reads single chars, in a
 * text that may be a rope or a large text. Grapheme steps on a rope run through one rope cursor;
 * on other texts the position is first turned into line and column and read through a view of that
 * line. Both ways copy at most grapheme_look_window chars into a Window, let the boundary
 * functions pick an offset in it and add that to the window's place in the text. Word steps scan
 * char classes within one line and hand over to the grapheme steps at its edges.
 */
#include "quorv-core/editing/movement.h"

#include "quorv-core/editing/cursors.h"
#include "quorv-core/editing/document.h"
#include "quorv-core/text/grapheme.h"
#include "quorv-core/text/grapheme_props.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

namespace quorv::core {

namespace {

RopeSlice line_view(const TextLine& line)
{
    return text_line_as_rope_slice(line);
}

// A look window of chars in text order, held on the stack.
struct Window {
    std::array<char32_t, grapheme_look_window> chars{};
    std::size_t size = 0;

    // The span points into this window's own array, so it must not outlive the window.
    std::span<const char32_t> view() const { return {chars.data(), size}; }
};

bool is_break(char32_t c)
{
    return c == '\n' || c == '\r';
}

// Up to `count` chars of the view starting at `from`.
Window chars_forward(const RopeSlice& view, std::uint64_t from, std::uint64_t count)
{
    Window window;
    RopeChars chars = view.chars_at(CharIndex(from));
    // The array is written without a bounds check, so count must not exceed grapheme_look_window;
    // both callers cap it. A view that ends sooner gives a shorter window.
    while (window.size < count) {
        const std::optional<char32_t> c = chars.next();
        if (!c)
            break;
        window.chars[window.size++] = *c;
    }
    return window;
}

// A rope cursor at the position, clamped to the text, moved before the CR when it stands
// between CR and LF (such a position counts as the end of its line's text). Returns the
// clamped position with the cursor.
std::pair<CharIndex, RopeChars> rope_cursor(const Rope& rope, CharIndex pos)
{
    pos = std::min(pos, rope.len_chars());
    RopeChars cursor = rope.chars_at(pos);
    const std::optional<char32_t> after = cursor.next();
    // next() moved the cursor, so prev() puts it back; at the text's end nothing was read and
    // there is nothing to undo.
    if (after)
        cursor.prev();
    // In the text a, CR, LF, b, position 2 lies between CR and LF: prev() reads the CR and leaves
    // the cursor before it, matching the returned position 1. Any other char before the LF is
    // stepped over again, so the cursor returns to pos.
    if (after == U'\n') {
        const std::optional<char32_t> before = cursor.prev();
        if (before == U'\r')
            return {pos - CharIndex(1), cursor};
        if (before)
            cursor.next();
    }
    return {pos, cursor};
}

// The step back on a rope: the chars before the position back to the line start (at most the
// look window), read straight from the rope's chunks through one cursor.
CharIndex rope_prev_grapheme(const Rope& rope, CharIndex pos)
{
    auto [at, cursor] = rope_cursor(rope, pos);
    std::array<char32_t, grapheme_look_window> backward{};
    std::size_t count = 0;
    std::optional<char32_t> stop;
    while (count < grapheme_look_window) {
        const std::optional<char32_t> c = cursor.prev();
        if (!c || is_break(*c)) {
            stop = c;
            break;
        }
        backward[count++] = *c;
    }
    if (count == 0) {
        // At a line start: step over the previous line's ending whole.
        if (!stop)
            return CharIndex(0);
        // The loop has already consumed the LF, so this prev() reads the char before it. In a, CR,
        // LF, b a step from 3 returns 1, while a lone LF or CR costs one char.
        if (*stop == '\n' && cursor.prev() == U'\r')
            return at - CharIndex(2);
        return at - CharIndex(1);
    }
    Window window;
    window.size = count;
    std::reverse_copy(backward.begin(), backward.begin() + static_cast<std::ptrdiff_t>(count),
                      window.chars.begin());
    // at - count is the text position of the window's first char, and the boundary is an offset
    // from there. The subtraction cannot go below zero, since count chars were read before at.
    return at - CharIndex(count) + CharIndex(grapheme_prev_boundary(window.view(), count));
}

// The step forward on a rope: the window ends with the line's ending, so a step from the end
// of a line's text lands on the next line's start.
CharIndex rope_next_grapheme(const Rope& rope, CharIndex pos)
{
    auto [at, cursor] = rope_cursor(rope, pos);
    Window window;
    while (window.size < grapheme_look_window) {
        const std::optional<char32_t> c = cursor.next();
        if (!c)
            break;
        window.chars[window.size++] = *c;
        if (*c == '\n')
            break;
        if (*c == '\r') {
            // CR and LF enter the window as a pair, so the step can cross them as one ending.
            // After a lone CR the extra char read here is simply not stored.
            if (window.size < grapheme_look_window && cursor.next() == U'\n')
                window.chars[window.size++] = U'\n';
            break;
        }
    }
    if (window.size == 0)
        return at;
    return at + CharIndex(grapheme_next_boundary(window.view(), 0));
}

bool in(char32_t c, char32_t lo, char32_t hi)
{
    return c >= lo && c <= hi;
}

} // namespace

CharIndex move_prev_grapheme(const DocText& text, CharIndex pos)
{
    if (const Rope* rope = text.find_rope())
        return rope_prev_grapheme(*rope, pos);
    const LineCol lc = text_char_to_line_col(text, pos);
    const std::uint64_t col = lc.column.value();
    if (col == 0) {
        if (lc.line.value() == 0)
            return CharIndex(0);
        const LineIndex prev(lc.line.value() - 1);
        return text_line_to_char(text, prev) + text_line_len_chars(text, prev);
    }
    const TextLine line = text_line(text, lc.line);
    const RopeSlice view = line_view(line);
    // The comparison keeps the unsigned subtraction from wrapping near the line's start. With col
    // one more than the look window the window starts at char 1, and the boundary found in it is
    // shifted by that start below.
    const std::uint64_t window_start = col > grapheme_look_window ? col - grapheme_look_window : 0;
    const Window window = chars_forward(view, window_start, col - window_start);
    const std::size_t boundary = grapheme_prev_boundary(window.view(), window.size);
    return text_line_to_char(text, lc.line) + CharIndex(window_start + boundary);
}

CharIndex move_next_grapheme(const DocText& text, CharIndex pos)
{
    if (const Rope* rope = text.find_rope())
        return rope_next_grapheme(*rope, pos);
    const LineCol lc = text_char_to_line_col(text, pos);
    const std::uint64_t col = lc.column.value();
    const TextLine line = text_line(text, lc.line);
    const RopeSlice view = line_view(line);
    const std::uint64_t length = view.len_chars().value();
    const CharIndex line_start = text_line_to_char(text, lc.line);
    if (col < length) {
        const Window window =
            chars_forward(view, col, std::min(length - col, grapheme_look_window));
        return line_start + CharIndex(col + grapheme_next_boundary(window.view(), 0));
    }
    // At the end of the line's view the step goes to the next line's start; the last line has
    // none, so the result is that line's end.
    if (lc.line.value() + 1 < text_len_lines(text))
        return text_line_to_char(text, LineIndex(lc.line.value() + 1));
    return line_start + text_line_len_chars(text, lc.line);
}

std::optional<CharIndex> grapheme_prev_in_line(const DocText& text, CharIndex pos)
{
    const CharIndex start = text_line_to_char(text, text_char_to_line(text, pos));
    if (start >= pos)
        return std::nullopt;
    // The clamp matters between the CR and LF of an empty line: in x, CR, LF, CR, LF a step from 4
    // is first moved to 3 and then crosses the previous ending to 1, while the line starts at 3.
    return std::max(move_prev_grapheme(text, pos), start);
}

CharIndex line_last_grapheme_start(const DocText& text, LineIndex line)
{
    const CharIndex end = text_line_to_char(text, line) + text_line_len_chars(text, line);
    // An empty line has no grapheme to find, so its end, which is also its start, is the answer.
    return grapheme_prev_in_line(text, end).value_or(end);
}

CharClass char_word_class(char32_t c)
{
    if (unicode_is_white_space(c))
        return CharClass::Space;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
        return CharClass::Word;
    // This test comes before the script ranges, so a sign inside one of them, such as the katakana
    // middle dot U+30FB, is punctuation and not part of a word.
    if (!unicode_is_alphanumeric(c))
        return CharClass::Punctuation;
    // 々 (U+3005) lies outside the large Han ranges and is listed by itself, so 人々 stays one run.
    if (c == 0x3005 || c == 0x3007 || in(c, 0x3021, 0x3029) || in(c, 0x3038, 0x303B) ||
        in(c, 0x3400, 0x4DBF) || in(c, 0x4E00, 0x9FFF) || in(c, 0xF900, 0xFAFF) ||
        in(c, 0x20000, 0x3FFFF))
        return CharClass::Han;
    if (in(c, 0x3040, 0x309F))
        return CharClass::Hiragana;
    if (in(c, 0x30A0, 0x30FF) || in(c, 0x31F0, 0x31FF) || in(c, 0xFF66, 0xFF9F))
        return CharClass::Katakana;
    if (in(c, 0x1100, 0x11FF) || in(c, 0x3130, 0x318F) || in(c, 0xA960, 0xA97F) ||
        in(c, 0xAC00, 0xD7FF))
        return CharClass::Hangul;
    // Letters and digits of other scripts share the class of ASCII words, so "naïve" is a single
    // run.
    return CharClass::Word;
}

CharIndex move_word_left(const DocText& text, CharIndex pos)
{
    const LineCol lc = text_char_to_line_col(text, pos);
    std::uint64_t col = lc.column.value();
    if (col == 0)
        return move_prev_grapheme(text, pos);
    const TextLine line = text_line(text, lc.line);
    RopeChars chars = line_view(line).chars_at(CharIndex(col));
    std::optional<CharClass> run;
    while (col > 0) {
        const std::optional<char32_t> c = chars.prev();
        if (!c)
            break;
        const CharClass cls = char_word_class(*c);
        // Spaces next to the caret are skipped until the first other char fixes the run's class.
        // In "foo, bar" from column 5 the space is passed, the comma sets the run, and the o
        // before it ends the scan at column 3.
        if (!run) {
            if (cls == CharClass::Space) {
                --col;
                continue;
            }
            run = cls;
        } else if (cls != *run) {
            break;
        }
        --col;
    }
    return text_line_to_char(text, lc.line) + CharIndex(col);
}

CharIndex move_word_right(const DocText& text, CharIndex pos)
{
    const LineCol lc = text_char_to_line_col(text, pos);
    std::uint64_t col = lc.column.value();
    const TextLine line = text_line(text, lc.line);
    const RopeSlice view = line_view(line);
    const std::uint64_t length = view.len_chars().value();
    if (col >= length)
        return move_next_grapheme(text, pos);
    RopeChars chars = view.chars_at(CharIndex(col));
    std::optional<CharClass> run;
    while (const std::optional<char32_t> c = chars.next()) {
        const CharClass cls = char_word_class(*c);
        // Leading spaces fall through to ++col without fixing a class, so the step ends after a
        // word, not before the next one: in "foo bar" column 0 gives 3, and 3 gives 7.
        if (!run) {
            if (cls != CharClass::Space)
                run = cls;
        } else if (cls != *run) {
            break;
        }
        ++col;
    }
    return text_line_to_char(text, lc.line) + CharIndex(col);
}

std::optional<char32_t> text_char_at(const DocText& text, CharIndex at)
{
    if (const Rope* rope = text.find_rope())
        return rope->char_at(at);
    if (at >= text_len_chars(text))
        return std::nullopt;
    if (const LargeText* large = text.find_large(); !large->has_capped_lines()) {
        // The char and the one after it (a CR before an LF reads as the line's end), without
        // finding and reading the whole line.
        const std::string chars = large->slice_to_string(at, at + CharIndex(2));
        std::size_t pos = 0;
        const char32_t c = utf8_next(chars, pos);
        // LF is one byte in UTF-8, so comparing the byte at pos is enough. The size check covers
        // the text's last char, which has nothing after it.
        return c == U'\r' && pos < chars.size() && chars[pos] == '\n' ? U'\n' : c;
    }
    const LineIndex line = text_char_to_line(text, at);
    const CharIndex offset = at - text_line_to_char(text, line);
    const TextLine line_text = text_line(text, line);
    const std::optional<char32_t> c = text_line_as_rope_slice(line_text).char_at(offset);
    // Positions at or past the text's end were turned away above, so an offset outside the line's
    // view here reads as a line feed.
    return c ? c : std::optional<char32_t>(U'\n');
}

void doc_set_primary_selection(Document& doc, CharIndex anchor, CharIndex head)
{
    cursors_set_primary(doc, anchor, head);
}

} // namespace quorv::core
