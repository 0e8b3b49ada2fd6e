/*
 * Computes scroll positions, measured in rows, and maps points on screen to chars of the document.
 * doc.scroll_top holds the target of a scroll, while the animation holds where and when it
 * started; the line shown is derived from both. A caller therefore sets the new target first, then
 * calls scroll_toward with the old one, and asks scroll_shown_line for the place to paint. Hit
 * testing goes from point to row, from row to line, and then to a char by one of three ways:
 * wrapped, right-to-left or plain.
 */
#include "quorv-editor/view/scroll.h"

#include "quorv-core/editing/movement.h"
#include "quorv-core/editing/rows.h"
#include "quorv-core/saturating_cast.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/layout/folds.h"
#include "quorv-editor/layout/view_geometry.h"
#include "quorv-editor/view/glyph_runs.h"
#include "quorv-editor/view/line_layout.h"

#include <algorithm>
#include <cmath>

namespace quorv::editor {

// Both fields are made signed before subtracting, so a `to` earlier than `from` gives a negative
// result instead of wrapping. From 1 s 900,000,000 ns to 2 s 100,000,000 ns gives 200,000,000.
std::int64_t nanos_between(core::MonoTime from, core::MonoTime to)
{
    const auto seconds =
        static_cast<std::int64_t>(to.seconds) - static_cast<std::int64_t>(from.seconds);
    return seconds * 1'000'000'000 + static_cast<std::int64_t>(to.nanos) -
           static_cast<std::int64_t>(from.nanos);
}

namespace {

// The char of a wrapped row at a display column (a column in a char's right half gives the
// char after it).
std::uint64_t wrapped_char_at_column(const Document& doc, std::uint64_t line,
                                     std::uint64_t row_in_line, std::uint64_t column,
                                     std::uint64_t tab)
{
    const std::shared_ptr<const core::LineRowLayout> rows =
        core::wrap_line_layout(doc, line, row_in_line);
    // The layout may begin at a later row of the line, hence the local index. row_starts leaves
    // out the first row, which starts at 0: with starts 40 and 80, local row 1 spans chars 40 to
    // 80 and local row 2 runs from 80 to the end.
    const std::uint64_t local = row_in_line - rows->first_row;
    const std::uint64_t first = local == 0 ? 0 : rows->row_starts[local - 1];
    const std::uint64_t end =
        local < rows->row_starts.size() ? rows->row_starts[local] : rows->chars.size();
    // Right-to-left runs stand in visual order on their row, as the painter lays them out.
    LineLayout chunk;
    chunk.chars = rows->chars;
    chunk.row_starts = rows->row_starts;
    layout_fill_columns(chunk, rows->first_row_column, rows->continuation_indent, tab);
    if (const BidiCells bidi = bidi_cells(chunk.chars, chunk.columns, chunk.row_starts);
        !bidi.empty()) {
        const std::uint64_t index =
            bidi_index_at_column(bidi, chunk.columns, first, end, static_cast<double>(column));
        // The row's end is also the next row's first char, so on a row that continues the index
        // steps back by one to stay on the row that was hit.
        return rows->char_offset +
               (index == end && end < rows->chars.size() && end > first ? end - 1 : index);
    }
    std::uint64_t at =
        local == 0 && rows->first_row == 0 ? rows->first_row_column : rows->continuation_indent;
    for (std::uint64_t i = first; i < end; ++i) {
        // The two chars before come from the whole chunk, so a row's first char is measured with
        // the same neighbours it has in the text.
        const std::optional<char32_t> pp =
            i >= 2 ? std::optional(rows->chars[i - 2]) : std::nullopt;
        const std::optional<char32_t> p = i >= 1 ? std::optional(rows->chars[i - 1]) : std::nullopt;
        const std::uint64_t w = char_cells(pp, p, rows->chars[i], at, tab);
        // Chars without width are passed over, as no column can hit them. For a tab 4 cells wide
        // starting at column 0, columns 0 and 1 give the tab and columns 2 and 3 the char after
        // it.
        if (w > 0 && column < at + w)
            return rows->char_offset + (2 * (column - at) >= w ? i + 1 : i);
        at += w;
    }
    // Past a row that continues, the position stays before the next row's first char.
    const std::uint64_t stop = end < rows->chars.size() && end > first ? end - 1 : end;
    return rows->char_offset + stop;
}

// On a line with right-to-left runs the cells stand in visual order: the caret position whose
// place lies nearest to `cells` columns. None for a line read left to right (or too long to lay
// out whole).
std::optional<std::uint64_t> bidi_char_at(const Document& doc, std::uint64_t line, double cells,
                                          std::uint64_t tab)
{
    const std::uint64_t length = core::text_line_len_chars(doc.text, LineIndex(line)).value();
    if (length == 0 || length > k_line_char_limit)
        return std::nullopt;
    const std::string text = core::text_line_to_string(doc.text, LineIndex(line));
    LineLayout layout;
    layout.chars.reserve(length);
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = core::utf8_next(text, pos);
        if (c == '\n' || c == '\r')
            break;
        layout.chars.push_back(c);
    }
    // The hints must be in place before the columns are filled, since layout_fill_columns gets
    // nothing of the line but this layout.
    layout.extras = core::doc_line_hints(doc, line);
    layout_fill_columns(layout, 0, 0, tab);
    const BidiCells bidi = bidi_cells(layout.chars, layout.columns, {});
    if (bidi.empty())
        return std::nullopt;
    return bidi_index_at_column(bidi, layout.columns, 0, layout.chars.size(), cells);
}

} // namespace

