/*
 * Fits the primary screen and its scrollback to a new size. If the width is unchanged, lines just
 * move between scrollback and screen. Otherwise scrollback lines and then screen rows are fed,
 * oldest first, to a Reflower, which joins wrapped rows into logical lines and cuts them again at
 * the new width. Its output is one list, split at a chosen index into new scrollback and new
 * screen. The cursor is followed through this as a tracked position, and finish_cursor turns it
 * back into a real cursor at the end.
 */
#include "quorv-pty/term/reflow.h"

#include "quorv-pty/term/row.h"
#include "quorv-pty/term/terminal.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

namespace quorv::pty {

namespace {

using OutLine = std::variant<HistoryLine, TermRow>;

// `line` is an index into Reflower::out, not a screen row. `col` may equal the width, which means
// just past the last column.
struct CursorResult {
    std::size_t line = 0;
    std::uint32_t col = 0;
};

// Combines the marks of the rows that form one logical line. `later` calls the given visitor for
// the second and following marks, in order. Flags are united, the exit code comes from the last
// row that ends a command, and the command id is the first row's or, if that is 0, the first
// nonzero one on a later prompt start.
RowMark merge_marks(const RowMark& first, auto&& later)
{
    RowMark merged = first;
    bool have_id = first.command_id != 0;
    later([&](const RowMark& m) {
        merged.flags |= m.flags;
        if ((m.flags & mark_flag::command_end) != 0) {
            merged.exit_code = m.exit_code;
        }
        if (!have_id && (m.flags & mark_flag::prompt_start) != 0 && m.command_id != 0) {
            merged.command_id = m.command_id;
            have_id = true;
        }
    });
    return merged;
}

// Decides whether a line can be reflowed as text, where one byte is one column. Filler, background
// colours, underline colours and links need the slower route through cells.
bool is_plain_ascii(const HistoryLine& line)
{
    for (const auto& run : line.runs) {
        if ((run.flags & cell_flag::wrap_filler) != 0 || run.bg.tag != 0 ||
            run.underline.tag != 0 || run.link != 0) {
            return false;
        }
    }
    return std::all_of(line.text.begin(), line.text.end(), [](char ch) {
        return static_cast<unsigned char>(ch) >= 0x20 && static_cast<unsigned char>(ch) < 0x7F;
    });
}

// A cell taken out of its row together with its extra data, since the index in the cell means
// something in that row's table alone.
struct Collected {
    TermCell cell;
    std::optional<CellExtra> extra;
};

// Collects the parts of one logical line until a part that is not wrapped ends it. Parts are held
// either as text in m_pieces or as cells in m_rows, not in both: once a part needs cells, earlier
// text is converted and later parts follow as rows.
class Reflower {
public:
    Reflower(std::uint32_t old_cols, std::uint32_t width, bool pending)
        : m_old_cols(old_cols)
        , m_width(width)
        , m_pending(pending)
    {
    }

    std::vector<OutLine> out;
    std::optional<CursorResult> cursor;

    bool has_pending() const { return !m_rows.empty() || !m_pieces.empty(); }

    void scrollback_line(HistoryLine line)
    {
        if (!m_rows.empty()) {
            const bool wrapped = line.wrapped;
            m_rows.push_back(rebuild(line));
            if (!wrapped) {
                flush_rows(false);
            }
            return;
        }
        // A complete line that fits passes through unchanged. The byte count is tried first
        // because it is cheaper than measuring columns.
        if (m_pieces.empty() && !line.wrapped &&
            (line.text.size() <= m_width || text_cell_width(line.text) <= m_width)) {
            out.emplace_back(std::move(line));
            return;
        }
        if (!is_plain_ascii(line)) {
            // Earlier pieces are converted first so that this line ends up behind them.
            pieces_to_rows();
            const bool wrapped = line.wrapped;
            m_rows.push_back(rebuild(line));
            if (!wrapped) {
                flush_rows(false);
            }
            return;
        }
        const bool wrapped = line.wrapped;
        m_pieces.push_back(std::move(line));
        if (!wrapped) {
            flush_pieces(false);
        }
    }

