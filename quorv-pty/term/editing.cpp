/*
 * Carries out the cursor movement, erasing, scrolling and resizing of the terminal's screen. Rows
 * are counted from 0, and the scroll region runs from `top` up to but not including `bottom`.
 * Scrolling rotates rows inside that region and resets the ones freed; only rows leaving the top
 * of the primary screen go to the scrollback. Alongside the cells, the operations maintain the
 * dirty flags, the scroll count and the redraw flags that record what has changed. Clearing the
 * screen first saves its content to the scrollback, and a copy of what was saved prevents storing
 * it twice.
 */
#include "quorv-pty/term/editing.h"

#include "quorv-pty/term/reflow.h"
#include "quorv-pty/term/row.h"
#include "quorv-pty/term/terminal.h"

#include <algorithm>
#include <utility>

namespace quorv::pty {

// Brings the cursor back onto the screen and drops its `pending` flag. The screen must have at
// least one row and column, as the subtractions are unsigned.
void cursor_clamp(Terminal& t)
{
    auto& cur = t.cursor();
    cur.row = std::min(cur.row, t.rows - 1);
    cur.col = std::min(cur.col, t.cols - 1);
    cur.pending = false;
}

void cursor_up(Terminal& t, std::uint32_t n)
{
    auto& cur = t.cursor();
    // A cursor that starts inside the region stops at its top; one that starts outside can reach
    // row 0. With a region of 5 to 20, moving up 10 from row 7 ends at 5, but moving up 20 from
    // row 22 ends at 2.
    const bool inside = cur.row >= t.top && cur.row < t.bottom;
    std::uint32_t row = cur.row > n ? cur.row - n : 0;
    if (inside) {
        row = std::max(row, t.top);
    }
    cur.row = row;
    cursor_clamp(t);
}

void cursor_down(Terminal& t, std::uint32_t n)
{
    auto& cur = t.cursor();
    const bool inside = cur.row >= t.top && cur.row < t.bottom;
    const std::uint32_t limit = inside ? t.bottom - 1 : t.rows - 1;
    // Added in 64 bits so that a huge count can't wrap around to a small row.
    const std::uint64_t wanted = static_cast<std::uint64_t>(cur.row) + n;
    cur.row = static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, std::max(limit, cur.row)));
    cursor_clamp(t);
}

void cursor_goto(Terminal& t, std::uint32_t row, std::uint32_t col)
{
    auto& cur = t.cursor();
    // In origin mode the row counts from the region's top and can't leave the region: with top 5
    // and bottom 20, row 30 becomes 19. The column is not affected.
    if (t.origin_mode) {
        const std::uint64_t r = static_cast<std::uint64_t>(t.top) + row;
        cur.row = static_cast<std::uint32_t>(std::min<std::uint64_t>(r, t.bottom - 1));
    } else {
        cur.row = row;
    }
    cur.col = col;
    cursor_clamp(t);
}

void cursor_goto_row(Terminal& t, std::uint32_t row)
{
    cursor_goto(t, row, t.cursor().col);
}

void tab_forward(Terminal& t, std::uint32_t n)
{
    auto& cur = t.cursor();
    for (std::uint32_t i = 0; i < n && cur.col + 1 < t.cols; ++i) {
        std::uint32_t col = cur.col + 1;
        // Columns beyond the stored stops count as having none, so without a further stop the
        // cursor ends in the last column. With stops every 8 columns, two tabs from column 3 lead
        // to 8 and then 16.
        while (col < t.cols - 1 && (col >= t.tab_stops.size() || t.tab_stops[col] == 0)) {
            ++col;
        }
        cur.col = col;
    }
    cursor_clamp(t);
}

void tab_backward(Terminal& t, std::uint32_t n)
{
    auto& cur = t.cursor();
    for (std::uint32_t i = 0; i < n && cur.col > 0; ++i) {
        std::uint32_t col = cur.col - 1;
        while (col > 0 && (col >= t.tab_stops.size() || t.tab_stops[col] == 0)) {
            --col;
        }
        cur.col = col;
    }
    cursor_clamp(t);
}

