/*
 * Applies the escape sequences that change terminal state: the pen, private modes, cursor style,
 * keyboard flags, saved cursors, the alternate screen and resets. Setting a mode and querying it
 * share one table from mode number to bit, so both agree on what a number means. Saving and
 * restoring the cursor act on the screen shown at that moment, which fixes the order of steps when
 * screens are switched. Answers are appended to the terminal's reply text, and changes that touch
 * the whole picture ask for a full redraw.
 */
#include "quorv-pty/term/modes.h"

#include "quorv-pty/term/editing.h"
#include "quorv-pty/term/reflow.h"
#include "quorv-pty/term/row.h"
#include "quorv-pty/term/terminal.h"

#include <algorithm>

namespace quorv::pty {

namespace {

// Limits instead of wrapping: 300 becomes 255, where a bare cast would give 44.
std::uint8_t clamp_byte(std::uint32_t v)
{
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(v, 255));
}

// The old style is cleared first, because the styles are numbers and not separate bits: going from
// 2 to 1 must give 1, not 3. Style 0 removes the underline.
void set_underline(CellStyle& pen, std::uint32_t style)
{
    pen.flags = static_cast<std::uint16_t>((pen.flags & ~cell_flag::underline_mask) |
                                           ((style & 7U) << cell_flag::underline_shift));
}

// Reads an extended colour starting at group `i`; returns the index of the last group used.
std::size_t parse_extended_color(const CsiParams& p, std::size_t i, TermColor& color)
{
    // With colons the whole colour sits in one group, so no later group is used up. An incomplete
    // one such as 38:5 leaves the colour as it was.
    const auto group = p.group(i);
    if (group.size() > 1) {
        if (group[1] == 5 && group.size() >= 3) {
            color = TermColor::palette(clamp_byte(group[2]));
        } else if (group[1] == 2 && group.size() == 5) {
            // Five fields mean that there is no colour space, as in 38:2:10:20:30, so red is field
            // 2.
            color =
                TermColor::rgb(clamp_byte(group[2]), clamp_byte(group[3]), clamp_byte(group[4]));
        } else if (group[1] == 2 && group.size() >= 6) {
            // With six or more fields, field 2 is the colour space and is skipped. 38:2::10:20:30
            // has it empty and red is field 3.
            color =
                TermColor::rgb(clamp_byte(group[3]), clamp_byte(group[4]), clamp_byte(group[5]));
        }
        return i;
    }
    if (i + 1 >= p.groups) {
        return i;
    }
    const auto kind = p.at(i + 1);
    if (kind == 5) {
        // Returning the group count ends the caller's loop. Otherwise the 5 of a cut off "38;5"
        // would be read as blink.
        if (i + 2 >= p.groups) {
            return p.groups;
        }
        color = TermColor::palette(clamp_byte(p.at(i + 2)));
        return i + 2;
    }
    if (kind == 2) {
        if (i + 4 >= p.groups) {
            return p.groups;
        }
        // For 38;2;300;20;30;1 this reads groups 2 to 4 as 255, 20 and 30 and returns 4. The
        // caller's loop then goes on with group 5, which is bold.
        color = TermColor::rgb(clamp_byte(p.at(i + 2)), clamp_byte(p.at(i + 3)),
                               clamp_byte(p.at(i + 4)));
        return i + 4;
    }
    // Only the unknown kind is skipped: in 38;9;1 the 9 does not turn on strike, but the 1 still
    // sets bold.
    return i + 1;
}

void set_mode_bit(Terminal& t, std::uint32_t bit, bool set)
{
    t.modes = set ? (t.modes | bit) : (t.modes & ~bit);
}

// A result of 0 means that the number has no bit here, and both callers test for it. Modes 9 and
// 1000 share one bit, so resetting either also ends the other.
std::uint32_t mode_bit(std::uint32_t mode)
{
    switch (mode) {
    case 1:
        return term_mode::app_cursor;
    case 5:
        return term_mode::reverse_video;
    case 9:
    case 1000:
        return term_mode::mouse_buttons;
    case 66:
        return term_mode::app_keypad;
    case 1002:
        return term_mode::mouse_drag;
    case 1003:
        return term_mode::mouse_motion;
    case 1004:
        return term_mode::focus_reports;
    case 1006:
        return term_mode::mouse_sgr;
    case 1007:
        return term_mode::alternate_scroll;
    case 2004:
        return term_mode::bracketed_paste;
    default:
        return 0;
    }
}

// The rows are blanked to the current width without passing the pen, so its background does not
// colour the cleared screen.
void reset_alternate_rows(Terminal& t)
{
    for (auto& row : t.alternate.rows) {
        row_reset(row, t.cols, {});
    }
}

// Tag 1 is a palette colour with its index in `r`, tag 2 is RGB. Other tags add nothing, because
// the leading "0" already stands for the default colour. The double colon leaves the colour space
// empty, a form that parse_extended_color reads back.
void append_color(std::string& out, const char* code, const TermColor& color)
{
    if (color.tag == 1) {
        out += ';';
        out += code;
        out += ":5:" + std::to_string(color.r);
    } else if (color.tag == 2) {
        out += ';';
        out += code;
        out += ":2::" + std::to_string(color.r) + ':' + std::to_string(color.g) + ':' +
               std::to_string(color.b);
    }
}

} // namespace