    void screen_row(TermRow row, std::optional<std::uint32_t> tracked_col)
    {
        // This must come before the index is taken below, because it can add rows to m_rows.
        pieces_to_rows();
        if (tracked_col) {
            m_tracked = {m_rows.size(), *tracked_col};
        }
        const bool wrapped = row.wrapped;
        m_rows.push_back(std::move(row));
        if (!wrapped) {
            flush_rows(false);
        }
    }

    // A row of the prompt region keeps its layout: the shell redraws it.
    void fixed_row(TermRow row, std::optional<std::uint32_t> tracked_col)
    {
        // Closes the line being collected, so that this row is not joined to it and out.size() is
        // the index this row will get.
        finish(false);
        row_set_width(row, m_width);
        if (tracked_col) {
            cursor = CursorResult{out.size(), std::min(m_width - 1, *tracked_col)};
        }
        out.emplace_back(std::move(row));
    }

    // Flushes what is still held. `continues` says that the logical line goes on in something fed
    // later: its end is then not trimmed and its last output line stays marked as wrapped.
    void finish(bool continues)
    {
        if (!m_pieces.empty()) {
            flush_pieces(continues);
        }
        if (!m_rows.empty()) {
            flush_rows(continues);
        }
    }

private:
    TermRow rebuild(const HistoryLine& line) const
    {
        // A wrapped line holds every cell of its row; one cut short at a history boundary is
        // rebuilt at its own width so that no blanks appear inside the logical line.
        const auto width = line.wrapped ? static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                              m_old_cols, text_cell_width(line.text)))
                                        : m_old_cols;
        // At least one column, so that a wrapped line with empty text still gives a row.
        return row_from_history_line(line, std::max<std::uint32_t>(width, 1));
    }

    void pieces_to_rows()
    {
        for (const auto& piece : m_pieces) {
            m_rows.push_back(rebuild(piece));
        }
        m_pieces.clear();
    }

    void flush_pieces(bool continues);
    void flush_rows(bool continues);

    std::uint32_t m_old_cols;
    std::uint32_t m_width;
    bool m_pending;
    std::vector<TermRow> m_rows;
    std::vector<HistoryLine> m_pieces;
    std::optional<std::pair<std::size_t, std::uint32_t>> m_tracked;
};

// Appends a style change at `offset`; a run is in force until the next one starts. A second change
// at the same offset replaces the first, and a change to the style already in force adds nothing.
// Text before the first run has the default style.
void add_run(std::vector<StyleRun>& runs, std::uint32_t offset, const CellStyle& style)
{
    if (!runs.empty() && runs.back().start == offset) {
        runs.back() = {style.fg,    style.bg,   style.underline,
                       style.flags, style.link, static_cast<std::uint16_t>(offset)};
        return;
    }
    const CellStyle current = runs.empty() ? CellStyle{} : runs.back().style();
    if (style == current) {
        return;
    }
    runs.push_back({style.fg, style.bg, style.underline, style.flags, style.link,
                    static_cast<std::uint16_t>(std::min<std::uint32_t>(offset, 65535))});
}

// Finds the length without trailing blanks, stopping at a blank whose style has flags, since such
// a blank can be visible. Runs must be sorted by start. Background colour needs no check, because
// is_plain_ascii sends those lines elsewhere. Plain "ab" followed by two spaces gives 2, and all
// blanks give 0.
std::size_t trimmed_length(const std::string& text, const std::vector<StyleRun>& runs,
                           std::size_t base, const std::vector<StyleRun>& joined_runs,
                           bool use_joined)
{
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') {
        CellStyle style;
        const auto& list = use_joined ? joined_runs : runs;
        const std::size_t col = (use_joined ? base : 0) + end - 1;
        for (const auto& run : list) {
            if (run.start > col) {
                break;
            }
            style = run.style();
        }
        if (style.flags != 0) {
            break;
        }
        --end;
    }
    return end;
}