// Eases out: the remaining part is cubed, so half the time already covers 1 - 0.125 = 0.875 of the
// way. A time before the start gives 0 and one past the end gives 1. The count of the duration has
// to be in nanoseconds to match nanos_between.
float scroll_progress(const EditorScrollAnim& anim, core::MonoTime now)
{
    if (!anim.duration || anim.duration->count() <= 0)
        return 1;
    const float t = std::clamp(static_cast<float>(nanos_between(anim.started, now)) /
                                   static_cast<float>(anim.duration->count()),
                               0.0F, 1.0F);
    const float rest = 1 - t;
    return 1 - rest * rest * rest;
}

double scroll_shown_line(const std::optional<EditorScrollAnim>& anim, const Document& doc,
                         core::MonoTime now)
{
    if (!anim || !anim->duration || anim->doc_id != doc.id)
        return doc.scroll_top;
    return anim->start_line + (doc.scroll_top - anim->start_line) * scroll_progress(*anim, now);
}

double scroll_toward(std::optional<EditorScrollAnim>& anim, const Document& doc,
                     double previous_target, double threshold, core::MonoTime now, bool animations)
{
    const double target = doc.scroll_top;
    double shown = previous_target;
    const bool running = anim && anim->duration && anim->doc_id == doc.id;
    // The old target is used here because doc.scroll_top already holds the new one. Halfway from 0
    // to 100 the view shows 87.5, so a new target of 50 starts from 87.5 and the picture does not
    // jump.
    if (running)
        shown =
            anim->start_line + (previous_target - anim->start_line) * scroll_progress(*anim, now);
    // For a move below the threshold no new animation starts. One running for this document stays
    // and heads for the new target; one left from another document is dropped.
    if (threshold > std::fabs(target - shown)) {
        if (anim && anim->doc_id != doc.id)
            anim.reset();
        return shown;
    }
    EditorScrollAnim next;
    next.doc_id = doc.id;
    next.start_line = shown;
    next.started = now;
    // Without a duration, scroll_shown_line goes straight to the target.
    if (animations)
        next.duration = k_scroll_duration;
    anim = next;
    return shown;
}

void scroll_finish(std::optional<EditorScrollAnim>& anim, Document& doc, core::MonoTime now)
{
    // Stops the scroll where it stands. The animation is moved out first, so it ends even if it
    // belongs to another document, and the shown line is computed while scroll_top still holds the
    // target.
    std::optional<EditorScrollAnim> taken = std::exchange(anim, std::nullopt);
    if (taken && taken->duration && taken->doc_id == doc.id)
        doc.scroll_top = scroll_shown_line(taken, doc, now);
}