void term_sgr(Terminal& t, const CsiParams& p)
{
    auto& pen = t.pen;
    // No parameters mean the same as a single 0. The link outlives the reset because OSC 8 starts
    // and ends links, not SGR.
    if (p.groups == 0) {
        const auto link = pen.link;
        pen = CellStyle{};
        pen.link = link;
        return;
    }
    for (std::size_t i = 0; i < p.groups; ++i) {
        const std::uint32_t v = p.at(i);
        switch (v) {
        case 0: {
            const auto link = pen.link;
            pen = CellStyle{};
            pen.link = link;
            break;
        }
        case 1:
            pen.flags |= cell_flag::bold;
            break;
        case 2:
            pen.flags |= cell_flag::dim;
            break;
        case 3:
            pen.flags |= cell_flag::italic;
            break;
        case 4: {
            // The style comes after a colon: 4:3 selects style 3 and 4:0 turns the underline off.
            // Values above 5 fall back to a single underline.
            const auto group = p.group(i);
            if (group.size() > 1) {
                set_underline(pen, group[1] < 6 ? group[1] : 1);
            } else {
                set_underline(pen, 1);
            }
            break;
        }
        case 5:
        case 6:
            pen.flags |= cell_flag::blink;
            break;
        case 7:
            pen.flags |= cell_flag::inverse;
            break;
        case 8:
            pen.flags |= cell_flag::hidden;
            break;
        case 9:
            pen.flags |= cell_flag::strike;
            break;
        case 21:
            set_underline(pen, 2);
            break;
        // Bold and dim share this one off code, so both are cleared.
        case 22:
            pen.flags &= static_cast<std::uint16_t>(~(cell_flag::bold | cell_flag::dim));
            break;
        case 23:
            pen.flags &= static_cast<std::uint16_t>(~cell_flag::italic);
            break;
        case 24:
            set_underline(pen, 0);
            break;
        case 25:
            pen.flags &= static_cast<std::uint16_t>(~cell_flag::blink);
            break;
        case 27:
            pen.flags &= static_cast<std::uint16_t>(~cell_flag::inverse);
            break;
        case 28:
            pen.flags &= static_cast<std::uint16_t>(~cell_flag::hidden);
            break;
        case 29:
            pen.flags &= static_cast<std::uint16_t>(~cell_flag::strike);
            break;
        case 38:
            i = parse_extended_color(p, i, pen.fg);
            break;
        case 39:
            pen.fg = {};
            break;
        case 48:
            i = parse_extended_color(p, i, pen.bg);
            break;
        case 49:
            pen.bg = {};
            break;
        case 58:
            i = parse_extended_color(p, i, pen.underline);
            break;
        case 59:
            pen.underline = {};
            break;
        default:
            if (v >= 30 && v <= 37) {
                pen.fg = TermColor::palette(static_cast<std::uint8_t>(v - 30));
            } else if (v >= 40 && v <= 47) {
                pen.bg = TermColor::palette(static_cast<std::uint8_t>(v - 40));
            } else if (v >= 90 && v <= 97) {
                // The bright colours are palette entries 8 to 15: 91 - 82 = 9, and for the
                // background 101 - 92 = 9.
                pen.fg = TermColor::palette(static_cast<std::uint8_t>(v - 82));
            } else if (v >= 100 && v <= 107) {
                pen.bg = TermColor::palette(static_cast<std::uint8_t>(v - 92));
            }
            break;
        }
    }
}