// Joins the collected text and cuts it at the new width. The caller must make sure that m_pieces
// is not empty.
void Reflower::flush_pieces(bool continues)
{
    const RowMark mark = merge_marks(m_pieces.front().mark, [&](auto&& visit) {
        for (std::size_t i = 1; i < m_pieces.size(); ++i) {
            visit(m_pieces[i].mark);
        }
    });
    std::string text;
    std::vector<StyleRun> runs;
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        const auto& piece = m_pieces[i];
        const bool last = i + 1 == m_pieces.size() && !continues;
        std::size_t length = 0;
        if (!last) {
            length =
                piece.wrapped ? std::min<std::size_t>(piece.text.size(), m_old_cols) : m_old_cols;
        } else {
            length = trimmed_length(piece.text, piece.runs, 0, runs, false);
        }
        const auto base = static_cast<std::uint32_t>(text.size());
        // A piece that starts in default style needs an explicit change here, or the style ending
        // the previous piece would run on into it.
        if (piece.runs.empty() || piece.runs.front().start > 0) {
            add_run(runs, base, CellStyle{});
        }
        for (const auto& run : piece.runs) {
            if (run.start < length) {
                add_run(runs, base + run.start, run.style());
            }
        }
        text.append(piece.text, 0, std::min(length, piece.text.size()));
        text.resize(base + length, ' ');
    }
    m_pieces.clear();

    const std::size_t n = text.size();
    // Rounds up, with one line for empty text so that a blank line survives. For 200 characters at
    // width 80, 279 / 80 gives 3 lines of 80, 80 and 40.
    const std::size_t count = n == 0 ? 1 : (n + m_width - 1) / m_width;
    std::size_t run_index = 0;
    CellStyle in_force;
    for (std::size_t k = 0; k < count; ++k) {
        HistoryLine line;
        const std::size_t begin = k * m_width;
        const std::size_t end = std::min(n, begin + m_width);
        // Finds the style in force where this slice begins. Each output line stands alone, so the
        // style is repeated at its offset 0.
        while (run_index < runs.size() && runs[run_index].start <= begin) {
            in_force = runs[run_index].style();
            ++run_index;
        }
        add_run(line.runs, 0, in_force);
        // Uses its own index, leaving run_index for the next slice, whose starting style depends
        // on these same runs.
        for (std::size_t r = run_index; r < runs.size() && runs[r].start < end; ++r) {
            add_run(line.runs, static_cast<std::uint32_t>(runs[r].start - begin), runs[r].style());
        }
        line.text.assign(text, begin, end - begin);
        const bool last = k + 1 == count;
        // Trimmed again because an earlier, full piece may end in blanks that now fall at the end
        // of the last line.
        if (last && !continues) {
            line.text.resize(trimmed_length(line.text, line.runs, 0, line.runs, false));
        }
        line.wrapped = !last || continues;
        if (k == 0) {
            line.mark = mark;
        }
        if (line.runs.size() == 1 && line.runs.front().style() == CellStyle{}) {
            line.runs.clear();
        }
        out.emplace_back(std::move(line));
    }
}

