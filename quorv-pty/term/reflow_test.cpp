/*
 * The tests feed text and escape sequences to a terminal, resize it and compare its rows,
 * scrollback or cursor. The random round trip compares through logical_lines, which takes row
 * breaks and the border between scrollback and screen out of the picture, so two layouts of the
 * same text come out equal. The other tests use layouts small enough to work out by hand. Resizes
 * go through term_resize, except where the return value or the ReflowHistory argument of
 * term_resize_primary is under test.
 */
#include "quorv-pty/term/reflow.h"

#include "quorv-core/text/utf8.h"
#include "quorv-pty/term/editing.h"
#include "quorv-pty/term/row.h"
#include "quorv-pty/term/terminal.h"
#include "quorv-pty/testing/term_text.h"

#include <random>

#include <gtest/gtest.h>

namespace quorv::pty {
namespace {

using testing::fed;
using testing::row_text;
using testing::screen_text;
using testing::scrollback_text;

struct Logical {
    std::vector<std::string> lines;
    std::size_t cursor_line = 0;
    std::size_t cursor_offset = 0;
};

// The logical lines of scrollback and screen (wrapped rows joined, fillers left out) and the
// cursor as (logical line, cell offset in it).
Logical logical_lines(const Terminal& t)
{
    std::vector<TermRow> rows;
    for (const auto& line : t.scrollback.lines) {
        // A wrapped row counts in full below, blanks included, so it is rebuilt exactly as wide as
        // its text; padding would otherwise land inside the joined line. An unwrapped line is
        // measured by its content, so 4096 columns only need to be enough, and text beyond them
        // would be cut.
        const auto width = line.wrapped ? text_cell_width(line.text) : 4096;
        rows.push_back(row_from_history_line(line, static_cast<std::uint32_t>(width)));
    }
    // Cursor rows count from the top of the screen; this offset turns them into indices into rows.
    const std::size_t first_screen = rows.size();
    for (const auto& row : t.primary.rows) {
        rows.push_back(row);
    }
    Logical out;
    std::string current;
    std::size_t offset = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        const std::uint32_t end =
            row.wrapped ? static_cast<std::uint32_t>(row.cells.size()) : row_content_length(row);
        const bool cursor_row = r == first_screen + t.primary.cursor.row;
        // The walk goes on to the cursor's column even past the content, so a cursor among
        // trailing blanks is still found. The offset stops growing at the end, so such a cursor
        // counts as standing right behind the content.
        for (std::uint32_t c = 0; c < std::max(end, cursor_row ? t.primary.cursor.col + 1 : 0);
             ++c) {
            if (cursor_row && c == t.primary.cursor.col) {
                // On the right half of a wide character the cursor is on that character.
                const bool right_half =
                    c < row.cells.size() && (row.cells[c].flags & cell_flag::wide_cont) != 0;
                out.cursor_line = out.lines.size();
                // With a wrap pending the cursor rests on the last character, but its logical
                // place is behind it: "abcde" at 5 columns has column 4 pending, offset 5, the
                // same as column 5 at 10 columns. On a right half the offset already includes both
                // columns of the character, hence no + 1 when pending and - 2 otherwise.
                const bool pending = t.primary.cursor.pending;
                out.cursor_offset = pending ? (right_half ? offset : offset + 1)
                                            : (right_half ? offset - 2 : offset);
            }
            if (c >= end || c >= row.cells.size()) {
                continue;
            }
            const auto& cell = row.cells[c];
            if ((cell.flags & (cell_flag::wide_cont | cell_flag::wrap_filler)) != 0) {
                continue;
            }
            core::utf8_push(current, cell.c);
            offset += (cell.flags & cell_flag::wide) != 0 ? 2 : 1;
        }
        if (!row.wrapped) {
            // Trailing blanks are not text: whether they survive depends on where rows break.
            while (!current.empty() && current.back() == ' ') {
                current.pop_back();
            }
            out.lines.push_back(current);
            current.clear();
            offset = 0;
        }
    }
    // The number of empty rows below the cursor depends on the screen height, so they are dropped,
    // but not the cursor's own line.
    while (!out.lines.empty() && out.lines.back().empty() &&
           out.lines.size() > out.cursor_line + 1) {
        out.lines.pop_back();
    }
    return out;
}

std::string random_text(std::mt19937& rng)
{
    // The characters take one, two or three bytes, and the three-byte ones two columns, so byte,
    // character and column counts all differ.
    static const char32_t alphabet[] = {U'a', U'b', U'c', U' ', U'-', U'é', U'中', U'文', U'x'};
    std::string out;
    // Gives 1 to 40 lines of 0 to 119 characters. The last line gets no line break, which leaves
    // the cursor on it.
    const int lines = 1 + static_cast<int>(rng() % 40);
    for (int i = 0; i < lines; ++i) {
        const int length = static_cast<int>(rng() % 120);
        for (int j = 0; j < length; ++j) {
            core::utf8_push(out, alphabet[rng() % std::size(alphabet)]);
        }
        if (i + 1 < lines) {
            out += "\r\n";
        }
    }
    return out;
}

TEST(Reflow, RoundTripKeepsLogicalLinesAndTheCursor)
{
    // The fixed seed repeats the same cases on each run. Widths start at 3 because a wide
    // character is lost at 1 column, and the lines could then not match.
    std::mt19937 rng(7);
    for (int round = 0; round < 150; ++round) {
        const std::uint32_t w = 10 + static_cast<std::uint32_t>(rng() % 70);
        const std::uint32_t w2 = 3 + static_cast<std::uint32_t>(rng() % 120);
        const std::uint32_t h = 3 + static_cast<std::uint32_t>(rng() % 20);
        std::string text = random_text(rng);
        if (rng() % 3 == 0) {
            // Back inside the last line, as when editing a command. (Text below the cursor
            // that no longer fits the screen is dropped by design, so the cursor stays on
            // the last line here.)
            text += "\x1b[" + std::to_string(1 + rng() % w) + "D";
        }
        SCOPED_TRACE(::testing::Message()
                     << "round " << round << " " << w << "->" << w2 << "x" << h);
        auto t = fed(w, h, text, 100000);
        const auto before = logical_lines(t);
        term_resize(t, w2, h, 0, 0);
        term_resize(t, w, h, 0, 0);
        const auto after = logical_lines(t);
        EXPECT_EQ(after.lines, before.lines);
        EXPECT_EQ(after.cursor_line, before.cursor_line);
        EXPECT_EQ(after.cursor_offset, before.cursor_offset);
    }
}

TEST(Reflow, SameSizeDoesNothing)
{
    auto t = fed(10, 4, "abc");
    EXPECT_FALSE(term_resize_primary(t, 10, 4, ReflowHistory::Free));
}

TEST(Reflow, WrappedLineJoinsAndSplits)
{
    // The first line fills exactly two rows of 80. At 60 columns its 160 characters take rows of
    // 60, 60 and 40, which puts "$" on row 3.
    auto t = fed(80, 5, std::string(80, 'a') + std::string(80, 'b') + "\r\n$");
    EXPECT_TRUE(t.primary.rows[0].wrapped);
    term_resize(t, 160, 5, 0, 0);
    EXPECT_EQ(row_text(t, 0), std::string(80, 'a') + std::string(80, 'b'));
    EXPECT_FALSE(t.primary.rows[0].wrapped);
    EXPECT_EQ(row_text(t, 1), "$");
    term_resize(t, 60, 5, 0, 0);
    EXPECT_EQ(screen_text(t), std::string(60, 'a') + "\n" + std::string(20, 'a') +
                                  std::string(40, 'b') + "\n" + std::string(40, 'b') + "\n$");
    EXPECT_EQ(t.cursor().row, 3U);
    EXPECT_EQ(t.cursor().col, 1U);
    EXPECT_TRUE(t.history_reset);
}

TEST(Reflow, WideCharactersMoveOrDisappear)
{
    // After "abcde" one of the six columns is left, too few for the wide character, so it starts
    // the next row. Joined at 10 columns the line takes 5 + 2 = 7.
    auto t = fed(6, 3, "abcde\u4E2D");
    EXPECT_EQ(row_text(t, 0), "abcde");
    term_resize(t, 10, 3, 0, 0);
    EXPECT_EQ(row_text(t, 0), "abcde\u4E2D");
    term_resize(t, 4, 3, 0, 0);
    EXPECT_EQ(row_text(t, 0), "abcd");
    EXPECT_EQ(row_text(t, 1), "e\u4E2D");
    auto u = fed(5, 3, "a\u4E2Db");
    term_resize(u, 2, 3, 0, 0);
    EXPECT_EQ(screen_text(u), "a\n\u4E2D\nb");
    EXPECT_EQ(u.primary.rows[0].cells[1].flags, cell_flag::wrap_filler);
    // A one-column row cannot hold a wide character, so it is left out while its neighbours stay.
    term_resize(u, 1, 3, 0, 0);
    EXPECT_EQ(screen_text(u), "a\nb");
}

TEST(Reflow, PendingWrapSurvivesOnlyAtTheEdge)
{
    auto t = fed(5, 3, "abcde");
    EXPECT_TRUE(t.cursor().pending);
    term_resize(t, 10, 3, 0, 0);
    EXPECT_FALSE(t.cursor().pending);
    EXPECT_EQ(t.cursor().col, 5U);
    // Two full rows of five join into one full row of ten, so the cursor is at the edge again, on
    // column 9.
    auto u = fed(5, 3, "abcdefghij");
    term_resize(u, 10, 3, 0, 0);
    EXPECT_TRUE(u.cursor().pending);
    EXPECT_EQ(u.cursor().col, 9U);
}

TEST(Reflow, HeightChangesMoveLinesBetweenScrollbackAndScreen)
{
    // Five lines on three rows leave two in the scrollback. Two more rows bring both back and move
    // the cursor from row 2 to row 4.
    auto t = fed(10, 3, "1\r\n2\r\n3\r\n4\r\n5");
    EXPECT_EQ(scrollback_text(t), "1\n2");
    term_resize(t, 10, 5, 0, 0);
    EXPECT_EQ(screen_text(t), "1\n2\n3\n4\n5");
    EXPECT_EQ(t.cursor().row, 4U);

    // Empty rows below the cursor go before any content moves into the scrollback.
    auto u = fed(10, 6, "1\r\n2");
    term_resize(u, 10, 3, 0, 0);
    EXPECT_TRUE(u.scrollback.lines.empty());
    EXPECT_EQ(screen_text(u), "1\n2");

    // Lines a full clear pushed into the scrollback stay there.
    auto v = fed(10, 3, "1\r\n2\x1b[2J\x1b[H$");
    term_resize(v, 10, 6, 0, 0);
    EXPECT_EQ(scrollback_text(v), "1\n2");
    EXPECT_EQ(screen_text(v), "$");
    term_resize(v, 20, 6, 0, 0);
    EXPECT_EQ(scrollback_text(v), "1\n2");
}

TEST(Reflow, SavedCursorFollowsItsText)
{
    // The literals are split because a hex escape takes in all hex digits that follow: "\x1b7"
    // would be one character. Positions in the H sequence count from 1, so 2;3 is row 1, column 2.
    auto t = fed(10, 4,
                 "0123456789abcde\x1b[2;3H\x1b"
                 "7\x1b[1;1H");
    term_resize(t, 20, 4, 0, 0);
    ASSERT_TRUE(t.primary.saved.has_value());
    EXPECT_EQ(t.primary.saved->cursor.row, 1U);
    term_feed_bytes(t, "\x1b"
                       "8");
    EXPECT_EQ(t.cursor().col, 2U);
}

TEST(Reflow, PromptRegionIsOnlyCut)
{
    // At 10 columns this takes four rows, the prompt on rows 2 and 3. At 5 columns the output
    // needs three rows, which with two prompt rows makes five for a screen of four, so the first
    // goes to the scrollback.
    auto t = fed(10, 4, "0123456789abc\r\n$ 0123456789xy");
    t.prompt_seen = true;
    t.prompt_redraw_mode = 1;
    t.primary.rows[2].mark.flags = mark_flag::prompt_start;
    term_resize(t, 5, 4, 0, 0);
    // Output above the prompt is re-wrapped; the prompt rows keep their layout, cut to the
    // new width, because the shell redraws them.
    EXPECT_EQ(scrollback_text(t), "01234");
    EXPECT_EQ(screen_text(t), "56789\nabc\n$ 012\n89xy");
    EXPECT_EQ(t.cursor().row, 3U);
}

TEST(Reflow, KeepingHistoryNeverPullsLinesBack)
{
    auto t = fed(10, 3, "1\r\n2\r\n3\r\n4");
    term_resize_primary(t, 10, 6, ReflowHistory::Keep);
    EXPECT_EQ(scrollback_text(t), "1");
    EXPECT_EQ(screen_text(t), "2\n3\n4");

    // A line that runs from the scrollback onto the screen is not joined across the boundary.
    auto u = fed(4, 2, "abcdefghij");
    EXPECT_EQ(scrollback_text(u), "abcd");
    // Joined in full, the line would start with "abcdefgh" at this width; with "abcd" held back,
    // only "efgh" and "ij" join.
    term_resize_primary(u, 8, 2, ReflowHistory::Keep);
    EXPECT_EQ(scrollback_text(u), "abcd");
    EXPECT_EQ(row_text(u, 0), "efghij");
}

} // namespace
} // namespace quorv::pty