void term_set_private_modes(Terminal& t, const CsiParams& p, bool set)
{
    // At most 16 modes are taken from one sequence; the rest are ignored.
    for (std::size_t i = 0; i < std::min<std::size_t>(p.groups, 16); ++i) {
        const std::uint32_t mode = p.at(i);
        // Fetched again for each mode, because an earlier one in the same sequence may have
        // switched the screen.
        auto& cur = t.cursor();
        switch (mode) {
        case 5:
            set_mode_bit(t, term_mode::reverse_video, set);
            // Reverse video changes the look of the whole screen, not just of rows marked dirty.
            t.full_redraw = true;
            break;
        case 6:
            t.origin_mode = set;
            // Setting and resetting both send the cursor home: to the top margin when set, to row
            // 0 when reset. With the region 3;6 that is row 2 or row 0.
            cur.row = set ? std::min(t.top, t.bottom - 1) : 0;
            cur.col = 0;
            cur.pending = false;
            break;
        case 7:
            // Turning wrapping on drops a pending wrap, so one left over from before does not take
            // effect at the next character.
            if (set && !t.autowrap) {
                cur.pending = false;
            }
            t.autowrap = set;
            break;
        case 12:
            t.cursor_blink = set ? 1 : 0;
            break;
        case 25:
            t.cursor_visible = set;
            break;
        case 47:
            // Unlike 1047, mode 47 shows the alternate screen with its old content. The cursor is
            // copied over so that writing goes on at the same position.
            if (set) {
                if (!t.alt_active) {
                    t.alternate.cursor = t.primary.cursor;
                    t.alt_active = true;
                    t.full_redraw = true;
                }
            } else {
                term_alt_screen(t, false, false);
            }
            break;
        case 1047:
            term_alt_screen(t, set, false);
            break;
        case 1048:
            if (set) {
                cursor_save(t);
            } else {
                cursor_restore(t);
            }
            break;
        case 1049:
            term_alt_screen(t, set, true);
            break;
        case 2026:
            t.synchronized_output = set;
            break;
        case 2031:
            t.color_scheme_reports = set;
            break;
        default:
            // Numbers without a bit are ignored.
            if (const auto bit = mode_bit(mode); bit != 0) {
                set_mode_bit(t, bit, set);
            }
            break;
        }
    }
}

int private_mode_state(const Terminal& t, std::uint32_t mode)
{
    auto flag = [](bool on) {
        return on ? 1 : 2;
    };
    switch (mode) {
    case 6:
        return flag(t.origin_mode);
    case 7:
        return flag(t.autowrap);
    case 12:
        // The value 2, which the resets use for the default blink, is reported as set; only 0
        // counts as off.
        return t.cursor_blink == 0 ? 2 : 1;
    case 25:
        return flag(t.cursor_visible);
    case 47:
    case 1047:
    case 1049:
        // The three numbers report the same state, whichever of them opened the alternate screen.
        return flag(t.alt_active);
    case 2026:
        return flag(t.synchronized_output);
    case 2031:
        return flag(t.color_scheme_reports);
    case 2027:
        // Mode 2027 cannot be switched: term_set_private_modes finds no case and no bit for it.
        return 3;
    default:
        if (const auto bit = mode_bit(mode); bit != 0) {
            return flag((t.modes & bit) != 0);
        }
        return 0;
    }
}