// Cell-by-cell counterpart of flush_pieces, which also follows the cursor. It first gathers the
// cells of all rows into one list, then places them at the new width. m_rows must not be empty.
void Reflower::flush_rows(bool continues)
{
    const RowMark mark = merge_marks(m_rows.front().mark, [&](auto&& visit) {
        for (std::size_t i = 1; i < m_rows.size(); ++i) {
            visit(m_rows[i].mark);
        }
    });
    std::vector<Collected> cells;
    std::optional<std::size_t> tracked_index;
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        auto& row = m_rows[r];
        const bool last = r + 1 == m_rows.size() && !continues;
        auto end = static_cast<std::uint32_t>(row.cells.size());
        std::optional<std::uint32_t> tracked_col;
        if (m_tracked && m_tracked->first == r) {
            tracked_col = m_tracked->second;
        }
        if (last) {
            end = row_content_length(row);
            if (tracked_col) {
                // Blanks between the text and the cursor are kept, so the cursor does not slide
                // left to the end of the text. With content length 1 and the cursor at column 2,
                // two cells are kept.
                end =
                    std::max(end, std::min<std::uint32_t>(
                                      *tracked_col, static_cast<std::uint32_t>(row.cells.size())));
            }
        }
        for (std::uint32_t c = 0; c < end; ++c) {
            auto& cell = row.cells[c];
            if (tracked_col && *tracked_col == c) {
                tracked_index = cells.size();
                // A cursor on the right half of a wide character follows the character itself,
                // which was collected just before.
                if ((cell.flags & cell_flag::wide_cont) != 0 && !cells.empty()) {
                    tracked_index = cells.size() - 1;
                }
            }
            // Right halves are left out here and made anew when the character is placed.
            if ((cell.flags & cell_flag::wide_cont) != 0) {
                continue;
            }
            // Filler existed because a wide character did not fit at the old width. Keeping it
            // would put a gap inside the joined line.
            if (!last && (cell.flags & cell_flag::wrap_filler) != 0 && cell.c == U' ') {
                continue;
            }
            Collected item{cell, std::nullopt};
            if (cell.extra != 0 && cell.extra <= row.extras.size()) {
                item.extra = std::move(row.extras[cell.extra - 1U]);
            }
            item.cell.extra = 0;
            item.cell.flags &= static_cast<std::uint16_t>(~cell_flag::wrap_filler);
            cells.push_back(std::move(item));
        }
        // The cursor stood past the cells gathered from this row, as a pending one does, so it
        // belongs to whatever is collected next, or to the end of the line.
        if (tracked_col && !tracked_index) {
            tracked_index = cells.size();
        }
    }
    const bool had_tracked = m_tracked.has_value();
    m_tracked.reset();
    m_rows.clear();

    const std::size_t first_out = out.size();
    TermRow current;
    row_reset(current, m_width, {});
    std::uint32_t x = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        auto& item = cells[i];
        const std::uint32_t w = (item.cell.flags & cell_flag::wide) != 0 ? 2 : 1;
        // A wide character cannot be placed at width 1 and is left out; a cursor on it takes the
        // position where it would have gone.
        if (w == 2 && m_width == 1) {
            if (tracked_index && *tracked_index == i) {
                cursor = CursorResult{out.size(), x};
            }
            continue;
        }
        // A row is closed when another cell needs room, so a line that exactly fills the width
        // gets no empty row after it. At width 5 with x = 4, a wide character gives 6 > 5: column
        // 4 becomes filler and the character starts the next row.
        if (x + w > m_width) {
            if (x < m_width) {
                current.cells[x] = TermCell{U' ', {}, {}, cell_flag::wrap_filler, 0};
            }
            current.wrapped = true;
            out.emplace_back(std::move(current));
            current = TermRow{};
            row_reset(current, m_width, {});
            x = 0;
        }
        // Checked after the wrap, so the cursor gets the row that the cell really lands in.
        if (tracked_index && *tracked_index == i) {
            cursor = CursorResult{out.size(), x};
        }
        TermCell cell = item.cell;
        if (item.extra) {
            // The extra is added to the new row's own table and the cell takes the new index.
            cell.extra = row_add_extra(current, std::move(*item.extra));
        }
        current.cells[x] = cell;
        if (w == 2) {
            current.cells[x + 1] =
                TermCell{U' ', cell.fg, cell.bg,
                         static_cast<std::uint16_t>((cell.flags & ~cell_flag::wide_bits) |
                                                    cell_flag::wide_cont),
                         0};
        }
        x += w;
    }
    // The cursor is behind the last cell. If the text fills the row exactly, a cursor that was not
    // pending needs a new row at column 0. A pending one stays at col == m_width, which
    // finish_cursor can turn back into a pending wrap.
    if (had_tracked && tracked_index && *tracked_index >= cells.size()) {
        if (x == m_width && !m_pending) {
            current.wrapped = true;
            out.emplace_back(std::move(current));
            current = TermRow{};
            row_reset(current, m_width, {});
            cursor = CursorResult{out.size(), 0};
        } else {
            cursor = CursorResult{out.size(), std::min(m_width, x)};
        }
    }
    // Cut to the cells in use, so that no blanks appear where the line goes on.
    if (continues) {
        current.wrapped = true;
        current.cells.resize(x);
    }
    out.emplace_back(std::move(current));
    // The merged mark goes on the first row of the logical line.
    if (auto* row = std::get_if<TermRow>(&out[first_out])) {
        row->mark = mark;
    }
}

