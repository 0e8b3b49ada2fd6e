/*
 * Turns rows, the scrollback and the shown screen into text with styles written inline. Both
 * whole-buffer dumps end in row_dump, which walks the compact line form of a row: characters on
 * one side, style runs keyed by start column on the other. Scrollback lines are already compact,
 * so they are rebuilt into rows first and take the same path.
 */
#include "quorv-pty/term/screen_dump.h"

#include "quorv-pty/term/modes.h"
#include "quorv-pty/term/row.h"
#include "quorv-pty/term/terminal.h"

#include <algorithm>

namespace quorv::pty {

std::string row_dump(const TermRow& row)
{
    HistoryLine line = row_to_history_line(row);
    // The blank a wide character left behind when it wrapped is layout: joined with the next
    // row, the line reads without it.
    if (row.wrapped && !row.cells.empty() &&
        (row.cells.back().flags & cell_flag::wrap_filler) != 0 && !line.text.empty() &&
        line.text.back() == ' ') {
        // The style runs stay untouched: one that starts at the removed column is never written,
        // because the loop below writes a style just before a character.
        line.text.pop_back();
    }
    std::string out;
    std::size_t run = 0;
    CellStyle current;
    std::uint32_t col = 0;
    auto it = chars_with_widths(line.text);
    CharWidth cw{};
    std::size_t start = 0;
    while (it.next(cw)) {
        // A zero-width character shares the cell before it, so it must neither advance col nor
        // open a run.
        if (cw.width > 0) {
            // A wide character can step over a run's start: from col 4 it moves to 6, and runs
            // starting at 5 and 6 are then both consumed here.
            while (run < line.runs.size() && line.runs[run].start <= col) {
                // The filler left by a wrapped wide character is layout, not a style.
                CellStyle style = line.runs[run].style();
                style.flags &= static_cast<std::uint16_t>(~cell_flag::wrap_filler);
                if (!(style == current)) {
                    current = style;
                    out += "\x1b[" + sgr_describe(current) + "m";
                }
                ++run;
            }
            col += static_cast<std::uint32_t>(cw.width);
        }
        out.append(line.text, start, it.position() - start);
        start = it.position();
    }
    // Each row starts from the default style, so a style still active at the end must be closed.
    if (!(current == CellStyle{})) {
        out += "\x1b[0m";
    }
    return out;
}

std::string scrollback_dump(const Terminal& t)
{
    std::string out;
    for (const auto& line : t.scrollback.lines) {
        out += line.wrapped ? '+' : '|';
        // An empty line has width 0 and is rebuilt at one column.
        out += row_dump(row_from_history_line(
            line,
            static_cast<std::uint32_t>(std::max<std::uint64_t>(text_cell_width(line.text), 1))));
        out += '\n';
    }
    return out;
}

std::string screen_dump(const Terminal& t)
{
    const auto& scr = t.screen();
    std::string out =
        "cursor " + std::to_string(scr.cursor.col) + "," + std::to_string(scr.cursor.row) + "\n";
    for (const auto& row : scr.rows) {
        out += row.wrapped ? '+' : '|';
        out += row_dump(row);
        out += '\n';
    }
    return out;
}

} // namespace quorv::pty
