/*
 * Moves the primary head up and down by display rows and maps a row and column back to a char.
 * cursor_move_rows chooses the wrapped or the unwrapped path; both measure the goal column from
 * the head only when the document holds none, so a run of moves through short lines keeps its
 * first goal. The target row is then searched for the char nearest that goal, and the result is
 * snapped to a grapheme start. Last, the anchor is collapsed if needed and the head is pushed out
 * of hidden lines.
 */
#include "quorv-core/editing/vertical.h"

#include "quorv-core/editing/long_lines.h"
#include "quorv-core/editing/movement.h"
#include "quorv-core/editing/rows.h"
#include "quorv-core/text/utf8.h"
#include "quorv-core/text/width.h"

#include <algorithm>

namespace quorv::core {

namespace {

using Hints = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// The binary search needs the hints sorted by char position. Hints at the same position add up:
// (3, 2) and (3, 4) give 6 cells at 3 and none at 4.
std::uint64_t hint_cells_at(const Hints& hints, std::uint64_t at)
{
    std::uint64_t cells = 0;
    auto it = std::lower_bound(hints.begin(), hints.end(), at,
                               [](const auto& h, std::uint64_t value) { return h.first < value; });
    for (; it != hints.end() && it->first == at; ++it)
        cells += it->second;
    return cells;
}

// A position moved back to the start of the grapheme cluster that holds it.
CharIndex snap_to_grapheme(const DocText& text, CharIndex c)
{
    // Stepping back one cluster and forward again returns to the same place only from a boundary.
    // In "a", "e", U+0301, "z", position 2 steps back to 1 and forward to 3, so it becomes 1,
    // while position 3 is kept. With no cluster before it in the line, the position is returned as
    // it is.
    const std::optional<CharIndex> p = grapheme_prev_in_line(text, c);
    if (!p)
        return c;
    return move_next_grapheme(text, *p) == c ? c : *p;
}

// A column past the line's length gives the line's end, which cursor_skip_hidden uses by passing
// the largest value.
CharIndex line_col_char(const DocText& text, std::uint64_t line, std::uint64_t column)
{
    const LineIndex index(line);
    return text_line_to_char(text, index) +
           std::min(CharIndex(column), text_line_len_chars(text, index));
}

// The char column of a line at a display column, hints counted before their char; a column in
// the right half of a char gives the column after it.
std::uint64_t line_char_at_visual_column(const DocText& text, std::uint64_t line,
                                         const Hints& hints, std::uint64_t goal, std::uint64_t tab)
{
    const TextLine value = text_line(text, LineIndex(line));
    const RopeSlice view = text_line_as_rope_slice(value).slice(
        CharIndex(0), text_line_len_chars(text, LineIndex(line)));
    std::uint64_t column = 0;
    std::uint64_t index = 0;
    OptChar pp;
    OptChar p;
    RopeChars chars = view.chars_at(CharIndex(0));
    while (const std::optional<char32_t> c = chars.next()) {
        const std::uint64_t before = column + hint_cells_at(hints, index);
        const std::uint64_t end = before + char_cells(pp, p, *c, before, tab);
        // The left half of a char, and its exact middle, give the char itself. A tab over cells 0
        // to 4 gives its own index for goal 2 and the next one for goal 3. A goal inside the hint
        // cells in front of the char would underflow the subtraction; the min turns that distance
        // into 0, so the char itself is chosen.
        if (goal < end)
            return end - goal < goal - std::min(goal, before) ? index + 1 : index;
        column = end;
        pp = p;
        p = *c;
        ++index;
    }
    return index;
}

std::uint64_t visual_column_of(const DocText& text, std::uint64_t line, const Hints& hints,
                               std::uint64_t column, std::uint64_t tab)
{
    const TextLine value = text_line(text, LineIndex(line));
    const RopeSlice view = text_line_as_rope_slice(value);
    if (hints.empty())
        return slice_display_column(view, column, tab);
    return slice_display_column_with_hints(view, column, tab, hints);
}

// The goal is measured from the start of the wrapped row, not of the line, so that it can be
// compared between rows of different lines.
void move_wrapped(Document& doc, std::int64_t delta, std::uint64_t tab)
{
    const LineCol at = text_char_to_line_col(doc.text, doc.selection.head);
    const std::uint64_t line = at.line.value();
    const std::uint64_t column = at.column.value();
    const std::uint64_t r = wrap_row_of_column(doc, line, column);
    if (!doc.motion_column) {
        const std::shared_ptr<const LineRowLayout> layout = wrap_line_layout(doc, line, r);
        // The layout may begin at a later row of the line, so the row is made relative to it. The
        // starts list leaves out the first row: with starts 5 and 10, row 0 runs from 0 to 5, row
        // 1 from 5 to 10 and row 2 from 10 to the end.
        const std::uint64_t j = r >= layout->first_row ? r - layout->first_row : 0;
        const std::vector<std::uint64_t>& starts = layout->row_starts;
        const std::uint64_t s = j == 0 ? 0 : starts[std::min<std::size_t>(j, starts.size()) - 1];
        const std::uint64_t e = j < starts.size() ? starts[j] : layout->chars.size();
        const std::uint64_t inside =
            std::clamp(column >= layout->char_offset ? column - layout->char_offset : 0, s, e);
        // offset_at_row_column starts its count from the same two values. If the two places
        // differed, the caret would drift sideways on each move between a first row and a
        // continuation row.
        const std::uint64_t start_column =
            j == 0 ? layout->first_row_column : layout->continuation_indent;
        const Hints hints = doc_line_hints(doc, line);
        doc.motion_column =
            DisplayColumn(row_visual_column(hints, *layout, s, inside, start_column, tab));
    }
    // The sum is signed because moving up from the first rows goes below 0. Such a target ends at
    // the start of the text, and one past the last row ends at its end.
    const std::int64_t target =
        delta + static_cast<std::int64_t>(r) +
        static_cast<std::int64_t>(layout_rows_before_line(doc.fold_layout, line));
    CharIndex head;
    if (target < 0)
        head = CharIndex(0);
    else if (static_cast<std::uint64_t>(target) >= doc_layout_row_count(doc))
        head = text_len_chars(doc.text);
    else
        head =
            offset_at_row_column(doc, static_cast<std::uint64_t>(target), *doc.motion_column, tab);
    doc.selection.head = head;
}

// Up and down through aligned columns: the goal is a column of the layout, and the target
// line's char is the one the layout places at it.
void move_in_columns(Document& doc, const CsvColumnLayout& columns, std::uint64_t line,
                     std::uint64_t column, std::int64_t delta, std::uint64_t tab)
{
    const DocText& text = doc.text;
    // The goal here includes the padding of the aligned columns, so it is not the column that the
    // same head would have in the plain text.
    if (!doc.motion_column)
        doc.motion_column = DisplayColumn(visual_column(doc, &columns, line, column, tab));
    const std::int64_t target = static_cast<std::int64_t>(line) + delta;
    if (target < 0) {
        doc.selection.head = CharIndex(0);
        return;
    }
    if (static_cast<std::uint64_t>(target) >= text_len_lines(text)) {
        doc.selection.head = text_len_chars(text);
        return;
    }
    const LineIndex target_line(static_cast<std::uint64_t>(target));
    const CharIndex start = text_line_to_char(text, target_line);
    const std::vector<char32_t> chars = utf8_decode_all(
        text_slice_to_string(text, start, start + text_line_len_chars(text, target_line)));
    // The goal stays in the document even when the line has too few fields, so a later line with
    // enough of them gets the caret back into the same column.
    const std::uint64_t at = csv_char_at_column(columns, chars, doc.motion_column->value(), tab);
    doc.selection.head = snap_to_grapheme(text, line_col_char(text, target_line.value(), at));
}

void move_unwrapped(Document& doc, std::int64_t delta, std::uint64_t tab)
{
    const DocText& text = doc.text;
    const LineCol at = text_char_to_line_col(text, doc.selection.head);
    const std::uint64_t line = at.line.value();
    const std::uint64_t line_count = text_len_lines(text);
    const FoldLayout& layout = doc.fold_layout;
    if (!layout.hidden_ranges.empty()) {
        // Rows of visible lines become a line delta.
        const std::int64_t t =
            delta + static_cast<std::int64_t>(layout_rows_before_line(layout, line));
        if (t >= 0 && static_cast<std::uint64_t>(t) < doc_layout_row_count(doc))
            delta = static_cast<std::int64_t>(
                        layout_row_to_line(layout, static_cast<std::uint64_t>(t)).line) -
                    static_cast<std::int64_t>(line);
        else if (t >= 0)
            delta = static_cast<std::int64_t>(line_count);
    }
    // This lookup follows the fold conversion because move_in_columns adds the delta to a line
    // number. Without a carrier or a layout the plain measurement below applies.
    const AlignedColumns* aligned = doc.carriers.find<AlignedColumns>();
    if (const std::shared_ptr<const CsvColumnLayout> columns =
            aligned != nullptr ? aligned->aligned_columns(doc, tab) : nullptr) {
        move_in_columns(doc, *columns, line, at.column.value(), delta, tab);
        return;
    }
    if (!doc.motion_column) {
        // A long line shown whole is measured through its column index, not walked.
        const bool indexed =
            long_line_eligible(doc, line) &&
            text_line_len_chars(text, LineIndex(line)).value() > long_line_direct_chars;
        doc.motion_column =
            DisplayColumn(indexed ? visual_column(doc, nullptr, line, at.column.value(), tab)
                                  : visual_column_of(text, line, doc_line_hints(doc, line),
                                                     at.column.value(), tab));
    }
    const std::int64_t target = static_cast<std::int64_t>(line) + delta;
    if (target < 0) {
        doc.selection.head = CharIndex(0);
        return;
    }
    if (static_cast<std::uint64_t>(target) >= line_count) {
        doc.selection.head = text_len_chars(text);
        return;
    }
    const auto target_line = static_cast<std::uint64_t>(target);
    const Hints target_hints = doc_line_hints(doc, target_line);
    // The long-line check comes first, so a long target line goes through its column index even
    // when it has hints.
    std::uint64_t column;
    if (long_line_eligible(doc, target_line) &&
        text_line_len_chars(text, LineIndex(target_line)).value() > long_line_direct_chars) {
        column = long_line_char_at_column(doc, target_line, doc.motion_column->value(), tab);
    } else if (target_hints.empty()) {
        const TextLine value = text_line(text, LineIndex(target_line));
        const RopeSlice view = text_line_as_rope_slice(value).slice(
            CharIndex(0), text_line_len_chars(text, LineIndex(target_line)));
        column = slice_char_at_column(view, doc.motion_column->value(), tab);
    } else {
        column = line_char_at_visual_column(text, target_line, target_hints,
                                            doc.motion_column->value(), tab);
    }
    doc.selection.head = snap_to_grapheme(text, line_col_char(text, target_line, column));
}

} // namespace

CharIndex offset_at_row_column(const Document& doc, std::uint64_t row, DisplayColumn goal_column,
                               std::uint64_t tab_width)
{
    const std::uint64_t goal = goal_column.value();
    const std::uint64_t tab = std::max<std::uint64_t>(tab_width, 1);
    // The row found may lie past the rows that the layout holds, so the index below is limited to
    // the last of them.
    const LineRow at = editor_last_line_and_virtual_rows(doc, row);
    const std::shared_ptr<const LineRowLayout> layout = wrap_line_layout(doc, at.line, at.row);
    const std::vector<std::uint64_t>& starts = layout->row_starts;
    const std::uint64_t rows = starts.size();
    const std::uint64_t j =
        at.row < layout->first_row ? 0 : std::min(rows, at.row - layout->first_row);
    const std::uint64_t s = j == 0 ? 0 : starts[j - 1];
    const std::uint64_t e = j < rows ? starts[j] : layout->chars.size();
    // Only the last row of a line may answer its end position. On an earlier row that position is
    // already the first char of the next row.
    const bool final_row = at.row >= layout->first_row + rows && layout->reaches_line_end;
    const Hints hints = doc_line_hints(doc, at.line);

    std::uint64_t t = j > 0 ? layout->continuation_indent : layout->first_row_column;
    // The two chars before the row are taken from the layout, so the first widths are measured in
    // the same context as in the middle of a line.
    OptChar pp = s >= 2 ? OptChar(layout->chars[s - 2]) : std::nullopt;
    OptChar p = s >= 1 ? OptChar(layout->chars[s - 1]) : std::nullopt;
    std::uint64_t position = e;
    for (std::uint64_t i = s; i < e; ++i) {
        const char32_t c = layout->chars[i];
        const std::uint64_t b = hint_cells_at(hints, layout->char_offset + i);
        // A tab fills up to the next stop, counted after its hints: with tab 4 and 6 cells before
        // it, it is 4 - 2 = 2 wide. This needs a tab width above 0, which the max at the top
        // ensures.
        const std::uint64_t width = c == '\t' ? tab - (t + b) % tab : char_cells(pp, p, c, 0, tab);
        const std::uint64_t end = t + b + width;
        if (goal < end) {
            const bool right_half = end - goal < goal - std::min(goal, t);
            position = right_half && (final_row || i + 1 < e) ? i + 1 : i;
            break;
        }
        t = end;
        pp = p;
        p = c;
    }
    // A goal to the right of the row leaves the position at the row's end, so it is pulled back to
    // the last char. An empty row is left out because std::clamp must not get a lower bound above
    // the upper one.
    if (!final_row && e > s)
        position = std::clamp(position, s, e - 1);
    return snap_to_grapheme(doc.text,
                            line_col_char(doc.text, at.line, position + layout->char_offset));
}

void cursor_skip_hidden(Document& doc, CharIndex previous_head)
{
    const FoldLayout& layout = doc.fold_layout;
    if (layout.hidden_ranges.empty())
        return;
    const DocText& text = doc.text;
    const std::uint64_t line = text_char_to_line(text, doc.selection.head).value();
    const std::optional<LineRange> range = layout_hidden_range_of(layout, line);
    if (!range)
        return;
    const std::uint64_t line_count = text_len_lines(text);
    const bool has_after = range->last + 1 < line_count;
    const bool down = doc.selection.head > previous_head;
    CharIndex head;
    if ((down || range->first == 0) && has_after)
        head = text_line_to_char(text, LineIndex(range->last + 1));
    else if (range->first == 0)
        return;
    else
        head = line_col_char(text, range->first - 1, ~0ull);
    // This must be read before the head changes, since afterwards the old anchor no longer equals
    // it.
    const bool caret = doc.selection.is_caret();
    doc.selection.head = head;
    if (caret)
        doc.selection.anchor = head;
}

void cursor_move_rows(Document& doc, std::int64_t delta, bool extend, std::uint64_t tab_width)
{
    // The position before the move tells cursor_skip_hidden the direction.
    const CharIndex previous = doc.selection.head;
    const std::optional<WrapLayout>& wrap = doc.fold_layout.wrap;
    if (wrap)
        move_wrapped(doc, delta, std::max<std::uint64_t>(wrap->tab_width, 1));
    else
        move_unwrapped(doc, delta, std::max<std::uint64_t>(tab_width, 1));
    // Collapsing comes before the skip, which then sees a caret and takes the anchor along. While
    // extending a non-empty selection, the skip moves the head alone.
    if (!extend)
        doc.selection.anchor = doc.selection.head;
    cursor_skip_hidden(doc, previous);
}

} // namespace quorv::core