// A blank row that wraps still counts, because it is part of a longer line.
bool row_has_content(const TermRow& row)
{
    return row.wrapped || row_content_length(row) > 0;
}

// Turns the barrier, counted from the first line ever stored, into an index among the lines still
// held. With 100 dropped, a barrier of 130 and 50 held, it is 30. A resize does not bring lines
// before it back onto the screen.
std::uint64_t barrier_index(const Terminal& t, std::uint64_t held)
{
    if (t.erase_barrier <= t.scrollback.dropped) {
        return 0;
    }
    return std::min(t.erase_barrier - t.scrollback.dropped, held);
}

// The position followed through a resize. It is normally the cursor's; for a hidden cursor below
// the content it is the end of the content, and hidden_offset keeps how many rows lower the cursor
// was.
struct Tracked {
    std::uint32_t row = 0;
    std::uint32_t col = 0;
    std::optional<std::uint32_t> hidden_offset;
};

void finish_cursor(Terminal& t, const TermCursor& old, const Tracked& before,
                   std::uint32_t tracked_row, std::uint32_t tracked_col, std::uint32_t cols,
                   std::uint32_t rows)
{
    auto& scr = t.primary;
    TermCursor cursor;
    if (before.hidden_offset) {
        cursor.row = std::min(rows - 1, tracked_row + *before.hidden_offset);
        cursor.col = std::min(cols - 1, old.col);
    } else {
        cursor.row = std::min(rows - 1, tracked_row);
        cursor.col = std::min(cols - 1, tracked_col);
    }
    // The wrap stays pending only if it was so before and the position is still past the new last
    // column.
    cursor.pending = old.pending && tracked_col >= cols;
    scr.cursor = cursor;
    if (scr.saved) {
        auto& saved = scr.saved->cursor;
        // A saved cursor equal to the old one moves with it. Any other keeps its row distance from
        // the tracked row: saved at 2 with tracking going from 5 to 8 gives 5. Signed arithmetic
        // is needed as the distance can be negative.
        if (saved == old) {
            saved = cursor;
        } else {
            const std::int64_t distance =
                static_cast<std::int64_t>(saved.row) - static_cast<std::int64_t>(before.row);
            saved.row = static_cast<std::uint32_t>(std::clamp<std::int64_t>(
                static_cast<std::int64_t>(tracked_row) + distance, 0, rows - 1));
            saved.col = std::min(saved.col, cols - 1);
            saved.pending = false;
        }
    }
}

// Treats scrollback and screen as one sequence and picks `target`, the index of the line that
// becomes the top row. With 10 lines held, 24 on screen and 30 rows, target is 34 - 30 = 4 if the
// cursor and floor allow it, so 6 lines come back from the scrollback.
void resize_rows_only(Terminal& t, std::vector<TermRow> screen, const Tracked& tracked,
                      const TermCursor& old, std::uint32_t cols, std::uint32_t rows, bool keep)
{
    auto& sb = t.scrollback;
    const std::uint64_t held = sb.lines.size();
    const std::uint64_t remaining = screen.size();
    // Lower limit for the top row: nothing is pulled back when history is to be kept as it is, and
    // otherwise nothing from before the erase barrier.
    const std::uint64_t floor = keep ? held : barrier_index(t, held);
    const std::uint64_t shown_from = held + remaining > rows ? held + remaining - rows : 0;
    // The cursor's line also limits the top row, so shrinking does not push that line into the
    // scrollback. Rows that then do not fit are cut off at the bottom.
    const std::uint64_t target = std::max(std::min(held + tracked.row, shown_from), floor);
    if (target < held) {
        std::vector<TermRow> back;
        for (std::uint64_t i = 0; i < held - target; ++i) {
            back.push_back(row_from_history_line(sb.lines.back(), cols));
            sb.lines.pop_back();
        }
        // Lines were taken newest first and have to be turned round before the screen follows
        // them.
        std::reverse(back.begin(), back.end());
        back.insert(back.end(), std::make_move_iterator(screen.begin()),
                    std::make_move_iterator(screen.end()));
        screen = std::move(back);
    } else if (target > held) {
        const auto moved = static_cast<std::size_t>(target - held);
        for (std::size_t i = 0; i < moved; ++i) {
            scrollback_push(sb, screen[i]);
        }
        screen.erase(screen.begin(), screen.begin() + static_cast<std::ptrdiff_t>(moved));
    }
    // Rows added here have no cells yet; the loop below gives them the right width.
    screen.resize(rows);
    for (auto& row : screen) {
        if (row.cells.size() != cols) {
            row_reset(row, cols, {});
        }
    }
    t.primary.rows = std::move(screen);
    const auto tracked_row = static_cast<std::uint32_t>(held + tracked.row - target);
    finish_cursor(t, old, tracked, tracked_row, tracked.col, cols, rows);
}

