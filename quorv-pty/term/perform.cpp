/*
 * Carries out what the escape-sequence parser has recognised, changing the Terminal passed in and
 * appending answers to t.reply. Text goes through term_print or term_print_ascii, which measure it
 * against t.width_state and then start a new cell, join the previous one or widen it. Controls,
 * CSI and ESC sequences reset that state, so a later character is not measured against text from
 * before them. A DCS string needs its three calls in order: hook picks the kind of query, put
 * collects bytes, and unhook answers and clears both. Rows and cursor are reached through the
 * screen in use, and a line feed may change which row the cursor is on.
 */
#include "quorv-pty/term/perform.h"

#include "quorv-pty/term/editing.h"
#include "quorv-pty/term/modes.h"
#include "quorv-pty/term/osc.h"
#include "quorv-pty/term/row.h"
#include "quorv-pty/term/terminal.h"

#include <algorithm>
#include <string>

namespace quorv::pty {

namespace {

// DEC Special Graphics for 0x60..0x7E: the line-drawing set.
constexpr char32_t dec_graphics[31] = {
    0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B, 0x2518,
    0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C, 0x2524,
    0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,
};

Charset active_charset(const Terminal& t)
{
    return t.active_charset == 0 ? t.g0 : t.g1;
}

bool pen_needs_extra(const CellStyle& pen)
{
    return pen.underline.tag != 0 || pen.link != 0;
}

// Turns cells from `col` to the end into default blanks and marks `col` as the filler left
// behind by a character that wrapped.
void leave_wrap_filler(TermRow& row, std::uint32_t col)
{
    // If `col` holds the right half of a wide character, the pair is split first, because the fill
    // below would otherwise leave the left half at col - 1 without its partner. Column 0 has
    // nothing to its left, so the check is skipped there.
    if (col > 0) {
        const auto flags = row.cells[col].flags;
        if ((flags & cell_flag::wide_cont) != 0) {
            row_break_wide_at(row, col);
        }
    }
    std::fill(row.cells.begin() + col, row.cells.end(), blank_cell());
    // This has to follow the fill, which would overwrite the flag with that of a plain blank.
    row.cells[col].flags = cell_flag::wrap_filler;
    row.wrapped = true;
}

// Writes a character that starts its own cell, wrapping first if necessary. The wrap is lazy: a
// character in the last column leaves the cursor there with `pending` set, and the next new cell
// performs the line feed. At 80 columns, printing at column 79 gives end = 80, so the cursor stays
// at 79 and is pending.
void print_new_cell(Terminal& t, char32_t c, std::uint32_t w)
{
    // A wide character cannot fit on a one-column screen at all. Returning here also keeps t.cols
    // - w below from going under zero.
    if (w > t.cols) {
        return;
    }
    auto& scr = t.screen();
    auto& cur = scr.cursor;
    // With autowrap off a pending cursor is left alone, so the new character overwrites the last
    // column.
    if (cur.pending && t.autowrap) {
        scr.rows[cur.row].wrapped = true;
        term_line_feed(t);
        cur.col = 0;
        cur.pending = false;
    }
    // Reached by a wide character with one column left: at 80 columns, 79 + 2 = 81. Without
    // autowrap it backs up to column 78 and covers the last two cells; with autowrap the last cell
    // becomes filler and the character goes to the next row.
    if (cur.col + w > t.cols) {
        if (!t.autowrap) {
            cur.col = t.cols - w;
        } else {
            leave_wrap_filler(scr.rows[cur.row], cur.col);
            t.mark_dirty(cur.row);
            term_line_feed(t);
            cur.col = 0;
        }
    }
    // The row is looked up after the wrapping above, since a line feed can move the cursor to
    // another row.
    auto& row = scr.rows[cur.row];
    // Existing cells are shifted right by the width of the character before it is written, so that
    // it lands in the gap instead of replacing text.
    if (t.insert_mode) {
        row_insert_blanks(row, cur.col, w, t.pen.bg);
    }
    row_put_char(row, cur.col, c, t.pen, w == 2);
    t.mark_dirty(cur.row);
    const std::uint32_t end = cur.col + w;
    cur.col = std::min(end, t.cols - 1);
    cur.pending = end >= t.cols;
    t.last_printed = c;
}

// Attaches a combining character to the cell printed last. A pending cursor still stands on that
// cell; otherwise the cell is one to the left. At column 0 without a pending wrap there is no such
// cell in the row, and the character is dropped.
void print_join(Terminal& t, char32_t c)
{
    auto& scr = t.screen();
    auto& cur = scr.cursor;
    if (!cur.pending && cur.col == 0) {
        return;
    }
    const std::uint32_t target = cur.pending ? cur.col : cur.col - 1;
    row_append_combining(scr.rows[cur.row], target, c);
    t.mark_dirty(cur.row);
}

// Turns the narrow cell printed last into a wide one because `c`, such as an emoji presentation
// selector, changed its width. The target cell is found as in print_join. If there is a column to
// its right the cell grows in place; if it sits in the last column the whole character moves to
// the next row.
void print_widen(Terminal& t, char32_t c)
{
    auto& scr = t.screen();
    auto& cur = scr.cursor;
    if (!cur.pending && cur.col == 0) {
        return;
    }
    const std::uint32_t target = cur.pending ? cur.col : cur.col - 1;
    auto& row = scr.rows[cur.row];
    if (target + 2 <= t.cols) {
        // A continuation at target + 2 means a wide character begins at target + 1, the cell about
        // to be overwritten. That pair is split first so its right half is not left behind.
        if (target + 2 < t.cols && (row.cells[target + 2].flags & cell_flag::wide_cont) != 0) {
            row_break_wide_at(row, target + 1);
        }
        auto& cell = row.cells[target];
        cell.flags =
            static_cast<std::uint16_t>((cell.flags & ~cell_flag::wide_bits) | cell_flag::wide);
        auto& cont = row.cells[target + 1];
        // The right half copies colours and style flags from the left but carries no extra, which
        // stays with the first cell.
        cont = TermCell{
            U' ', cell.fg, cell.bg,
            static_cast<std::uint16_t>((cell.flags & ~cell_flag::wide_bits) | cell_flag::wide_cont),
            0};
        row_append_combining(row, target, c);
        t.mark_dirty(cur.row);
        // With 10 columns and the character at 0, the cursor goes to 2. With the character at 8,
        // target + 2 is 10, so the cursor stays at 9 and is pending.
        cur.col = std::min(target + 2, t.cols - 1);
        cur.pending = target + 2 >= t.cols;
        return;
    }
    // Nowhere to move the character: it stays narrow and `c` is dropped.
    if (t.cols < 2 || !t.autowrap) {
        return;
    }
    // Cell, style and combining text are copied out before leave_wrap_filler blanks the cell they
    // come from.
    const TermCell kept = row.cells[target];
    CellStyle style = cell_style(row, kept);
    std::string combining;
    // `extra` is a one-based index into the row's extras, with 0 for none, hence the range check
    // and the minus one.
    if (kept.extra != 0 && kept.extra <= row.extras.size()) {
        combining = row.extras[kept.extra - 1U].combining;
    }
    leave_wrap_filler(row, target);
    t.mark_dirty(cur.row);
    term_line_feed(t);
    auto& next = scr.rows[cur.row];
    row_put_char(next, 0, kept.c, style, true);
    std::size_t pos = 0;
    // Marks already on the character are put back one at a time and in order, before the one that
    // caused the widening.
    while (pos < combining.size()) {
        row_append_combining(next, 0, utf8_next_lenient(combining, pos));
    }
    row_append_combining(next, 0, c);
    t.mark_dirty(cur.row);
    // The character fills columns 0 and 1. On a two-column screen that reaches the margin, so the
    // cursor stays at 1 and is pending.
    cur.col = std::min<std::uint32_t>(2, t.cols - 1);
    cur.pending = t.cols < 3;
}

// Appends a mode report: 1 means set, 2 reset, 0 not recognised and 3 permanently set. The private
// form repeats the question mark of the query.
void reply_decrqm(Terminal& t, bool private_mode, std::uint32_t mode, int value)
{
    t.reply += private_mode ? "\x1b[?" : "\x1b[";
    t.reply += std::to_string(mode);
    t.reply += ';';
    t.reply += std::to_string(value);
    t.reply += "$y";
}

void window_op(Terminal& t, std::uint32_t op, std::uint32_t p2)
{
    auto numbers = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        t.reply +=
            "\x1b[" + std::to_string(a) + ';' + std::to_string(b) + ';' + std::to_string(c) + 't';
    };
    switch (op) {
    case 14:
        numbers(4, t.pixel_height, t.pixel_width);
        break;
    case 16:
        // Gives the cell size as height, then width. Fewer pixels than rows or columns, including
        // an unknown size of 0, is reported as 0; 480 pixels over 24 rows gives 20.
        numbers(6, t.pixel_height < t.rows ? 0 : t.pixel_height / t.rows,
                t.pixel_width < t.cols ? 0 : t.pixel_width / t.cols);
        break;
    case 18:
        numbers(8, t.rows, t.cols);
        break;
    case 22:
        // In xterm's numbering a second parameter of 1 means the icon title alone, which leaves
        // the title stack untouched here and in the pop below.
        if (p2 != 1) {
            term_title_push(t);
        }
        break;
    case 23:
        if (p2 != 1) {
            term_title_pop(t);
        }
        break;
    default:
        break;
    }
}

void device_status(Terminal& t, bool private_mode, std::uint32_t what)
{
    if (what == 5 && !private_mode) {
        t.reply += "\x1b[0n";
    } else if (what == 6) {
        const auto& cur = t.cursor();
        const std::uint32_t origin = t.origin_mode ? t.top : 0;
        // Under origin mode the row is counted from the top of the region. With region 4 to 10,
        // t.top is 3, and a cursor at row index 5 reports 5 + 1 - 3 = 3. A cursor above the region
        // reports 1, which also avoids unsigned wraparound.
        const std::uint32_t row = cur.row + 1 > origin ? cur.row + 1 - origin : 1;
        t.reply += private_mode ? "\x1b[?" : "\x1b[";
        t.reply += std::to_string(row) + ';' + std::to_string(cur.col + 1) + 'R';
    } else if (what == 996 && private_mode) {
        term_report_color_scheme(t);
    }
}

// Sets the scroll region from one-based, inclusive parameters, where a missing or zero bottom
// means the last row. It is stored as a zero-based top and an exclusive bottom, so 4;10 becomes
// top 3 and bottom 10. A region of fewer than two rows is refused and leaves both region and
// cursor unchanged.
void set_region(Terminal& t, const CsiParams& p)
{
    const std::uint32_t top = p.at(0) == 0 ? 1 : p.at(0);
    std::uint32_t bottom = (p.groups < 2 || p.at(1) == 0) ? t.rows : p.at(1);
    bottom = std::min(bottom, t.rows);
    if (top >= bottom) {
        return;
    }
    t.top = top - 1;
    t.bottom = bottom;
    auto& cur = t.cursor();
    // Setting a region also homes the cursor, to the top of the region in origin mode and
    // otherwise to the top of the screen.
    cur.row = t.origin_mode ? std::min(t.top, t.rows - 1) : 0;
    cur.col = 0;
    cur.pending = false;
}

void ansi_modes(Terminal& t, const CsiParams& p, bool set)
{
    // Parameters after the sixteenth are not looked at.
    for (std::size_t i = 0; i < std::min<std::size_t>(p.groups, 16); ++i) {
        if (p.at(i) == 4) {
            t.insert_mode = set;
        } else if (p.at(i) == 20) {
            t.modes = set ? (t.modes | term_mode::newline) : (t.modes & ~term_mode::newline);
        }
    }
}

// Handles CSI sequences that have neither a private marker nor intermediates. Positions arrive
// one-based and are turned into zero-based ones, with 0 read as 1.
void csi_plain(Terminal& t, const CsiParams& p, char final_byte)
{
    const std::uint32_t p1 = p.at(0);
    const std::uint32_t p2 = p.at(1);
    // For the movement, insert, delete and scroll commands, a count of 0 means 1. Erase and report
    // commands use p1 itself, because 0 is a distinct choice there.
    const std::uint32_t n = p1 == 0 ? 1 : p1;
    auto& cur = t.cursor();
    switch (final_byte) {
    case '@':
        row_insert_blanks(t.screen().rows[cur.row], cur.col, n, t.pen.bg);
        t.mark_dirty(cur.row);
        break;
    case 'A':
        cursor_up(t, n);
        break;
    case 'B':
    case 'e':
        cursor_down(t, n);
        break;
    case 'C':
    case 'a':
        // The sum is made in 64 bits so that a huge count stops at the last column instead of
        // wrapping round to a small one.
        cur.col = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(cur.col) + n, t.cols - 1));
        cursor_clamp(t);
        break;
    case 'D':
        cur.col = cur.col > n ? cur.col - n : 0;
        cursor_clamp(t);
        break;
    case 'E':
        cursor_down(t, n);
        cur.col = 0;
        cursor_clamp(t);
        break;
    case 'F':
        cursor_up(t, n);
        cur.col = 0;
        cursor_clamp(t);
        break;
    case 'G':
    case '`':
        cur.col = p1 == 0 ? 0 : p1 - 1;
        cursor_clamp(t);
        break;
    case 'H':
    case 'f':
        cursor_goto(t, p1 == 0 ? 0 : p1 - 1, p2 == 0 ? 0 : p2 - 1);
        break;
    case 'I':
        tab_forward(t, n);
        break;
    case 'J':
        term_erase_display(t, p1);
        break;
    case 'K':
        term_erase_line(t, p1);
        break;
    case 'L':
        term_insert_lines(t, n);
        break;
    case 'M':
        term_delete_lines(t, n);
        break;
    case 'P':
        row_delete_cells(t.screen().rows[cur.row], cur.col, n, t.pen.bg);
        t.mark_dirty(cur.row);
        break;
    case 'S':
        term_scroll_up(t, n);
        break;
    case 'T':
        // With more parameters this final byte is xterm's mouse highlight tracking request, not a
        // scroll.
        if (p.groups <= 1) {
            term_scroll_down(t, n);
        }
        break;
    case 'X':
        term_erase_cells(t, cur.row, cur.col, cur.col + n);
        break;
    case 'Z':
        tab_backward(t, n);
        break;
    case 'b':
        // Repeats the last character that started a cell; nothing happens before one was printed.
        // The count is capped at the number of cells on the screen, so 1000 on a 2 by 2 screen
        // prints 4.
        if (t.last_printed) {
            const std::uint64_t count =
                std::min<std::uint64_t>(n, static_cast<std::uint64_t>(t.rows) * t.cols);
            t.repeat_counter += count;
            // Copied, because each term_print call can assign t.last_printed again.
            const char32_t c = *t.last_printed;
            for (std::uint64_t i = 0; i < count; ++i) {
                term_print(t, c);
            }
        }
        break;
    case 'c':
        if (p1 == 0) {
            t.reply += "\x1b[?62;22c";
        }
        break;
    case 'd':
        cursor_goto_row(t, p1 == 0 ? 0 : p1 - 1);
        break;
    case 'g':
        if (p1 == 0 && cur.col < t.tab_stops.size()) {
            t.tab_stops[cur.col] = 0;
        } else if (p1 == 3) {
            std::fill(t.tab_stops.begin(), t.tab_stops.end(), 0);
        }
        break;
    case 'h':
    case 'l':
        ansi_modes(t, p, final_byte == 'h');
        break;
    case 'm':
        term_sgr(t, p);
        break;
    case 'n':
        device_status(t, false, p1);
        break;
    case 'r':
        set_region(t, p);
        break;
    case 's':
        cursor_save(t);
        break;
    case 't':
        window_op(t, p1, p2);
        break;
    case 'u':
        cursor_restore(t);
        break;
    default:
        break;
    }
}

} // namespace