// Clears the cells from `from` up to but not including `to`, using the pen's background. Both
// edges go through `row_break_wide_at` first, since a two-cell character may straddle them. A
// range reaching the end of the row also ends its wrapping.
void term_erase_cells(Terminal& t, std::uint32_t row_index, std::uint32_t from, std::uint32_t to)
{
    auto& row = t.screen().rows[row_index];
    const auto size = static_cast<std::uint32_t>(row.cells.size());
    const std::uint32_t end = std::min(to, size);
    if (from < end) {
        row_break_wide_at(row, from);
        if (end < size) {
            row_break_wide_at(row, end);
        }
        std::fill(row.cells.begin() + from, row.cells.begin() + end, blank_cell(t.pen.bg));
    }
    if (to >= size) {
        row.wrapped = false;
    }
    t.mark_dirty(row_index);
}

void term_erase_line(Terminal& t, std::uint32_t mode)
{
    auto& cur = t.cursor();
    switch (mode) {
    case 0:
        term_erase_cells(t, cur.row, cur.col, t.cols);
        break;
    case 1:
        // The end is exclusive, so the added 1 includes the cell under the cursor.
        term_erase_cells(t, cur.row, 0, cur.col + 1);
        break;
    case 2:
        term_erase_cells(t, cur.row, 0, t.cols);
        break;
    default:
        break;
    }
    cur.pending = false;
}

namespace {

// An empty range does nothing, which erasing below the cursor relies on when the cursor is in the
// last row.
void reset_rows(Terminal& t, std::uint32_t from, std::uint32_t to)
{
    auto& rows = t.screen().rows;
    for (std::uint32_t r = from; r < to; ++r) {
        row_reset(rows[r], t.cols, t.pen.bg);
        t.mark_dirty(r);
    }
}

std::optional<RowMark> last_prompt_mark(const Terminal& t)
{
    const auto& rows = t.primary.rows;
    for (auto r = rows.size(); r > 0; --r) {
        if ((rows[r - 1].mark.flags & mark_flag::prompt_start) != 0) {
            return rows[r - 1].mark;
        }
    }
    return std::nullopt;
}

} // namespace

void term_erase_display(Terminal& t, std::uint32_t mode)
{
    auto& cur = t.cursor();
    switch (mode) {
    case 0:
        // Erasing from the home position clears the whole screen, so its content is saved as in
        // mode 2.
        if (cur.row == 0 && cur.col == 0) {
            term_preserve_screen(t);
        }
        term_erase_cells(t, cur.row, cur.col, t.cols);
        reset_rows(t, cur.row + 1, t.rows);
        break;
    case 1:
        reset_rows(t, 0, cur.row);
        term_erase_cells(t, cur.row, 0, cur.col + 1);
        break;
    case 2: {
        term_preserve_screen(t);
        if (!t.alt_active) {
            // Taken after the save above, so the total already includes the rows just pushed.
            t.erase_barrier = t.scrollback.total();
        }
        std::optional<RowMark> mark;
        if (!t.alt_active && !t.scrollback_cleared && t.prompt_seen) {
            // The mark must be read before the rows are reset; it is then put on the cursor's row,
            // so the latest prompt keeps its mark on the cleared screen.
            mark = last_prompt_mark(t);
        }
        reset_rows(t, 0, t.rows);
        if (mark) {
            t.screen().rows[t.cursor().row].mark = *mark;
            t.blocks_changed = true;
        }
        break;
    }
    case 3:
        // This flag also makes `term_preserve_screen` return early. The saved copy is dropped
        // because the scrollback no longer contains those rows.
        t.scrollback_cleared = true;
        t.pushed_screen.reset();
        scrollback_clear(t.scrollback);
        t.blocks_changed = true;
        t.full_redraw = true;
        t.history_reset = true;
        break;
    default:
        break;
    }
    t.cursor().pending = false;
}

namespace {

// Moves rows [first + n, last) up to `first` and the n rows taken out to the end. Scrolling by
// one line is by far the most common case and takes one move per row.
void rotate_rows(std::vector<TermRow>& rows, std::uint32_t first, std::uint32_t n,
                 std::uint32_t last)
{
    if (n == 1) {
        TermRow taken = std::move(rows[first]);
        for (std::uint32_t r = first; r + 1 < last; ++r) {
            rows[r] = std::move(rows[r + 1]);
        }
        rows[last - 1] = std::move(taken);
        return;
    }
    std::rotate(rows.begin() + first, rows.begin() + first + n, rows.begin() + last);
}

} // namespace

