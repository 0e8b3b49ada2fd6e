/*
 * These tests feed escape sequences to a terminal and check the rows, cursor, scrollback and
 * redraw state that result. `fed` takes columns, rows, the bytes and, where given, a scrollback
 * limit. Later bytes go to the same terminal, so a step builds on the state left by the step
 * before it. Rows and columns count from 1 in the sequences but from 0 in the checked fields.
 */
#include "quorv-pty/term/editing.h"

#include "quorv-pty/term/row.h"
#include "quorv-pty/term/terminal.h"
#include "quorv-pty/testing/term_text.h"

#include <gtest/gtest.h>

namespace quorv::pty {
namespace {

using testing::fed;
using testing::row_text;
using testing::screen_text;
using testing::scrollback_text;

// The separator goes only between lines, so the cursor stays on the last number and a screen with
// just enough rows does not scroll.
std::string numbered(int from, int to)
{
    std::string out;
    for (int i = from; i <= to; ++i) {
        out += std::to_string(i);
        if (i < to) {
            out += "\r\n";
        }
    }
    return out;
}

TEST(Scroll, LineFeedScrollsOnlyTheRegion)
{
    // The region 5;10 covers rows 4 to 9. The line feed at row 9 drops "5" and moves "6" to "10"
    // up, while rows 3 and 10 keep their text.
    auto t = fed(5, 12, numbered(1, 12) + "\x1b[5;10r\x1b[10;1H\n");
    EXPECT_EQ(row_text(t, 3), "4");
    EXPECT_EQ(row_text(t, 4), "6");
    EXPECT_EQ(row_text(t, 9), "");
    EXPECT_EQ(row_text(t, 10), "11");
    EXPECT_TRUE(t.scrollback.lines.empty());
    // Below the region the cursor moves down to the last row and stays there without scrolling.
    term_feed_bytes(t, "\x1b[11;1H\n\n\n");
    EXPECT_EQ(t.cursor().row, 11U);
}

TEST(Scroll, CursorUpStopsAtTheRegionTop)
{
    auto t = fed(5, 12, "\x1b[5;10r\x1b[7;1H\x1b[10A");
    EXPECT_EQ(t.cursor().row, 4U);
    // Row 2 lies above the region, so the top margin does not stop the cursor and it reaches row
    // 0.
    term_feed_bytes(t, "\x1b[3;1H\x1b[10A");
    EXPECT_EQ(t.cursor().row, 0U);
    term_feed_bytes(t, "\x1b[7;1H\x1b[20B");
    EXPECT_EQ(t.cursor().row, 9U);
}

TEST(Scroll, InsertAndDeleteLinesOutsideTheRegionDoNothing)
{
    // The cursor is on row 5, outside the region 2;4. The unchanged column shows that the ignored
    // sequences did not move it either.
    auto t = fed(5, 6, numbered(1, 6) + "\x1b[2;4r\x1b[6;3H\x1b[L\x1b[M");
    EXPECT_EQ(screen_text(t), "1\n2\n3\n4\n5\n6");
    EXPECT_EQ(t.cursor().col, 2U);
    // Inserting at row 1 pushes "4" out at the region's bottom; "5" and "6" lie below it and stay.
    term_feed_bytes(t, "\x1b[2;3H\x1b[L");
    EXPECT_EQ(screen_text(t), "1\n\n2\n3\n5\n6");
    term_feed_bytes(t, "\x1b[2M");
    EXPECT_EQ(screen_text(t), "1\n3\n\n\n5\n6");
}

TEST(Scroll, WholeScreenScrollsFoldIntoTheScrollCount)
{
    // On 24 rows, 23 line feeds only bring the cursor to the bottom, so each later one scrolls by
    // one row.
    auto t = fed(5, 24, std::string(23, '\n'));
    t.full_redraw = false;
    std::fill(t.dirty.begin(), t.dirty.end(), 0);
    // The mark must travel with its row: after three scrolls it is found at 5 - 3 = 2, and the
    // rows that came in are dirty.
    t.dirty[5] = 1;
    term_feed_bytes(t, "\n\n\n");
    EXPECT_EQ(t.scroll_count, 3U);
    EXPECT_EQ(t.dirty[2], 1);
    EXPECT_EQ(t.dirty[5], 0);
    EXPECT_EQ(t.dirty[21], 1);
    // 3 + 20 = 23 scrolls still leave one old row on screen. The 24th leaves none, so a full
    // redraw takes over.
    term_feed_bytes(t, std::string(20, '\n'));
    EXPECT_EQ(t.scroll_count, 23U);
    EXPECT_FALSE(t.full_redraw);
    term_feed_bytes(t, "\n");
    EXPECT_TRUE(t.full_redraw);
}

TEST(Scrollback, LimitsAndPages)
{
    auto none = fed(5, 1, numbered(1, 5), 0);
    EXPECT_TRUE(none.scrollback.lines.empty());

    auto t = fed(5, 1, numbered(0, 5), 3);
    EXPECT_EQ(scrollback_text(t), "2\n3\n4");
    EXPECT_EQ(t.scrollback.dropped, 2U);
    auto page = scrollback_page(t.scrollback, 0, 10);
    EXPECT_EQ(page.first, 2U);
    ASSERT_EQ(page.lines.size(), 3U);
    EXPECT_EQ(page.lines[0].text, "2");

    term_feed_bytes(t, "\x1b[3J\r\n6");
    EXPECT_EQ(t.scrollback.dropped, 5U);
    EXPECT_EQ(scrollback_page(t.scrollback, 0, 100).first, 5U);
    EXPECT_EQ(scrollback_text(t), "5");
    EXPECT_TRUE(t.history_reset);

    EXPECT_EQ(term_new(5, 5, 5'000'000).scrollback.limit, max_scrollback_lines);
}

TEST(EraseDisplay, ClearPushesTheScreenOnce)
{
    auto t = fed(10, 4, "one\r\ntwo\x1b[H\x1b[2J");
    EXPECT_EQ(scrollback_text(t), "one\ntwo");
    EXPECT_EQ(t.erase_barrier, 2U);
    // Drawing and clearing the same two lines again must leave a single copy in the scrollback.
    term_feed_bytes(t, "one\r\ntwo\x1b[H\x1b[2J");
    EXPECT_EQ(scrollback_text(t), "one\ntwo");
    term_feed_bytes(t, "\x1b[2J");
    EXPECT_EQ(t.scrollback.lines.size(), 2U);

    // After ED 3 a clear pushes nothing until something is printed again.
    auto u = fed(10, 4, "abc\x1b[3J\x1b[2J");
    EXPECT_TRUE(u.scrollback.lines.empty());
    // The clear leaves the cursor at column 3, so the saved line starts with three blanks.
    term_feed_bytes(u, "x\x1b[2J");
    EXPECT_EQ(scrollback_text(u), "   x");
}

TEST(EraseDisplay, KeepsThePromptMarkOnTheCursorRow)
{
    auto t = fed(10, 4, "out\r\n$ ");
    t.prompt_seen = true;
    t.primary.rows[1].mark = RowMark{0, 7, mark_flag::prompt_start};
    term_feed_bytes(t, "\x1b[2J");
    EXPECT_EQ(scrollback_text(t), "out");
    EXPECT_EQ(t.primary.rows[1].mark.command_id, 7U);
    EXPECT_TRUE(t.blocks_changed);
}

TEST(EraseLine, ErasesWithThePenBackgroundAndBreaksWidePairs)
{
    // The wide character fills columns 1 and 2. Erasing up to column 2 takes both halves and
    // leaves "b" at column 3.
    auto t = fed(10, 2, "a\u4E2Db\x1b[1;3H\x1b[44m\x1b[1K");
    const auto& row = t.screen().rows[0];
    EXPECT_EQ(row.cells[0].bg, TermColor::palette(4));
    EXPECT_EQ(row.cells[2].bg, TermColor::palette(4));
    EXPECT_EQ(row.cells[3].c, U'b');

    auto ich = fed(10, 2, "\u4E2Dx\x1b[1;2H\x1b[@");
    EXPECT_EQ(row_text(ich, 0), "   x");
    auto dch = fed(10, 2, "ab\u4E2Dx\x1b[1;2H\x1b[P");
    EXPECT_EQ(row_text(dch, 0), "a  x");
    auto ech = fed(10, 2, "abcdef\x1b[1;2H\x1b[3X");
    EXPECT_EQ(row_text(ech, 0), "a   ef");
}

TEST(Tabs, StopsSurviveResizeAndClear)
{
    auto t = fed(80, 2, "\x1b[1;5H\x1bH\r\t");
    EXPECT_EQ(t.cursor().col, 4U);
    // The new columns get a stop at multiples of 8, and the stop set by hand at column 4 is kept.
    term_resize(t, 100, 2, 0, 0);
    EXPECT_EQ(t.tab_stops[4], 1);
    EXPECT_EQ(t.tab_stops[80], 1);
    EXPECT_EQ(t.tab_stops[88], 1);
    EXPECT_EQ(t.tab_stops[96], 1);
    term_feed_bytes(t, "\x1b[3g\r\t");
    EXPECT_EQ(t.cursor().col, 99U);
    term_feed_bytes(t, "\x1b[2Z");
    EXPECT_EQ(t.cursor().col, 0U);
}

TEST(Resize, SameSizeChangesOnlyThePixelSize)
{
    auto t = fed(10, 4, "abc");
    t.full_redraw = false;
    term_resize(t, 10, 4, 100, 80);
    EXPECT_FALSE(t.full_redraw);
    EXPECT_EQ(t.pixel_width, 100);
    // The reply gives cell height before width: 80 / 4 = 20 and 100 / 10 = 10.
    term_feed_bytes(t, "\x1b[16t");
    EXPECT_EQ(testing::take_reply(t), "\x1b[6;20;10t");
}

} // namespace
} // namespace quorv::pty