void term_print(Terminal& t, char32_t c)
{
    auto& scr = t.screen();
    auto& cur = scr.cursor;
    const Charset charset = active_charset(t);
    // Fast path for plain ASCII that cannot wrap: the cursor is neither pending nor in the last
    // column, so moving it by one keeps it on the row.
    if (c >= 0x20 && c < 0x7F && !t.insert_mode && charset == Charset::Ascii && !cur.pending &&
        cur.col + 1 < t.cols) {
        auto& row = scr.rows[cur.row];
        auto& cell = row.cells[cur.col];
        // Direct assignment suits a narrow cell and a pen without underline colour or link. In the
        // other cases row_put_char does the write, with the extra data and wide pairs in mind.
        if (!pen_needs_extra(t.pen) && (cell.flags & cell_flag::wide_bits) == 0) {
            cell = TermCell{c, t.pen.fg, t.pen.bg, t.pen.flags, 0};
        } else {
            row_put_char(row, cur.col, c, t.pen, false);
        }
        t.mark_dirty(cur.row);
        ++cur.col;
        t.last_printed = c;
        // Recorded as char_width_step would need it, so that a combining mark arriving next is
        // measured against this character.
        t.width_state = {WidthState::Kind::Narrow, c};
        return;
    }
    // Translation happens before measuring. With line drawing selected, 'q' is 0x71, index 17,
    // which gives U+2500; '_' at 0x5F lies outside the table and stays as it is.
    if (charset == Charset::DecGraphics && c >= 0x60 && c <= 0x7E) {
        c = dec_graphics[c - 0x60];
    }
    switch (char_width_step(t.width_state, c)) {
    case WidthStep::NewNarrow:
        print_new_cell(t, c, 1);
        break;
    case WidthStep::NewWide:
        print_new_cell(t, c, 2);
        break;
    case WidthStep::Join:
        print_join(t, c);
        break;
    case WidthStep::Widen:
        print_widen(t, c);
        break;
    }
}