void term_scroll_up(Terminal& t, std::uint32_t n)
{
    n = std::min(n, t.bottom - t.top);
    if (n == 0) {
        return;
    }
    auto& rows = t.screen().rows;
    // Rows scrolled out of a region that starts lower down, or out of the alternate screen, are
    // discarded.
    const bool to_history = t.top == 0 && !t.alt_active;
    // Rotating the region moves the top rows to the bottom, where they are reset.
    for (std::uint32_t i = 0; i < n; ++i) {
        if (to_history) {
            scrollback_push(t.scrollback, rows[t.top + i]);
        }
    }
    if (to_history) {
        // The scrollback now ends with other rows, so the saved copy can't be used to detect a
        // repeat.
        t.pushed_screen.reset();
    }
    rotate_rows(rows, t.top, n, t.bottom);
    for (std::uint32_t r = t.bottom - n; r < t.bottom; ++r) {
        row_reset(rows[r], t.cols, t.pen.bg);
    }
    const bool whole = t.top == 0 && t.bottom == t.rows;
    if (!whole) {
        for (std::uint32_t r = t.top; r < t.bottom; ++r) {
            t.mark_dirty(r);
        }
        return;
    }
    if (t.full_redraw) {
        return;
    }
    // The dirty flags move up with their rows, and the n new rows at the bottom are marked. Once
    // the total reaches the screen height no old row is left to shift: with 40 rows, a 39th line
    // is still counted, while the 40th asks for a full redraw.
    if (n + t.scroll_count < t.rows) {
        std::move(t.dirty.begin() + n, t.dirty.end(), t.dirty.begin());
        std::fill(t.dirty.end() - n, t.dirty.end(), 1);
        t.scroll_count += n;
    } else {
        t.full_redraw = true;
    }
}

void term_scroll_down(Terminal& t, std::uint32_t n)
{
    if (t.bottom <= t.top) {
        return;
    }
    n = std::min(n, t.bottom - t.top);
    auto& rows = t.screen().rows;
    // Brings the last n rows of the region to its top, where they are reset; their content is not
    // kept.
    std::rotate(rows.begin() + t.top, rows.begin() + t.bottom - n, rows.begin() + t.bottom);
    for (std::uint32_t r = t.top; r < t.top + n; ++r) {
        row_reset(rows[r], t.cols, t.pen.bg);
    }
    for (std::uint32_t r = t.top; r < t.bottom; ++r) {
        t.mark_dirty(r);
    }
}

void term_line_feed(Terminal& t)
{
    auto& cur = t.cursor();
    // Only the last row of the region scrolls, and the cursor stays there. Below the region the
    // cursor just moves down, and it stops at the last row of the screen.
    if (cur.row + 1 == t.bottom) {
        term_scroll_up(t, 1);
    } else if (cur.row + 1 < t.rows) {
        ++cur.row;
    }
    t.cursor().pending = false;
}

void term_insert_lines(Terminal& t, std::uint32_t n)
{
    auto& cur = t.cursor();
    if (cur.row < t.top || cur.row >= t.bottom) {
        return;
    }
    const std::uint32_t saved_top = t.top;
    // Inserting lines is a downward scroll of the part from the cursor to the region's bottom, so
    // the top is moved for that one call and then restored.
    t.top = cur.row;
    term_scroll_down(t, n);
    t.top = saved_top;
    cur.col = 0;
    cursor_clamp(t);
}