void term_alt_screen(Terminal& t, bool enter, bool with_cursor_save)
{
    if (enter) {
        // Entering a second time only clears the rows. The cursor is neither saved nor moved.
        if (t.alt_active) {
            reset_alternate_rows(t);
            t.full_redraw = true;
            return;
        }
        // This must come before the flag changes, because cursor_save writes to the shown screen
        // and the primary one has to receive the cursor.
        if (with_cursor_save) {
            cursor_save(t);
        }
        t.alt_active = true;
        reset_alternate_rows(t);
        // Text on the alternate screen starts where the primary cursor stood; after "main" that is
        // column 4.
        t.alternate.cursor = t.primary.cursor;
        t.full_redraw = true;
        return;
    }
    if (!t.alt_active) {
        return;
    }
    // The primary screen is fitted to the current size before it is shown, and before
    // cursor_restore clamps to that size. A true result is passed on as a history reset.
    if (term_resize_primary(t, t.cols, t.rows, ReflowHistory::Keep)) {
        t.history_reset = true;
    }
    // The flag has to change before the restore, which would otherwise read the alternate screen's
    // saved cursor.
    t.alt_active = false;
    if (with_cursor_save) {
        cursor_restore(t);
    }
    t.full_redraw = true;
}

// Each screen has one slot, and a new save overwrites it.
void cursor_save(Terminal& t)
{
    auto& scr = t.screen();
    scr.saved = SavedCursor{t.pen, scr.cursor, t.g0, t.g1, t.origin_mode, t.active_charset};
}

// The slot is copied and not emptied, so a restore can be repeated. With nothing saved, the
// defaults put the cursor home with a plain pen and reset the character sets and origin mode.
void cursor_restore(Terminal& t)
{
    auto& scr = t.screen();
    const SavedCursor saved = scr.saved.value_or(SavedCursor{});
    t.pen = saved.pen;
    scr.cursor = saved.cursor;
    t.g0 = saved.g0;
    t.g1 = saved.g1;
    t.origin_mode = saved.origin;
    t.active_charset = saved.active_charset;
    // The screen may have shrunk since the save: row 30 becomes 23 on 24 rows. Both sizes must be
    // at least 1, or the unsigned subtraction would wrap.
    scr.cursor.row = std::min(scr.cursor.row, t.rows - 1);
    scr.cursor.col = std::min(scr.cursor.col, t.cols - 1);
}

// Text and cursor position stay as they are. Of the mode bits only the application cursor and
// keypad ones are cleared, so mouse and paste modes survive. The pen is replaced whole, which also
// ends an open link, and only the shown screen loses its saved cursor.
void term_soft_reset(Terminal& t)
{
    t.pen = CellStyle{};
    t.top = 0;
    t.bottom = t.rows;
    t.origin_mode = false;
    t.autowrap = true;
    t.insert_mode = false;
    t.cursor_visible = true;
    t.g0 = Charset::Ascii;
    t.g1 = Charset::Ascii;
    t.active_charset = 0;
    t.modes &= ~(term_mode::app_cursor | term_mode::app_keypad);
    t.screen().saved.reset();
}

// Builds both screens anew at the current size and leaves the scrollback and the title alone.
void term_full_reset(Terminal& t)
{
    t.primary = screen_new(t.cols, t.rows);
    t.alternate = screen_new(t.cols, t.rows);
    t.alt_active = false;
    t.pushed_screen.reset();
    term_soft_reset(t);
    t.color_scheme_reports = false;
    // Replaces the whole set after the soft reset, which clears only two bits. Alternate scroll is
    // the one mode left on.
    t.modes = term_mode::alternate_scroll;
    t.cursor_blink = 2;
    t.cursor_shape = 255;
    t.synchronized_output = false;
    tab_stops_reset(t);
    // The event is sent only if a status was there to clear.
    if (!t.status.empty()) {
        t.status.clear();
        t.events.emplace_back(StatusChanged{});
    }
    t.full_redraw = true;
}

