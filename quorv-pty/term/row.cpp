/*
 * Edits single terminal rows in place and converts them to and from history lines, which hold
 * UTF-8 text plus style runs. Underlines, links and combining characters sit in the row's extras,
 * and a cell refers to its record by an index that starts at 1, with 0 for none. A wide character
 * takes two cells, the second flagged wide_cont, so edits blank a character they would cut in
 * half. Going to history drops the second cells and notes the column where each style starts;
 * coming back, the text is walked by character width alongside the runs to rebuild the cells.
 */
#include "quorv-pty/term/row.h"

#include "quorv-core/text/utf8.h"
#include "quorv-pty/protocol/char_width.h"

#include <algorithm>
#include <utility>

namespace quorv::pty {

namespace {

// Used on the halves of a destroyed wide character, so the text goes but the background colour
// stays.
void blank_keep_bg(TermCell& cell)
{
    const TermColor bg = cell.bg;
    cell = blank_cell(bg);
}

bool style_needs_extra(const CellStyle& style)
{
    return style.underline.tag != 0 || style.link != 0;
}

// Drops records that no cell refers to and renumbers the rest in column order: if the cells use
// records 3 and then 1, these become 1 and 2. Each record must belong to one cell, since it is
// moved out at the first reference. An index out of range becomes 0.
void compact_extras(TermRow& row)
{
    std::vector<CellExtra> kept;
    for (auto& cell : row.cells) {
        if (cell.extra == 0 || cell.extra > row.extras.size()) {
            cell.extra = 0;
            continue;
        }
        kept.push_back(std::move(row.extras[cell.extra - 1U]));
        cell.extra = static_cast<std::uint16_t>(kept.size());
    }
    row.extras = std::move(kept);
}

} // namespace

// Returns the index to store in a cell, or 0 when the row is full. The caller must store it before
// adding another record, because compaction drops records without a cell and renumbers the others.
std::uint16_t row_add_extra(TermRow& row, CellExtra extra)
{
    // Overwritten cells leave their records behind. At 80 columns compaction runs at 160 records
    // and leaves at most 80, one per cell, so at least 80 additions pass before the next run.
    if (row.extras.size() >= std::max<std::size_t>(16, 2 * row.cells.size())) {
        compact_extras(row);
    }
    // The index is the new size and must fit 16 bits, so 65535 is the last one given out.
    if (row.extras.size() > 65534) {
        return 0;
    }
    row.extras.push_back(std::move(extra));
    return static_cast<std::uint16_t>(row.extras.size());
}

// Blanks both halves of a wide character, whichever half col points at. Narrow cells and columns
// past the end are left alone.
void row_break_wide_at(TermRow& row, std::uint32_t col)
{
    if (col >= row.cells.size()) {
        return;
    }
    auto& cell = row.cells[col];
    if ((cell.flags & cell_flag::wide_cont) != 0) {
        if (col > 0) {
            blank_keep_bg(row.cells[col - 1]);
        }
        blank_keep_bg(cell);
    } else if ((cell.flags & cell_flag::wide) != 0) {
        blank_keep_bg(cell);
        if (col + 1 < row.cells.size()) {
            blank_keep_bg(row.cells[col + 1]);
        }
    }
}

void row_put_char(TermRow& row, std::uint32_t col, char32_t c, const CellStyle& style, bool wide)
{
    const auto size = static_cast<std::uint32_t>(row.cells.size());
    if (col >= size) {
        return;
    }
    // Writing on a right half would leave the left half without its partner.
    if (col > 0 && (row.cells[col].flags & cell_flag::wide_cont) != 0) {
        blank_keep_bg(row.cells[col - 1]);
        blank_keep_bg(row.cells[col]);
    }
    const std::uint32_t end = col + (wide ? 2 : 1);
    // The cell just behind the new character may be the right half of one that is about to lose
    // its left half. With a wide character on 4 and 5, a narrow write at 4 gives end = 5, so both
    // cells are blanked first.
    if (end < size && (row.cells[end].flags & cell_flag::wide_cont) != 0) {
        blank_keep_bg(row.cells[end - 1]);
        blank_keep_bg(row.cells[end]);
    }
    std::uint16_t extra = 0;
    if (style_needs_extra(style)) {
        extra = row_add_extra(row, CellExtra{{}, style.underline, style.link});
    }
    auto& cell = row.cells[col];
    cell.c = c;
    cell.fg = style.fg;
    cell.bg = style.bg;
    // The wide bits describe the cell's place in a character, not its style, and are set afresh
    // below.
    cell.flags = static_cast<std::uint16_t>(style.flags & ~cell_flag::wide_bits);
    cell.extra = extra;
    // In the last column there is no room for a second half, so the character is stored there
    // without the wide flag.
    if (wide && col + 1 < size) {
        cell.flags |= cell_flag::wide;
        auto& cont = row.cells[col + 1];
        cont.c = U' ';
        cont.fg = style.fg;
        cont.bg = style.bg;
        cont.flags = static_cast<std::uint16_t>((style.flags & ~cell_flag::wide_bits) |
                                                cell_flag::wide_cont);
        // The record belongs to the left half alone, which keeps to one cell per record.
        cont.extra = 0;
    }
}

void row_append_combining(TermRow& row, std::uint32_t col, char32_t c)
{
    if (col >= row.cells.size()) {
        return;
    }
    // Combining text is kept with the left half, where the character itself is.
    if (col > 0 && (row.cells[col].flags & cell_flag::wide_cont) != 0) {
        --col;
    }
    auto& cell = row.cells[col];
    if (cell.extra != 0 && cell.extra <= row.extras.size()) {
        auto& text = row.extras[cell.extra - 1U].combining;
        // Limits what a stream of combining characters can store in one cell. The check comes
        // before the append, so the text can end a few bytes over 32.
        if (text.size() >= 32) {
            return;
        }
        core::utf8_push(text, c);
        return;
    }
    CellExtra extra;
    core::utf8_push(extra.combining, c);
    const auto index = row_add_extra(row, std::move(extra));
    // If the row has no room for another record the index is 0 and the combining character is
    // dropped.
    row.cells[col].extra = index;
}

void row_reset(TermRow& row, std::uint32_t columns, TermColor bg)
{
    row.cells.assign(columns, blank_cell(bg));
    row.extras.clear();
    row.mark = {};
    row.wrapped = false;
}

void row_set_width(TermRow& row, std::uint32_t columns)
{
    if (columns < row.cells.size()) {
        // If the first cell cut off is a right half, the last cell kept is its left half: with a
        // character on 4 and 5, cutting to 5 columns blanks cell 4.
        if (columns > 0 && (row.cells[columns].flags & cell_flag::wide_cont) != 0) {
            blank_keep_bg(row.cells[columns - 1]);
        }
        row.cells.resize(columns);
    } else {
        row.cells.resize(columns, blank_cell());
    }
}

void row_insert_blanks(TermRow& row, std::uint32_t col, std::uint32_t n, TermColor bg)
{
    const auto size = static_cast<std::uint32_t>(row.cells.size());
    if (col >= size) {
        return;
    }
    // Clamping keeps size - k at or right of col, so the ranges below stay valid. With 10 columns,
    // col 3 and n 4, cells 3 to 5 move to 7 to 9, cells 3 to 6 become blank and the old 6 to 9 are
    // lost.
    const std::uint32_t k = std::min(n, size - col);
    if (col > 0) {
        row_break_wide_at(row, col);
    }
    // Cells from size - k on fall off the right edge; a wide character across that border would
    // leave its left half in the last column.
    row_break_wide_at(row, size - k);
    // Source and target overlap towards the right, so the copy has to start from the end.
    std::move_backward(row.cells.begin() + col, row.cells.end() - k, row.cells.end());
    std::fill(row.cells.begin() + col, row.cells.begin() + col + k, blank_cell(bg));
}

void row_delete_cells(TermRow& row, std::uint32_t col, std::uint32_t n, TermColor bg)
{
    const auto size = static_cast<std::uint32_t>(row.cells.size());
    if (col >= size) {
        return;
    }
    const std::uint32_t k = std::min(n, size - col);
    row_break_wide_at(row, col);
    if (col + k < size) {
        row_break_wide_at(row, col + k);
    }
    // Extra indices travel with the cells, so the extras stay as they are; records of deleted
    // cells wait for compaction. With 10 columns, col 3 and n 2, cells 5 to 9 move to 3 to 7 and
    // the last two are filled with bg.
    std::move(row.cells.begin() + col + k, row.cells.end(), row.cells.begin() + col);
    std::fill(row.cells.end() - k, row.cells.end(), blank_cell(bg));
}

CellStyle cell_style(const TermRow& row, const TermCell& cell)
{
    CellStyle style{
        cell.fg, cell.bg, {}, static_cast<std::uint16_t>(cell.flags & ~cell_flag::wide_bits), 0};
    if (cell.extra != 0 && cell.extra <= row.extras.size()) {
        const auto& extra = row.extras[cell.extra - 1U];
        style.underline = extra.underline;
        style.link = extra.link;
    }
    return style;
}

// Only blanks at the end are left out, those between characters count, and a fully blank row gives
// 0.
std::uint32_t row_content_length(const TermRow& row)
{
    auto n = static_cast<std::uint32_t>(row.cells.size());
    while (n > 0 && cell_is_blank(row.cells[n - 1])) {
        --n;
    }
    return n;
}

namespace {

void append_run(HistoryLine& line, const CellStyle& style, std::uint32_t col)
{
    line.runs.push_back({style.fg, style.bg, style.underline, style.flags, style.link,
                         static_cast<std::uint16_t>(std::min<std::uint32_t>(col, 65535))});
}

// A reused line keeps its buffers, so one long row could hold memory for good. The slack avoids
// constant reallocation: 100 bytes of text may keep a capacity of 512, 200 bytes one of 656.
void trim_buffers(HistoryLine& line)
{
    const std::size_t length = line.text.size();
    if (line.text.capacity() > std::max<std::size_t>(512, 2 * length + 256)) {
        line.text.shrink_to_fit();
    }
    const std::size_t runs = line.runs.size();
    const std::size_t keep = 2 * runs < 10 ? 16 : 2 * runs + 8;
    if (line.runs.capacity() > keep) {
        line.runs.shrink_to_fit();
    }
}

} // namespace

namespace {

// Rows without side records (the common case) need no style lookups: a run starts wherever
// a cell's colours or flags differ from the cell before.
void plain_row_to_line(const TermRow& row, std::uint32_t end, HistoryLine& line)
{
    // Starts with one byte per cell, which is enough as long as the text is ASCII; the loop writes
    // through the raw pointer.
    line.text.resize(end);
    char* out = line.text.data();
    std::size_t n = 0;
    const TermCell* previous = nullptr;
    for (std::uint32_t i = 0; i < end; ++i) {
        const TermCell& cell = row.cells[i];
        if ((cell.flags & cell_flag::wide_cont) != 0) {
            continue;
        }
        // Comparing raw cells avoids building a style for each one. The XOR leaves the flags that
        // differ, and masking the wide bits keeps a wide character from starting a run of its own.
        if (previous == nullptr || !(cell.fg == previous->fg) || !(cell.bg == previous->bg) ||
            ((cell.flags ^ previous->flags) & ~cell_flag::wide_bits) != 0) {
            const CellStyle style{cell.fg,
                                  cell.bg,
                                  {},
                                  static_cast<std::uint16_t>(cell.flags & ~cell_flag::wide_bits),
                                  0};
            if (line.runs.empty() || !(line.runs.back().style() == style)) {
                append_run(line, style, i);
            }
        }
        previous = &cell;
        if (cell.c < 0x80) {
            out[n++] = static_cast<char>(cell.c);
            continue;
        }
        // A longer character is appended at the true end, then one byte per remaining cell is
        // reserved again. With end = 4 and "é" at i = 1, n goes from 1 to 3 and the size to 6. The
        // pointer is fetched again because resizing may move the buffer.
        line.text.resize(n);
        core::utf8_push(line.text, cell.c);
        n = line.text.size();
        line.text.resize(n + (end - i));
        out = line.text.data();
    }
    line.text.resize(n);
}

} // namespace

void row_to_history_line_into(const TermRow& row, HistoryLine& line)
{
    line.text.clear();
    line.runs.clear();
    line.mark = row.mark;
    line.wrapped = row.wrapped;
    // A wrapped row keeps its trailing blanks because the line goes on in the next row and they
    // are part of its text.
    const std::uint32_t end =
        row.wrapped ? static_cast<std::uint32_t>(row.cells.size()) : row_content_length(row);
    if (row.extras.empty()) {
        plain_row_to_line(row, end, line);
        // No runs at all means the default style throughout, which is also what both readers start
        // from.
        if (line.runs.size() == 1 && line.runs.front().style() == CellStyle{}) {
            line.runs.clear();
        }
        trim_buffers(line);
        return;
    }
    CellStyle previous;
    bool first = true;
    for (std::uint32_t i = 0; i < end; ++i) {
        const auto& cell = row.cells[i];
        if ((cell.flags & cell_flag::wide_cont) != 0) {
            continue;
        }
        const CellStyle style = cell_style(row, cell);
        if (first || !(style == previous)) {
            if (line.runs.empty() || !(line.runs.back().style() == style)) {
                append_run(line, style, i);
            }
            previous = style;
            first = false;
        }
        if (cell.c < 0x80) {
            line.text.push_back(static_cast<char>(cell.c));
        } else {
            core::utf8_push(line.text, cell.c);
        }
        // Combining text follows its base character directly, so history_line_to_row can attach it
        // to the cell before.
        if (cell.extra != 0 && cell.extra <= row.extras.size()) {
            line.text += row.extras[cell.extra - 1U].combining;
        }
    }
    if (line.runs.size() == 1 && line.runs.front().style() == CellStyle{}) {
        line.runs.clear();
    }
    trim_buffers(line);
}

HistoryLine row_to_history_line(const TermRow& row)
{
    HistoryLine line;
    row_to_history_line_into(row, line);
    return line;
}

// Relies on runs being sorted by start column: with runs at 0 and 5, column 4 gets the first and
// column 7 the second. Columns before the first run get the default style.
CellStyle history_style_at(const HistoryLine& line, std::uint32_t col)
{
    CellStyle style;
    for (const auto& run : line.runs) {
        if (run.start > col) {
            break;
        }
        style = run.style();
    }
    return style;
}

void history_line_to_row(TermRow& row, const HistoryLine& line, std::uint32_t columns)
{
    row_reset(row, columns, {});
    // Mark and wrap flag are set after row_reset, which clears both.
    row.mark = line.mark;
    row.wrapped = line.wrapped;
    // Printable ASCII takes one byte and one column per character, so the byte index is the column
    // and no width walk is needed. Empty text counts as ASCII and gives a blank row.
    const bool ascii = std::all_of(line.text.begin(), line.text.end(), [](char ch) {
        return static_cast<unsigned char>(ch) >= 0x20 && static_cast<unsigned char>(ch) < 0x7F;
    });
    std::size_t run = 0;
    CellStyle style;
    // Moves forward through the runs and does not go back, so it must be called with columns that
    // do not decrease.
    auto style_for = [&](std::uint32_t col) {
        while (run < line.runs.size() && line.runs[run].start <= col) {
            style = line.runs[run].style();
            ++run;
        }
        return style;
    };
    if (ascii) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(line.text.size(), columns));
        for (std::uint32_t i = 0; i < n; ++i) {
            const CellStyle s = style_for(i);
            auto& cell = row.cells[i];
            cell.c = static_cast<unsigned char>(line.text[i]);
            cell.fg = s.fg;
            cell.bg = s.bg;
            cell.flags = s.flags;
            if (style_needs_extra(s)) {
                cell.extra = row_add_extra(row, CellExtra{{}, s.underline, s.link});
            }
        }
        return;
    }
    std::uint32_t col = 0;
    auto it = chars_with_widths(line.text);
    CharWidth cw{};
    while (it.next(cw)) {
        if (cw.width == 0) {
            // Zero-width characters at the very start have no cell to join and are dropped.
            if (col > 0) {
                // A widening selector turns the cell before into a wide one; the width walk
                // has already given that cell its two columns.
                row_append_combining(row, col - 1, cw.c);
            }
            continue;
        }
        const auto w = static_cast<std::uint32_t>(cw.width);
        // Stops at the first character that does not fit, so a wide one is not split: at column 4
        // of 5, 4 + 2 exceeds 5. Skipping it instead would let later text slide into its place.
        if (col + w > columns) {
            break;
        }
        row_put_char(row, col, cw.c, style_for(col), w == 2);
        col += w;
    }
}

TermRow row_from_history_line(const HistoryLine& line, std::uint32_t columns)
{
    TermRow row;
    history_line_to_row(row, line, columns);
    return row;
}

} // namespace quorv::pty