void term_delete_lines(Terminal& t, std::uint32_t n)
{
    auto& cur = t.cursor();
    if (cur.row < t.top || cur.row >= t.bottom) {
        return;
    }
    n = std::min(n, t.bottom - cur.row);
    auto& rows = t.screen().rows;
    // Rotated here because `term_scroll_up`, with its top at row 0 of the primary screen, would
    // push the deleted rows to the scrollback.
    std::rotate(rows.begin() + cur.row, rows.begin() + cur.row + n, rows.begin() + t.bottom);
    for (std::uint32_t r = t.bottom - n; r < t.bottom; ++r) {
        row_reset(rows[r], t.cols, t.pen.bg);
    }
    for (std::uint32_t r = cur.row; r < t.bottom; ++r) {
        t.mark_dirty(r);
    }
    cur.col = 0;
    cursor_clamp(t);
}

void term_preserve_screen(Terminal& t)
{
    if (t.alt_active || t.scrollback_cleared) {
        return;
    }
    const auto& rows = t.primary.rows;
    auto count = static_cast<std::uint32_t>(rows.size());
    // Only rows above the last prompt are saved, and trailing blank ones are trimmed. With the
    // prompt in row 10 and rows 8 and 9 blank, the count drops to 8.
    if (t.prompt_seen) {
        for (auto r = rows.size(); r > 0; --r) {
            if ((rows[r - 1].mark.flags & mark_flag::prompt_start) != 0) {
                count = static_cast<std::uint32_t>(r - 1);
                break;
            }
        }
    }
    while (count > 0 &&
           std::all_of(rows[count - 1].cells.begin(), rows[count - 1].cells.end(), cell_is_blank)) {
        --count;
    }
    if (count == 0) {
        return;
    }
    // The same content was saved last and nothing has scrolled out since, so a second clear adds
    // no duplicate.
    if (t.pushed_screen && t.pushed_screen->size() == count &&
        std::equal(rows.begin(), rows.begin() + count, t.pushed_screen->begin())) {
        return;
    }
    // Copied before the scroll, which moves the rows and drops `pushed_screen`; for the same
    // reason the copy is stored last.
    std::vector<TermRow> copy(rows.begin(), rows.begin() + count);
    const std::uint32_t top = t.top;
    const std::uint32_t bottom = t.bottom;
    // The region is opened to the full screen for the scroll, since rows reach the scrollback only
    // when its top is 0.
    t.top = 0;
    t.bottom = t.rows;
    term_scroll_up(t, count);
    t.top = top;
    t.bottom = bottom;
    t.pushed_screen = std::move(copy);
}

void term_resize(Terminal& t, std::uint32_t cols, std::uint32_t rows, std::uint16_t pixel_width,
                 std::uint16_t pixel_height)
{
    cols = std::max<std::uint32_t>(cols, 1);
    rows = std::max<std::uint32_t>(rows, 1);
    t.pixel_width = pixel_width;
    t.pixel_height = pixel_height;
    if (cols == t.cols && rows == t.rows) {
        return;
    }
    // Called while `t.cols` and `t.rows` still hold the old size.
    const bool width_changed = term_resize_primary(t, cols, rows, ReflowHistory::Free);
    auto& alt = t.alternate;
    for (auto& row : alt.rows) {
        row_set_width(row, cols);
    }
    // The alternate screen isn't reflowed: its rows get the new width one by one, and surplus rows
    // are dropped from the bottom.
    if (alt.rows.size() > rows) {
        alt.rows.resize(rows);
    }
    while (alt.rows.size() < rows) {
        TermRow row;
        row_reset(row, cols, {});
        alt.rows.push_back(std::move(row));
    }
    alt.cursor.row = std::min(alt.cursor.row, rows - 1);
    alt.cursor.col = std::min(alt.cursor.col, cols - 1);
    alt.cursor.pending = false;

    const std::vector<std::uint8_t> old_stops = t.tab_stops;
    t.cols = cols;
    t.rows = rows;
    t.top = 0;
    t.bottom = rows;
    tab_stops_reset(t);
    // Columns that existed before get their old stops back, and added ones keep those from the
    // reset. Going from 80 to 120 columns restores 0 to 79.
    for (std::size_t c = 0; c < std::min(old_stops.size(), t.tab_stops.size()); ++c) {
        t.tab_stops[c] = old_stops[c];
    }
    t.dirty.assign(rows, 0);
    t.scroll_count = 0;
    t.full_redraw = true;
    if (width_changed) {
        t.history_reset = true;
    }
}

} // namespace quorv::pty