// Finds the first row that the shell will redraw after a width change, or nothing if no prompt is
// known. It searches upwards from the cursor for a prompt start. In mode 1 the region begins
// there; in other nonzero modes it is just the cursor's own logical line, though never above the
// prompt.
std::optional<std::uint32_t> prompt_region(const Terminal& t, const std::vector<TermRow>& screen,
                                           std::uint32_t cursor_row)
{
    if (!t.prompt_seen || t.alt_active || t.prompt_redraw_mode == 0 || screen.empty()) {
        return std::nullopt;
    }
    std::optional<std::uint32_t> prompt;
    for (std::uint32_t r =
             std::min<std::uint32_t>(cursor_row, static_cast<std::uint32_t>(screen.size()) - 1);
         ; --r) {
        if ((screen[r].mark.flags & mark_flag::prompt_start) != 0) {
            prompt = r;
            break;
        }
        if (r == 0) {
            break;
        }
    }
    if (!prompt || t.prompt_redraw_mode == 1) {
        return prompt;
    }
    std::uint32_t start = cursor_row;
    while (start > 0 && screen[start - 1].wrapped) {
        --start;
    }
    return std::max(start, *prompt);
}

} // namespace

// Resizes the primary screen, returning true if lines were reflowed to a new width and false if
// the width stayed the same, even when the row count changed.
bool term_resize_primary(Terminal& t, std::uint32_t cols, std::uint32_t rows, ReflowHistory history)
{
    auto& scr = t.primary;
    const std::uint32_t old_cols =
        scr.rows.empty() ? t.cols : static_cast<std::uint32_t>(scr.rows.front().cells.size());
    if (scr.rows.size() == rows && old_cols == cols) {
        return false;
    }
    const bool keep = history == ReflowHistory::Keep;
    const bool width_changed = old_cols != cols;
    t.pushed_screen.reset();
    std::vector<TermRow> screen = std::move(scr.rows);
    const TermCursor old = scr.cursor;

    const std::optional<std::uint32_t> prompt_from =
        width_changed ? prompt_region(t, screen, old.row) : std::nullopt;

    Tracked tracked;
    tracked.row = std::min<std::uint32_t>(old.row, static_cast<std::uint32_t>(screen.size()) - 1);
    // A pending cursor logically stands after the last character, so it is tracked one column
    // further on.
    tracked.col = old.col + (old.pending ? 1 : 0);
    std::optional<std::uint32_t> last_content;
    for (std::uint32_t r = 0; r < screen.size(); ++r) {
        if (row_has_content(screen[r])) {
            last_content = r;
        }
    }
    // A hidden cursor may be parked on blank rows below the text. Following the end of the text
    // instead keeps those blank rows from counting as content.
    if (!t.cursor_visible && !t.alt_active && last_content && *last_content < tracked.row) {
        tracked.hidden_offset = tracked.row - *last_content;
        tracked.row = *last_content;
        tracked.col = row_content_length(screen[*last_content]);
    }
    // Blank rows below both text and cursor are dropped, so they do not push real lines into the
    // scrollback.
    const std::uint32_t kept_rows = std::max(last_content.value_or(0), tracked.row) + 1;
    if (screen.size() > kept_rows) {
        screen.resize(kept_rows);
    }

    if (!width_changed) {
        resize_rows_only(t, std::move(screen), tracked, old, cols, rows, keep);
        t.blocks_changed = true;
        return false;
    }

    auto& sb = t.scrollback;
    const std::uint64_t old_dropped = sb.dropped;
    std::deque<HistoryLine> history_lines = std::move(sb.lines);
    // A moved-from deque has no guaranteed content, so it is emptied explicitly.
    sb.lines.clear();
    const std::uint64_t held = history_lines.size();
    const std::uint64_t barrier_input = barrier_index(t, held);
    std::optional<std::size_t> barrier_out;

    Reflower reflow(old_cols, cols, old.pending);
    std::uint64_t input = 0;
    for (auto& line : history_lines) {
        // `input` counts history lines and screen rows together. When the barrier's line is about
        // to be fed, the output size so far gives its place in the new list.
        if (input++ == barrier_input && !barrier_out) {
            barrier_out = reflow.out.size();
        }
        reflow.scrollback_line(std::move(line));
    }
    history_lines.clear();
    std::size_t floor = 0;
    if (keep) {
        // Ends the history separately, so that none of it is joined with screen rows, and makes
        // its end the earliest allowed top row.
        reflow.finish(true);
        floor = reflow.out.size();
    }
    for (std::uint32_t r = 0; r < screen.size(); ++r) {
        if (input++ == barrier_input && !barrier_out) {
            barrier_out = reflow.out.size();
        }
        const std::optional<std::uint32_t> tracked_col =
            r == tracked.row ? std::optional<std::uint32_t>(tracked.col) : std::nullopt;
        if (prompt_from && r >= *prompt_from) {
            reflow.fixed_row(std::move(screen[r]), tracked_col);
        } else {
            reflow.screen_row(std::move(screen[r]), tracked_col);
        }
    }
    reflow.finish(false);
    auto& out = reflow.out;
    if (out.empty()) {
        TermRow blank;
        row_reset(blank, cols, {});
        out.emplace_back(std::move(blank));
    }
    const CursorResult cursor = reflow.cursor.value_or(CursorResult{out.size() - 1, 0});

    const std::size_t total = out.size();
    const std::size_t u = cursor.line;
    const std::size_t b = barrier_out.value_or(total);
    const std::size_t tail = total > rows ? total - rows : 0;
    const std::size_t lowest = u + 1 > rows ? u + 1 - rows : 0;
    // Picks the first output line shown on screen. It aims to show the last `rows` lines, but not
    // to start below the cursor's line u or above the floor or barrier, and `lowest` keeps u from
    // falling off the bottom. With total 50, rows 24, u 49, b 10 and floor 0, tail and lowest are
    // both 26, so s is 26.
    const std::size_t s = std::max({floor, std::min(u, b), std::min(u, tail), lowest});

    for (std::size_t i = 0; i < s; ++i) {
        if (auto* line = std::get_if<HistoryLine>(&out[i])) {
            scrollback_push_line(sb, std::move(*line));
        } else {
            scrollback_push(sb, std::get<TermRow>(out[i]));
        }
    }
    std::vector<TermRow> fresh;
    fresh.reserve(rows);
    // Lines after the last row of the screen are discarded.
    for (std::size_t i = s; i < total && fresh.size() < rows; ++i) {
        if (auto* row = std::get_if<TermRow>(&out[i])) {
            row_set_width(*row, cols);
            fresh.push_back(std::move(*row));
        } else {
            fresh.push_back(row_from_history_line(std::get<HistoryLine>(out[i]), cols));
        }
    }
    while (fresh.size() < rows) {
        TermRow blank;
        row_reset(blank, cols, {});
        fresh.push_back(std::move(blank));
    }
    scr.rows = std::move(fresh);
    // Converts back to counting from the first line ever stored. The drop count from before the
    // pushes is the right base, because index 0 of the output follows directly after those dropped
    // lines.
    t.erase_barrier = old_dropped + std::min(u, b);
    finish_cursor(t, old, tracked, static_cast<std::uint32_t>(u - s), cursor.col, cols, rows);
    t.blocks_changed = true;
    return true;
}

} // namespace quorv::pty