// Fills cells directly until it meets the last column or a wide cell, then hands one character to
// term_print and tries again. Each pass consumes at least one byte, so the loop ends. On an empty
// 80-column row, 100 characters go as 79 directly, the 80th and 81st through term_print, which
// sets and then performs the wrap, and the rest directly again.
void term_print_ascii(Terminal& t, std::string_view run)
{
    std::size_t i = 0;
    const std::size_t n = run.size();
    while (i < n) {
        // Looked up again on each pass, since term_print can wrap and scroll, which changes the
        // current row.
        auto& scr = t.screen();
        auto& cur = scr.cursor;
        if (!t.insert_mode && active_charset(t) == Charset::Ascii && !cur.pending &&
            !pen_needs_extra(t.pen)) {
            auto* cells = scr.rows[cur.row].cells.data();
            TermCell proto{0, t.pen.fg, t.pen.bg, t.pen.flags, 0};
            std::uint32_t col = cur.col;
            const std::uint32_t last = t.cols - 1;
            const std::size_t start = i;
            while (i < n && col < last && (cells[col].flags & cell_flag::wide_bits) == 0) {
                proto.c = static_cast<unsigned char>(run[i]);
                cells[col] = proto;
                ++col;
                ++i;
            }
            // Brings cursor, dirty mark, last character and width state to where they would be had
            // each character gone through term_print.
            if (i != start) {
                cur.col = col;
                t.mark_dirty(cur.row);
                const char32_t c = static_cast<unsigned char>(run[i - 1]);
                t.last_printed = c;
                t.width_state = {WidthState::Kind::Narrow, c};
            }
        }
        if (i < n) {
            term_print(t, static_cast<unsigned char>(run[i]));
            ++i;
        }
    }
}

