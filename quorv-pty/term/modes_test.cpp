/*
 * These tests send mode, style, screen and reset sequences and check the fields they change.
 * Replies are read with `take_reply`, and sequences sent to one terminal build on each other.
 * Several cases fix what must not happen: a cut off colour changes nothing, the alternate screen
 * adds no history, and leaving it while it is not shown has no effect.
 */
#include "quorv-pty/term/modes.h"

#include "quorv-pty/term/terminal.h"
#include "quorv-pty/testing/term_text.h"

#include <gtest/gtest.h>

namespace quorv::pty {
namespace {

using testing::fed;
using testing::row_text;
using testing::screen_text;
using testing::take_reply;

TEST(Sgr, SetsThePen)
{
    struct Case {
        const char* sgr;
        CellStyle pen;
    };
    const auto red = TermColor::palette(1);
    const auto underline = [](std::uint16_t style) {
        return static_cast<std::uint16_t>(style << cell_flag::underline_shift);
    };
    // The fields of a pen are foreground, background, underline colour, flags and link. The table
    // covers cut off colours (38:5 and 38;5), an unknown colour kind (38;9) and later codes that
    // win over earlier ones, as 91 does over 31.
    const Case cases[] = {
        {"1;22", {}},
        {"4;4:0", {}},
        {"4:7", {{}, {}, {}, underline(1), 0}},
        {"4:3", {{}, {}, {}, underline(3), 0}},
        {"21", {{}, {}, {}, underline(2), 0}},
        {"38;5;300", {TermColor::palette(255), {}, {}, 0, 0}},
        {"38:2::10:20:30", {TermColor::rgb(10, 20, 30), {}, {}, 0, 0}},
        {"38:2:10:20:30", {TermColor::rgb(10, 20, 30), {}, {}, 0, 0}},
        {"38;2;300;20;30;1", {TermColor::rgb(255, 20, 30), {}, {}, cell_flag::bold, 0}},
        {"38:5", {}},
        {"38;9;1", {{}, {}, {}, cell_flag::bold, 0}},
        {"38;5", {}},
        {"31;42;91;101", {TermColor::palette(9), TermColor::palette(9), {}, 0, 0}},
        {"58:5:3;7;27;9", {{}, {}, TermColor::palette(3), cell_flag::strike, 0}},
        {"1;2;3;5;7;8;9;0;31", {red, {}, {}, 0, 0}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sgr);
        // The pen starts with italic and strike and is then reset, so a reset that left flags
        // behind would fail each case.
        auto t = fed(10, 2, std::string("\x1b[3;9m\x1b[0m\x1b[") + c.sgr + "m");
        EXPECT_EQ(t.pen, c.pen);
    }
}

TEST(Sgr, ResetKeepsTheLinkButSoftResetEndsIt)
{
    auto t = fed(10, 2, "\x1b]8;;http://x\x07\x1b[0m");
    // The first link of a terminal gets id 1, and 0 means no link.
    EXPECT_EQ(t.pen.link, 1);
    term_feed_bytes(t, "\x1b[!p");
    EXPECT_EQ(t.pen.link, 0);
}

TEST(Sgr, DescribesStyles)
{
    CellStyle style{TermColor::rgb(255, 0, 0), TermColor::palette(4), TermColor::palette(2),
                    static_cast<std::uint16_t>(cell_flag::bold | cell_flag::inverse |
                                               (3 << cell_flag::underline_shift)),
                    0};
    // Flags come first, then the underline style, then the three colours, whatever order they were
    // set in.
    EXPECT_EQ(sgr_describe(style), "0;1;7;4:3;38:2::255:0:0;48:5:4;58:5:2");
    EXPECT_EQ(sgr_describe({}), "0");
}

TEST(AltScreen, EnterLeaveAndClear)
{
    auto t = fed(10, 3, "main\x1b[?1049hALT");
    EXPECT_TRUE(t.alt_active);
    // The alternate screen takes over the primary cursor, so "ALT" starts at column 4.
    EXPECT_EQ(row_text(t, 0), "    ALT");
    term_feed_bytes(t, "\x1b[?1049l");
    EXPECT_FALSE(t.alt_active);
    EXPECT_EQ(screen_text(t), "main");
    EXPECT_EQ(t.cursor().col, 4U);

    // 1047 twice clears twice; 47 shows what the alternate screen held.
    auto u = fed(10, 3, "\x1b[?1047hone\x1b[?1047h");
    EXPECT_EQ(screen_text(u), "");
    // The second 1047 cleared "one" but left the cursor at column 3, where "two" then starts. Mode
    // 47 shows that text again without clearing it.
    term_feed_bytes(u, "two\x1b[?1047l\x1b[?47h");
    EXPECT_EQ(row_text(u, 0), "   two");
    // Mode 47 copies the primary cursor, which has not moved from column 0.
    EXPECT_EQ(u.cursor().col, 0U);

    // Leaving while the primary screen is shown does nothing, the saved cursor included.
    auto v = fed(10, 3,
                 "\x1b[2;3H\x1b"
                 "7\x1b[H\x1b[?1049l");
    // The cursor was saved at row 1. Had the ignored sequence restored it, the row would be 1
    // instead of 0.
    EXPECT_EQ(v.cursor().row, 0U);
    EXPECT_TRUE(v.primary.saved.has_value());
}

TEST(AltScreen, NeverFeedsTheScrollback)
{
    // Four lines on two rows scroll twice and are then cleared, and neither may reach the history.
    auto t = fed(5, 2, "\x1b[?1049h1\r\n2\r\n3\r\n4\x1b[2J");
    EXPECT_TRUE(t.scrollback.lines.empty());
    EXPECT_EQ(t.erase_barrier, 0U);
}

TEST(KeyboardFlags, StackIsBoundedAndPerScreen)
{
    std::string pushes;
    // One push more than the 16 entries the stack can hold.
    for (int i = 0; i < 17; ++i) {
        pushes += "\x1b[>1u";
    }
    auto t = fed(10, 2, pushes);
    EXPECT_EQ(t.primary.keyboard_flags.size(), 16U);
    // The alternate screen has a stack of its own, still empty, so the query answers 0.
    term_feed_bytes(t, "\x1b[?1049h\x1b[?u");
    EXPECT_EQ(take_reply(t), "\x1b[?0u");
    // Popping 20 of 16 entries empties the stack, hence the first 0. Then =1 adds an entry with
    // the flag and =1;3 takes the flag away, so the second 0 comes from an entry that still
    // exists.
    term_feed_bytes(t, "\x1b[?1049l\x1b[<20u\x1b[?u\x1b[=1u\x1b[=1;3u\x1b[?u");
    EXPECT_EQ(take_reply(t), "\x1b[?0u\x1b[?0u");
    EXPECT_EQ(t.primary.keyboard_flags.size(), 1U);
}

TEST(SavedCursor, RestoresPenCharsetsAndCanRepeat)
{
    auto t = fed(10, 4, "\x1b[2;3H\x1b[1m\x1b(0\x1b[s\x1b[0m\x1b(B\x1b[H\x1b[u");
    EXPECT_EQ(t.cursor().row, 1U);
    EXPECT_EQ(t.cursor().col, 2U);
    EXPECT_EQ(t.pen.flags, cell_flag::bold);
    EXPECT_EQ(t.g0, Charset::DecGraphics);
    // The literal is split because the hex escape would otherwise take in the digit 8. This second
    // restore uses the same saved cursor as the first.
    term_feed_bytes(t, "\x1b[H\x1b"
                       "8");
    EXPECT_EQ(t.cursor().row, 1U);

    // Nothing was saved here, so the restore goes home and drops the bold pen.
    auto none = fed(10, 4,
                    "\x1b[3;3H\x1b[1m\x1b"
                    "8");
    EXPECT_EQ(none.cursor().row, 0U);
    EXPECT_EQ(none.pen, CellStyle{});
}

TEST(Reset, FullResetKeepsHistoryAndTitle)
{
    auto t = fed(5, 2, "1\r\n2\r\n3\x1b]2;title\x07\x1b[?1h\x1b[?2004h\x1b[5 q\x1b[?1049h");
    status_set(t, "a", StatusEntry{});
    // Emptied so that the only event left to count is the one from the reset.
    t.events.clear();
    term_feed_bytes(t, "\x1b"
                       "c");
    // Application cursor and bracketed paste were on before the reset and must both be gone.
    EXPECT_EQ(t.modes, term_mode::alternate_scroll);
    EXPECT_FALSE(t.alt_active);
    EXPECT_EQ(testing::scrollback_text(t), "1");
    EXPECT_EQ(t.title, "title");
    EXPECT_EQ(t.cursor_shape, 255);
    EXPECT_EQ(screen_text(t), "");
    ASSERT_EQ(t.events.size(), 1U);
    EXPECT_FALSE(std::get<StatusChanged>(t.events[0]).summary.has_value());
}

TEST(Modes, OriginModeMovesTheHome)
{
    // The region 3;6 covers rows 2 to 5, and setting origin mode moves the cursor to its top.
    auto t = fed(10, 10, "\x1b[3;6r\x1b[?6h");
    EXPECT_EQ(t.cursor().row, 2U);
    // Row 10 now counts from the region's top and is held at its last row, 5.
    term_feed_bytes(t, "\x1b[10;1H");
    EXPECT_EQ(t.cursor().row, 5U);
    term_feed_bytes(t, "\x1b[?6l");
    EXPECT_EQ(t.cursor().row, 0U);
}

} // namespace
} // namespace quorv::pty