double editor_max_scroll(std::uint64_t rows, float viewport_height, float line_height)
{
    if (line_height <= 0)
        return 0;
    const double content = static_cast<double>(rows) * line_height;
    if (content <= viewport_height)
        return 0;
    // At the end the last row's bottom sits at 60% of the viewport height. With rows 20 high and a
    // viewport of 400, 100 rows give (2000 - 240) / 20 = 88; 20 rows just fit and give 0, while 21
    // already give 9.
    return (content - static_cast<double>(0.6F) * viewport_height) / line_height;
}

// The span is half open and holds at least one line. For scroll_top 10.5 and 20 rows, the rows
// taken are 11 to 28, leaving out the partly hidden top row; with no folds or wraps that is {11,
// 29}.
std::pair<std::uint64_t, std::uint64_t> tab_visible_line_span(const Document& doc,
                                                              std::uint64_t viewport_rows)
{
    const auto top = saturating_cast<std::uint64_t>(std::floor(std::max(doc.scroll_top, 0.0)));
    const std::uint64_t first_row = viewport_rows >= 4 && top > 0 ? top + 1 : top;
    const std::uint64_t back = viewport_rows >= 4 ? 2 : 1;
    const std::uint64_t last_row = top + (viewport_rows > back ? viewport_rows - back : 0);
    const std::uint64_t first = doc_row_to_line(doc, first_row);
    const std::uint64_t last = doc_row_to_line(doc, last_row);
    return {first, std::max(first, last) + 1};
}

CharIndex editor_offset_at_point(const Document& doc, const PointGeometry& geometry, float x,
                                 float y)
{
    const float h = geometry.line_height;
    // The fraction of scroll_top must be added before the floor: 30 below the top with rows 20
    // high and scroll_top 2.75 is 1.5 + 2.75, row 4.
    const double row_value =
        h > 0 ? std::floor(static_cast<double>(y - geometry.text.y) / h + doc.scroll_top) : 0.0;
    const std::uint64_t row = saturating_cast<std::uint64_t>(std::max(row_value, 0.0));
    if (row >= core::doc_layout_row_count(doc))
        return core::text_len_chars(doc.text);
    const double left = static_cast<double>(geometry.text.x) + (geometry.line_numbers ? 8 : 2) -
                        static_cast<double>(doc.scroll_x);
    const double cells = geometry.char_width > 0 ? (x - left) / geometry.char_width : 0;
    // Rounding picks the nearest edge between cells, so 3.4 gives column 3 and 3.6 gives column 4.
    // A point left of the text clamps to 0 before the unsigned cast.
    const std::uint64_t column = saturating_cast<std::uint64_t>(std::max(std::round(cells), 0.0));
    const std::uint64_t tab = std::max<std::uint64_t>(geometry.tab_width, 1);
    const core::LineRow line_row = core::layout_row_to_line(doc.fold_layout, row);
    if (core::layout_extra_rows(doc.fold_layout, line_row.line) > 0) {
        const std::uint64_t in_line =
            wrapped_char_at_column(doc, line_row.line, line_row.row, column, tab);
        return core::doc_line_col_to_char(doc.text, LineIndex(line_row.line), CharIndex(in_line));
    }
    const std::uint64_t length =
        core::text_line_len_chars(doc.text, LineIndex(line_row.line)).value();
    const std::optional<std::uint64_t> bidi = bidi_char_at(doc, line_row.line, cells, tab);
    // The right-to-left lookup gets the unrounded cells and wins when it has an answer; the cap at
    // the line's length holds for both ways.
    const std::uint64_t in_line = std::min(
        bidi ? *bidi : doc_char_at_column(doc, line_row.line, DisplayColumn(column), tab), length);
    const CharIndex offset =
        core::doc_line_col_to_char(doc.text, LineIndex(line_row.line), CharIndex(in_line));
    // A point inside a grapheme cluster lands at its start.
    const CharIndex previous = core::move_prev_grapheme(doc.text, offset);
    // Stepping back and forward again returns to the offset only if it is a cluster boundary. For
    // a cluster of chars 5 to 7 and offset 6, the steps give 5 and then 8, so 5 is returned.
    const CharIndex next = core::move_next_grapheme(doc.text, previous);
    return next == offset ? offset : previous;
}

} // namespace quorv::editor