void term_execute(Terminal& t, std::uint8_t byte)
{
    t.width_state = {};
    auto& cur = t.cursor();
    switch (byte) {
    case 0x07:
        t.events.emplace_back(Bell{});
        break;
    case 0x08:
        cur.col = cur.col > 0 ? cur.col - 1 : 0;
        cursor_clamp(t);
        break;
    case 0x09:
        // In the last column a tab has nowhere to go, so tab_forward is skipped.
        if (cur.col + 1 < t.cols) {
            tab_forward(t, 1);
        }
        cursor_clamp(t);
        break;
    case 0x0A:
    case 0x0B:
    case 0x0C:
        term_line_feed(t);
        // In newline mode a line feed also returns to column 0.
        if ((t.modes & term_mode::newline) != 0) {
            t.cursor().col = 0;
        }
        break;
    case 0x0D:
        cur.col = 0;
        cursor_clamp(t);
        break;
    case 0x0E:
        t.active_charset = 1;
        break;
    case 0x0F:
        t.active_charset = 0;
        break;
    default:
        break;
    }
}

// Splits off a leading private marker and routes the sequence by marker, intermediates and final
// byte. Combinations that match nothing are silently dropped. A sequence flagged `ignore` is
// dropped whole, before any state changes.
void term_csi_dispatch(Terminal& t, const CsiParams& params, std::string_view intermediates,
                       bool ignore, char final_byte)
{
    if (ignore) {
        return;
    }
    t.width_state = {};
    char marker = 0;
    // `intermediates` is a view held by value, so removing the marker affects this function alone.
    if (!intermediates.empty() &&
        std::string_view("<=>?").find(intermediates[0]) != std::string_view::npos) {
        marker = intermediates[0];
        intermediates.remove_prefix(1);
    }
    if (marker == 0 && intermediates.empty()) {
        csi_plain(t, params, final_byte);
        return;
    }
    const std::uint32_t p1 = params.at(0);
    if (intermediates.empty()) {
        switch (final_byte) {
        case 'h':
        case 'l':
            if (marker == '?') {
                term_set_private_modes(t, params, final_byte == 'h');
            }
            return;
        // The private forms of the two erase commands do the same as the plain ones.
        case 'J':
            if (marker == '?') {
                term_erase_display(t, p1);
            }
            return;
        case 'K':
            if (marker == '?') {
                term_erase_line(t, p1);
            }
            return;
        case 'c':
            if (marker == '>' && p1 == 0) {
                t.reply += "\x1b[>1;10;0c";
            }
            return;
        case 'n':
            if (marker == '?') {
                device_status(t, true, p1);
            }
            return;
        case 'q':
            if (marker == '>') {
                t.reply += "\x1bP>|quorv ";
                t.reply += term_version_text;
                t.reply += "\x1b\\";
            }
            return;
        case 'u':
            term_keyboard_flags(t, marker, params);
            return;
        default:
            return;
        }
    }
    if (intermediates == "!" && marker == 0 && final_byte == 'p') {
        term_soft_reset(t);
    } else if (intermediates == "$" && final_byte == 'p' && marker == 0) {
        // Two ANSI modes are known here, 4 and 20; others answer 0. After 4 has been set, asking
        // for 4 yields 4;1.
        const int value = p1 == 4    ? (t.insert_mode ? 1 : 2)
                          : p1 == 20 ? ((t.modes & term_mode::newline) != 0 ? 1 : 2)
                                     : 0;
        reply_decrqm(t, false, p1, value);
    } else if (intermediates == "$" && final_byte == 'p' && marker == '?') {
        reply_decrqm(t, true, p1, private_mode_state(t, p1));
    } else if (intermediates == " " && final_byte == 'q' && marker == 0) {
        term_cursor_style(t, p1);
    }
}