void term_report_color_scheme(Terminal& t)
{
    // Without the editor's colours there is nothing to judge, so no answer is sent.
    if (!t.editor_colours) {
        return;
    }
    const auto& bg = t.editor_colours->background;
    // The weights add up to 1000, so white gives 255000 and 127500 is the middle. A grey of 127
    // gives 127000 and counts as dark; 128 gives 128000 and counts as light.
    const bool dark = 299 * bg[0] + 587 * bg[1] + 114 * bg[2] < 127500;
    t.reply += dark ? "\x1b[?997;1n" : "\x1b[?997;2n";
}

void term_cursor_style(Terminal& t, std::uint32_t style)
{
    // Style 0 returns to the default, written as shape 255 and blink 2 just as in a full reset.
    if (style == 0) {
        t.cursor_shape = 255;
        t.cursor_blink = 2;
    } else if (style >= 7) {
        t.cursor_shape = 0;
        t.cursor_blink = 0;
    } else {
        // Styles 1 to 6 come in pairs, one pair for each shape, and the odd one blinks: 5 gives
        // shape 2 with blinking, 6 the same shape without it.
        t.cursor_shape = static_cast<std::uint8_t>((style - 1) / 2);
        t.cursor_blink = style % 2 == 1 ? 1 : 0;
    }
}

void term_keyboard_flags(Terminal& t, char marker, const CsiParams& p)
{
    auto& stack = t.screen().keyboard_flags;
    // Only the lowest flag is kept, so a later query does not report other flags that a program
    // asked for.
    const auto value = static_cast<std::uint8_t>(p.groups > 0 ? (p.at(0) & 1U) : 0U);
    switch (marker) {
    case '>':
        // A full stack drops its oldest entry, which bounds it at 16 however often a program
        // pushes.
        if (stack.size() >= 16) {
            stack.erase(stack.begin());
        }
        stack.push_back(value);
        break;
    case '<': {
        // A count of 0 pops one entry, and a count beyond the stack's size empties it.
        const std::uint32_t n = p.at(0) == 0 ? 1 : p.at(0);
        stack.resize(stack.size() > n ? stack.size() - n : 0);
        break;
    }
    case '=': {
        // There is no top entry to change yet, so the value becomes the first one.
        if (stack.empty()) {
            stack.push_back(value);
            break;
        }
        // Mode 2 adds the flag, mode 3 removes it, and other values replace the entry.
        const std::uint32_t mode = p.at(1);
        if (mode == 2) {
            stack.back() |= value;
        } else if (mode == 3) {
            stack.back() &= static_cast<std::uint8_t>(~value);
        } else {
            stack.back() = value;
        }
        break;
    }
    case '?':
        t.reply += "\x1b[?" + std::to_string(stack.empty() ? 0 : stack.back()) + "u";
        break;
    default:
        break;
    }
}

// The text starts with 0, so it gives the full style whatever was set before it. The link is not
// part of it.
std::string sgr_describe(const CellStyle& style)
{
    std::string out = "0";
    const std::pair<std::uint16_t, const char*> flags[] = {
        {cell_flag::bold, ";1"},   {cell_flag::dim, ";2"},     {cell_flag::italic, ";3"},
        {cell_flag::blink, ";5"},  {cell_flag::inverse, ";7"}, {cell_flag::hidden, ";8"},
        {cell_flag::strike, ";9"},
    };
    for (const auto& [bit, text] : flags) {
        if ((style.flags & bit) != 0) {
            out += text;
        }
    }
    const auto underline = (style.flags & cell_flag::underline_mask) >> cell_flag::underline_shift;
    if (underline >= 1 && underline <= 5) {
        out += ";4:" + std::to_string(underline);
    }
    append_color(out, "38", style.fg);
    append_color(out, "48", style.bg);
    append_color(out, "58", style.underline);
    return out;
}

} // namespace quorv::pty
