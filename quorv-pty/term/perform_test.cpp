/*
 * Feeds byte strings to small terminals and checks the cells, cursor, flags and replies that
 * result. Most tests build a terminal with `fed`, giving columns, then rows, then input, and read
 * it back as text or cell by cell. Escape sequences use one-based positions, while the checks use
 * zero-based ones.
 */
#include "quorv-pty/term/perform.h"

#include "quorv-pty/term/row.h"
#include "quorv-pty/term/terminal.h"
#include "quorv-pty/testing/term_text.h"

#include <gtest/gtest.h>

namespace quorv::pty {
namespace {

using testing::fed;
using testing::row_text;
using testing::screen_text;
using testing::take_reply;

// Uses at() for both lookups, so a wrong position throws instead of reading outside the screen.
const TermCell& cell(const Terminal& t, std::uint32_t row, std::uint32_t col)
{
    return t.screen().rows.at(row).cells.at(col);
}

TEST(TermPrint, WrapsAtTheRightMarginOnlyWithAutowrap)
{
    // 'a' fills column 79 and leaves the wrap pending; 'b' then performs it.
    auto t = fed(80, 4, "\x1b[1;80Habc");
    EXPECT_EQ(row_text(t, 0).back(), 'a');
    EXPECT_TRUE(t.screen().rows[0].wrapped);
    EXPECT_EQ(row_text(t, 1), "bc");

    // Without autowrap x, y and z all land in column 79, so the last one remains and column 78
    // stays blank.
    auto off = fed(80, 4, "\x1b[?7l\x1b[1;80Hxyz");
    EXPECT_EQ(cell(off, 0, 79).c, U'z');
    EXPECT_EQ(row_text(off, 1), "");
    EXPECT_EQ(cell(off, 0, 78).c, U' ');
}

TEST(TermPrint, WideCharacterAtLastColumn)
{
    // One column is left, so it becomes filler and the pair starts the next row. With autowrap
    // off, the pair backs up to columns 78 and 79 instead.
    auto t = fed(80, 4, "\x1b[1;80H\u4E2D");
    EXPECT_EQ(cell(t, 0, 79).flags, cell_flag::wrap_filler);
    EXPECT_TRUE(t.screen().rows[0].wrapped);
    EXPECT_EQ(cell(t, 1, 0).c, U'\u4E2D');
    EXPECT_EQ(cell(t, 1, 1).flags, cell_flag::wide_cont);

    auto off = fed(80, 4, "\x1b[?7l\x1b[1;80H\u4E2D");
    EXPECT_EQ(cell(off, 0, 78).c, U'\u4E2D');
    EXPECT_EQ(cell(off, 0, 79).flags, cell_flag::wide_cont);
}

TEST(TermPrint, CombiningMarksNeedACellToJoin)
{
    // At column 0 there is no cell to the left, so the mark vanishes and x is printed normally. In
    // the pending case the mark belongs to the cell under the cursor, at column 9.
    auto fresh = fed(10, 2, "\u0301x");
    EXPECT_EQ(row_text(fresh, 0), "x");
    auto pending = fed(10, 2, "\x1b[1;10Hx\u0301");
    EXPECT_EQ(row_text(pending, 0), "         x\u0301");
    EXPECT_EQ(pending.cursor().col, 9U);
}

TEST(TermPrint, DelIsNotText)
{
    auto t = fed(10, 2,
                 "a\x7f"
                 "b");
    EXPECT_EQ(row_text(t, 0), "ab");
    EXPECT_EQ(t.cursor().col, 2U);
    EXPECT_EQ(cell(t, 0, 0).extra, 0);
}

TEST(TermPrint, EmojiPresentationSelectorWidensAndMovesAtTheMargin)
{
    // The heart is narrow until the selector widens it, so x goes to column 2. At the margin there
    // is no second column, and the heart moves down with its selector.
    auto t = fed(10, 3, "\u2764\uFE0Fx");
    EXPECT_EQ(cell(t, 0, 0).flags, cell_flag::wide);
    EXPECT_EQ(cell(t, 0, 2).c, U'x');
    auto edge = fed(10, 3, "\x1b[1;10H\u2764\uFE0F");
    EXPECT_EQ(cell(edge, 0, 9).flags, cell_flag::wrap_filler);
    EXPECT_EQ(row_text(edge, 1), "\u2764\uFE0F");
    EXPECT_EQ(edge.cursor().col, 2U);
}

TEST(TermPrint, DecGraphicsDrawsBoxes)
{
    // The underscore lies below the translated range, and the final q comes after the switch back
    // to ASCII.
    auto t = fed(10, 2, "\x1b(0lqqk_\x1b(Bq");
    EXPECT_EQ(row_text(t, 0), "\u250C\u2500\u2500\u2510_q");
}

TEST(TermPrint, RepeatIsBoundedByTheScreen)
{
    auto t = fed(10, 2, "x\x1b[5b");
    EXPECT_EQ(row_text(t, 0), "xxxxxx");
    EXPECT_EQ(t.repeat_counter, 5U);
    // The first repeat has nothing to repeat and adds nothing to the counter; the second is capped
    // at 2 * 2 = 4.
    auto small = fed(2, 2,
                     "\x1b[1000b"
                     "x\x1b[1000b");
    EXPECT_EQ(small.repeat_counter, 4U);
}

TEST(TermPrint, InvalidUtf8PrintsReplacementAcrossSplits)
{
    auto t = term_new(10, 2, 0);
    // The three-byte character is cut between two feeds and must still decode as one. Later, a
    // lead byte followed by c yields one replacement and keeps c.
    term_feed_bytes(t, "\xe4\xb8");
    term_feed_bytes(t, "\xad"
                       "a\xff"
                       "b\xe4"
                       "c");
    EXPECT_EQ(row_text(t, 0), "\u4E2D"
                              "a\uFFFD"
                              "b\uFFFD"
                              "c");
}

TEST(TermReplies, AnswerQueriesByteForByte)
{
    struct Case {
        const char* input;
        const char* reply;
    };
    // Each case runs on a fresh 80 by 24 terminal, and an empty reply means that the query must go
    // unanswered. Several queries in one input have their replies joined in order.
    const Case cases[] = {
        {"\x1b[c", "\x1b[?62;22c"},
        {"\x1b[0c", "\x1b[?62;22c"},
        {"\x1b[1c", ""},
        {"\x1b[>c", "\x1b[>1;10;0c"},
        {"\x1b[=c", ""},
        {"\x1b[5n", "\x1b[0n"},
        {"\x1b[6;11H\x1b[6n", "\x1b[6;11R"},
        {"\x1b[6;11H\x1b[?6n", "\x1b[?6;11R"},
        {"\x1b[4;10r\x1b[?6h\x1b[3;11H\x1b[6n", "\x1b[3;11R"},
        {"\x1b[4h\x1b[4$p\x1b[20$p\x1b[3$p", "\x1b[4;1$y\x1b[20;2$y\x1b[3;0$y"},
        {"\x1b[?2027$p\x1b[?1048$p\x1b[?7$p\x1b[?25l\x1b[?25$p",
         "\x1b[?2027;3$y\x1b[?1048;0$y\x1b[?7;1$y\x1b[?25;2$y"},
        {"\x1b[?1049h\x1b[?1049$p\x1b[?47$p\x1b[?12$p", "\x1b[?1049;1$y\x1b[?47;1$y\x1b[?12;1$y"},
        {"\x1b[?2004h\x1b[?2004$p\x1b[?1006$p", "\x1b[?2004;1$y\x1b[?1006;2$y"},
        {"\x1b[>q", "\x1bP>|quorv 0.0.042\x1b\\"},
        {"\x1b[18t\x1b[14t\x1b[16t", "\x1b[8;24;80t\x1b[4;0;0t\x1b[6;0;0t"},
        {"\x1bP$qr\x1b\\", "\x1bP1$r1;24r\x1b\\"},
        {"\x1bP$qx\x1b\\", "\x1bP0$r\x1b\\"},
        {"\x1b[1;4:3;38:2::255:0:0m\x1bP$qm\x1b\\", "\x1bP1$r0;1;4:3;38:2::255:0:0m\x1b\\"},
        {"\x1b[3 q\x1bP$q q\x1b\\\x1b[ q\x1bP$q q\x1b\\", "\x1bP1$r3 q\x1b\\\x1bP1$r1 q\x1b\\"},
        {"\x1bP+q544e;zz\x1b\\", "\x1bP0+r544e\x1b\\\x1bP0+r\x1b\\"},
        {"\x1bP+q\x1b\\", "\x1bP0+r\x1b\\"},
        {"\x1b[>1u\x1b[?u\x1b[<u\x1b[?u", "\x1b[?1u\x1b[?0u"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto t = fed(80, 24, c.input);
        EXPECT_EQ(take_reply(t), c.reply);
    }
}

TEST(TermCsi, OverlongParameterListsAreIgnoredWhole)
{
    std::string seq = "\x1b[";
    // Builds 33 parameters, which must cancel the whole sequence rather than move the cursor by
    // the first one.
    for (int i = 0; i < 33; ++i) {
        seq += i ? ";5" : "5";
    }
    auto t = fed(10, 10, seq + "B");
    EXPECT_EQ(t.cursor().row, 0U);
    auto ok = fed(10, 10, "\x1b[5;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1H");
    EXPECT_EQ(ok.cursor().row, 4U);
}

TEST(TermCsi, ScrollDownNeedsOneParameter)
{
    // Three parameters leave the screen alone; a single 3 moves the text down three rows.
    auto t = fed(5, 5, "a\r\nb\r\nc\x1b[1;2;3T");
    EXPECT_EQ(row_text(t, 0), "a");
    term_feed_bytes(t, "\x1b[3T");
    EXPECT_EQ(screen_text(t), "\n\n\na\nb");
}

TEST(TermEsc, AlignmentFillsTheScreenAndResetsTheRegion)
{
    // The region and origin mode are set first to show that the alignment test undoes them.
    auto t = fed(3, 2, "\x1b[1;2r\x1b[?6h\x1b#8");
    EXPECT_EQ(screen_text(t), "EEE\nEEE");
    EXPECT_EQ(t.bottom, 2U);
    EXPECT_FALSE(t.origin_mode);
}

TEST(TermEsc, ReverseIndexScrollsAtTheTop)
{
    // The cursor is on the top row, so a blank row is scrolled in above the text.
    auto t = fed(5, 3, "a\r\nb\x1b[H\x1bM");
    EXPECT_EQ(screen_text(t), "\na\nb");
}

} // namespace
} // namespace quorv::pty