void term_esc_dispatch(Terminal& t, std::string_view intermediates, char final_byte)
{
    t.width_state = {};
    if (intermediates.size() >= 2) {
        return;
    }
    auto& cur = t.cursor();
    if (intermediates.empty()) {
        switch (final_byte) {
        case '7':
            cursor_save(t);
            break;
        case '8':
            cursor_restore(t);
            break;
        case '=':
            t.modes |= term_mode::app_keypad;
            break;
        case '>':
            t.modes &= ~term_mode::app_keypad;
            break;
        case 'D':
            term_line_feed(t);
            break;
        case 'E':
            term_line_feed(t);
            t.cursor().col = 0;
            cursor_clamp(t);
            break;
        case 'H':
            if (cur.col < t.tab_stops.size()) {
                t.tab_stops[cur.col] = 1;
            }
            break;
        case 'M':
            // Moves up one row, scrolling the region when the cursor is on its top row. A cursor
            // above the region moves up without scrolling and stops at row 0.
            if (cur.row == t.top) {
                term_scroll_down(t, 1);
            } else if (cur.row > 0) {
                --cur.row;
            }
            t.cursor().pending = false;
            break;
        case 'c':
            term_full_reset(t);
            break;
        default:
            break;
        }
        return;
    }
    const char inter = intermediates[0];
    if (inter == '(' || inter == ')') {
        // '0' selects line drawing; any other final byte selects ASCII, whatever character set it
        // names.
        const Charset set = final_byte == '0' ? Charset::DecGraphics : Charset::Ascii;
        (inter == '(' ? t.g0 : t.g1) = set;
    } else if (inter == '#' && final_byte == '8') {
        // Screen alignment test: fills the screen with E in default style, drops the scroll region
        // and origin mode, and homes the cursor. One full redraw replaces marking rows one by one.
        auto& scr = t.screen();
        for (auto& row : scr.rows) {
            row_reset(row, t.cols, {});
            for (auto& cell : row.cells) {
                cell.c = U'E';
            }
        }
        t.top = 0;
        t.bottom = t.rows;
        t.origin_mode = false;
        scr.cursor = {};
        t.full_redraw = true;
    }
}

