#include "quorv-core/editing/movement.h"

#include "quorv-core/editing/document.h"
#include "quorv-core/text/grapheme.h"
#include "quorv-core/text/grapheme_props.h"

#include <vector>

namespace quorv::core {

namespace {

RopeSlice line_view(const TextLine& line)
{
    return text_line_as_rope_slice(line);
}

// Up to `count` chars of the view starting at `from`.
std::vector<char32_t> chars_forward(const RopeSlice& view, std::uint64_t from, std::uint64_t count)
{
    std::vector<char32_t> out;
    out.reserve(count);
    RopeChars chars = view.chars_at(CharIndex(from));
    while (out.size() < count) {
        const std::optional<char32_t> c = chars.next();
        if (!c)
            break;
        out.push_back(*c);
    }
    return out;
}

bool in(char32_t c, char32_t lo, char32_t hi)
{
    return c >= lo && c <= hi;
}

} // namespace

CharIndex move_prev_grapheme(const DocText& text, CharIndex pos)
{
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
    const std::uint64_t window_start = col > grapheme_look_window ? col - grapheme_look_window : 0;
    const std::vector<char32_t> window = chars_forward(view, window_start, col - window_start);
    const std::size_t boundary = grapheme_prev_boundary(window, window.size());
    return text_line_to_char(text, lc.line) + CharIndex(window_start + boundary);
}

CharIndex move_next_grapheme(const DocText& text, CharIndex pos)
{
    const LineCol lc = text_char_to_line_col(text, pos);
    const std::uint64_t col = lc.column.value();
    const TextLine line = text_line(text, lc.line);
    const RopeSlice view = line_view(line);
    const std::uint64_t length = view.len_chars().value();
    const CharIndex line_start = text_line_to_char(text, lc.line);
    if (col < length) {
        const std::vector<char32_t> window =
            chars_forward(view, col, std::min(length - col, grapheme_look_window));
        return line_start + CharIndex(col + grapheme_next_boundary(window, 0));
    }
    if (lc.line.value() + 1 < text_len_lines(text))
        return text_line_to_char(text, LineIndex(lc.line.value() + 1));
    return line_start + text_line_len_chars(text, lc.line);
}

std::optional<CharIndex> grapheme_prev_in_line(const DocText& text, CharIndex pos)
{
    const CharIndex start = text_line_to_char(text, text_char_to_line(text, pos));
    if (start >= pos)
        return std::nullopt;
    return std::max(move_prev_grapheme(text, pos), start);
}

CharIndex line_last_grapheme_start(const DocText& text, LineIndex line)
{
    const CharIndex end = text_line_to_char(text, line) + text_line_len_chars(text, line);
    return grapheme_prev_in_line(text, end).value_or(end);
}

CharClass char_word_class(char32_t c)
{
    if (unicode_is_white_space(c))
        return CharClass::Space;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
        return CharClass::Word;
    if (!unicode_is_alphanumeric(c))
        return CharClass::Punctuation;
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
    const LineIndex line = text_char_to_line(text, at);
    const CharIndex offset = at - text_line_to_char(text, line);
    const TextLine line_text = text_line(text, line);
    const std::optional<char32_t> c = text_line_as_rope_slice(line_text).char_at(offset);
    return c ? c : std::optional<char32_t>(U'\n');
}

void doc_set_primary_selection(Document& doc, CharIndex anchor, CharIndex head)
{
    doc.selection = {anchor, head};
    if (!doc.extra_cursors.empty()) {
        // Keep the cursor set normalised: the new primary may now overlap other cursors.
        std::vector<SelRange> all = doc.extra_cursors;
        all.push_back(doc.selection);
        const std::size_t primary = all.size() - 1;
        Selection normal = selection_normalize(std::move(all), primary);
        doc.selection = normal.ranges[normal.primary];
        normal.ranges.erase(normal.ranges.begin() + static_cast<std::ptrdiff_t>(normal.primary));
        doc.extra_cursors = std::move(normal.ranges);
    }
    doc.motion_column.reset();
}

} // namespace quorv::core
