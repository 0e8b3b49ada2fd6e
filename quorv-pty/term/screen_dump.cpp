#include "quorv-pty/term/screen_dump.h"

#include "quorv-pty/term/modes.h"
#include "quorv-pty/term/row.h"
#include "quorv-pty/term/terminal.h"

namespace quorv::pty {

std::string row_dump(const TermRow& row)
{
    const HistoryLine line = row_to_history_line(row);
    std::string out;
    std::size_t run = 0;
    CellStyle current;
    std::uint32_t col = 0;
    auto it = chars_with_widths(line.text);
    CharWidth cw{};
    std::size_t start = 0;
    while (it.next(cw)) {
        if (cw.width > 0) {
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
    if (!(current == CellStyle{})) {
        out += "\x1b[0m";
    }
    return out;
}

std::string screen_dump(const Terminal& t)
{
    const auto& scr = t.screen();
    std::string out = "cursor " + std::to_string(scr.cursor.col) + "," +
                      std::to_string(scr.cursor.row) + "\n";
    for (const auto& row : scr.rows) {
        out += row.wrapped ? '+' : '|';
        out += row_dump(row);
        out += '\n';
    }
    return out;
}

} // namespace quorv::pty