void term_dcs_hook(Terminal& t, const CsiParams& /*params*/, std::string_view intermediates,
                   bool ignore, char final_byte)
{
    // Cleared before the checks, so a rejected string does not leave the data or kind of an
    // earlier one in place.
    t.dcs_data.clear();
    t.dcs_kind = DcsKind::None;
    if (ignore || final_byte != 'q') {
        return;
    }
    if (intermediates == "+") {
        t.dcs_kind = DcsKind::CapabilityQuery;
    } else if (intermediates == "$") {
        t.dcs_kind = DcsKind::SettingQuery;
    }
}

void term_dcs_put(Terminal& t, std::uint8_t byte)
{
    // Bytes of an unrecognised string, and those after the first 1024, are dropped.
    if (t.dcs_kind != DcsKind::None && t.dcs_data.size() < 1024) {
        t.dcs_data.push_back(static_cast<char>(byte));
    }
}

namespace {

// Accepts a non-empty run of hex digit pairs. The caller echoes an item back into the reply, so
// this check keeps other bytes out of it.
bool is_hex_item(std::string_view item)
{
    return !item.empty() && item.size() % 2 == 0 &&
           std::all_of(item.begin(), item.end(), [](char ch) {
               return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') ||
                      (ch >= 'A' && ch <= 'F');
           });
}

void answer_setting_query(Terminal& t)
{
    const std::string_view data = t.dcs_data;
    std::string body;
    if (data == "m") {
        body = sgr_describe(t.pen) + "m";
    } else if (data == "r") {
        // The stored bottom is exclusive and so already equals the one-based last row: top 0 and
        // bottom 24 give 1;24.
        body = std::to_string(t.top + 1) + ';' + std::to_string(t.bottom) + 'r';
    } else if (data == " q") {
        const std::uint8_t shape = t.cursor_shape == 255 ? 0 : t.cursor_shape;
        const bool blinking = t.cursor_blink != 0;
        // Rebuilds the cursor style number, where each shape has a blinking odd and a steady even
        // value. Shape 1 blinking gives 1 * 2 + 1 = 3; the default, 255, counts as shape 0.
        body = std::to_string(shape * 2 + (blinking ? 1 : 2)) + " q";
    } else {
        t.reply += "\x1bP0$r\x1b\\";
        return;
    }
    t.reply += "\x1bP1$r" + body + "\x1b\\";
}

// Refuses each capability separately, echoing its name if it is valid hex. The query 544e;zz gets
// one reply naming 544e and one without a name, and an empty query still gets one reply.
void answer_capability_query(Terminal& t)
{
    std::string_view rest = t.dcs_data;
    while (true) {
        const auto semi = rest.find(';');
        const std::string_view item = rest.substr(0, semi);
        t.reply += "\x1bP0+r";
        if (is_hex_item(item)) {
            t.reply += item;
        }
        t.reply += "\x1b\\";
        if (semi == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(semi + 1);
    }
}

} // namespace

void term_dcs_unhook(Terminal& t)
{
    if (t.dcs_kind == DcsKind::SettingQuery) {
        answer_setting_query(t);
    } else if (t.dcs_kind == DcsKind::CapabilityQuery) {
        answer_capability_query(t);
    }
    t.dcs_kind = DcsKind::None;
    t.dcs_data.clear();
}

} // namespace quorv::pty
