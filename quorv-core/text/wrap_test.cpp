/*
 * Checks soft wrapping first on short lines with known row starts, then on single windows, and
 * last on long lines laid out through WrapLayoutContext. The final test ties the routes together:
 * random lines must give the same rows whether wrapped whole, through windows or onward from a
 * checkpoint. The tests share no state, and tab width is 4 throughout.
 */
#include "quorv-core/text/wrap.h"

#include "quorv-core/text/utf8.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

using Starts = std::vector<std::uint64_t>;
using Range = std::pair<std::uint64_t, std::uint64_t>;

TEST(SoftWrap, RowStarts)
{
    struct Case {
        const char* name;
        std::string line;
        std::uint64_t width;
        Starts starts;
        std::uint64_t indent = 0;
    };
    // Row 0 is not listed, so an empty list means one row. In "hello world foo" the char at index
    // 10 overflows, and the search steps back to 6, just after the blank. In the two indented
    // cases the 8 blanks are repeated at width 20, as 16 is not above 20, and dropped at width 14.
    const Case cases[] = {
        {"blank stays at the row end", "hello world foo", 10, {6}},
        {"an unbroken word is cut every width", "abcdefghijklmnopqrstuvwxy", 10, {10, 20}},
        {"no row ends after an opening parenthesis", "x (bar", 4, {2}},
        {"a row never begins with a full stop", "あいうえお。", 10, {4}},
        {"a row never begins with a small kana", "あいうえおっ", 10, {4}},
        {"a wide char moves whole to the next row", "abcdefghi字", 10, {9}},
        {"a char wider than the row stays alone", "字字", 1, {1}},
        {"a flag is never split", "abcdefgh🇯🇵", 9, {8}},
        {"a ZWJ sequence stays whole", "abcdefgh👨‍👩‍👧", 9, {8}},
        {"break after punctuation before a letter", "aaaa,bbbb", 6, {5}},
        {"punctuation stays with its word", "aa aa,)b", 6, {3}},
        {"a forced break when nothing is allowed", "aaaa,)bbb", 5, {5}},
        {"blank overflow takes one row", "abc      ", 3, {}},
        {"a blank line takes one row", "          ", 3, {}},
        {"continuation keeps the indentation", "        aaaa bbbb cccc", 20, {18}, 8},
        {"too deep an indentation is dropped", "        aaaa bbbb cccc", 14, {13}, 0},
        {"zero width is one", "abc", 0, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LineWrap wrap = wrap_line(utf8_decode_all(c.line), c.width, 4, {});
        EXPECT_EQ(wrap.row_starts, c.starts);
        EXPECT_EQ(wrap.continuation_indent, c.indent);
    }
}

TEST(SoftWrap, HintPushesTheLastCharToANewRow)
{
    // The hint puts 5 columns before char 4. Without it the five letters just fill the row.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> hints = {{4, 5}};
    EXPECT_TRUE(wrap_line(utf8_decode_all("abcde"), 5, 4, {}).row_starts.empty());
    EXPECT_EQ(wrap_line(utf8_decode_all("abcde"), 5, 4, hints).row_starts, Starts{4});
}

TEST(SoftWrap, RowRanges)
{
    const Starts starts = {6, 12};
    EXPECT_EQ(wrap_row_range(starts, 0, 15), Range(0, 6));
    EXPECT_EQ(wrap_row_range(starts, 1, 15), Range(6, 12));
    EXPECT_EQ(wrap_row_range(starts, 2, 15), Range(12, 15));
    // Without stored starts the only row spans the whole line.
    EXPECT_EQ(wrap_row_range({}, 0, 3), Range(0, 3));
}

TEST(SoftWrap, WindowsNeedMoreRoomInsideASequence)
{
    // The overflow falls inside a flag that runs to the window's end: retry with more.
    const auto window = utf8_decode_all("ab🇯🇵");
    // The cut backs up to the first half of the flag, which leaves "ab" on the row and gives 2. In
    // the next check it gives 1, the lowest cut a row allows.
    EXPECT_EQ(wrap_window_chars(window, 0, WrapIndentFlag::Off, 0, 3, 4),
              (WrapWindowBreak{WrapWindowBreak::Kind::Break, 2}));
    EXPECT_EQ(wrap_window_chars(utf8_decode_all("a🇯🇵"), 0, WrapIndentFlag::Off, 0, 1, 4),
              (WrapWindowBreak{WrapWindowBreak::Kind::Break, 1}));
    // The position is that of the blank itself; skipping the run is left to the caller.
    EXPECT_EQ(wrap_window_ascii("abc de", 0, WrapIndentFlag::Off, 0, 3, 4),
              (WrapWindowBreak{WrapWindowBreak::Kind::BreakAfterBlanks, 3}));
    // Two columns do not overflow a width of 3, so the position is just the window size.
    EXPECT_EQ(wrap_window_ascii("ab", 0, WrapIndentFlag::Off, 0, 3, 4),
              (WrapWindowBreak{WrapWindowBreak::Kind::Undecided, 2}));
}

TEST(SoftWrap, OneMebibyteLineGetsRowsAndCheckpoints)
{
    const std::string line(1048576, 'x');
    WrapLayoutContext context;
    context.line_count = 1;
    context.wrap_width = 80;
    layout_wrap_line_step(context, 0, line);
    ASSERT_EQ(context.extra_rows.size(), 1u);
    // 1048576 / 80 is 13107.2, so there are 13108 rows, 13107 of them beyond the first.
    EXPECT_EQ(context.extra_rows[0], Range(0, 13107));
    ASSERT_EQ(context.checkpoints.size(), 1u);
    const WrapCheckpoints& record = context.checkpoints[0];
    EXPECT_EQ(record.char_count, 1048576u);
    // Row indexes go up to 13107, which holds 102 multiples of 128 above zero.
    ASSERT_EQ(record.checkpoints.size(), 102u);
    EXPECT_EQ(record.checkpoints[0], 128u * 80u);
    EXPECT_EQ(record.checkpoints[101], 102u * 128u * 80u);
    EXPECT_TRUE(line_has_wrap_checkpoints(context.checkpoints, 0));
    EXPECT_FALSE(line_has_wrap_checkpoints(context.checkpoints, 1));

    // A char limit wraps only the shown part and keeps no checkpoints.
    WrapLayoutContext limited = context;
    // The copy brings the results of the first run along, and the layout step appends to them.
    limited.extra_rows.clear();
    limited.checkpoints.clear();
    limited.long_lines.char_limit = 800;
    layout_wrap_line_step(limited, 0, line);
    // 800 chars at width 80 make 10 rows.
    EXPECT_EQ(limited.extra_rows[0].second, 9u);
    EXPECT_TRUE(limited.checkpoints.empty());
}

// The windowed layout, the whole-line wrap and wrapping from a checkpoint agree.
TEST(SoftWrap, WindowsAgreeWithTheWholeLine)
{
    // A fixed seed repeats the same lines on every run, so a failing round can be reproduced.
    std::mt19937 rng(7);
    // The pieces mix blanks, tabs, wide chars, prohibited punctuation, emoji sequences and a
    // control char, so that windows switch between the byte and the char reader.
    const std::vector<std::string> pieces = {"a",        "bc",      " ", "  ", "\t", "字",
                                             "。",       "(",       ")", ",",  "-",  "🇯🇵",
                                             "👍🏽", "1️⃣", "é", "x",  "ー", "\x01"};
    for (int round = 0; round < 300; ++round) {
        std::string line = round % 3 == 0 ? "    " : "";
        const int length = 1 + static_cast<int>(rng() % 400);
        for (int i = 0; i < length; ++i)
            line += pieces[rng() % pieces.size()];
        const std::uint64_t width = 1 + rng() % 30;
        SCOPED_TRACE(::testing::Message()
                     << "round " << round << " width " << width << " line " << line);
        const auto chars = utf8_decode_all(line);
        const LineWrap whole = wrap_line(chars, width, 4, {});
        WrapLayoutContext context;
        context.line_count = 1;
        context.wrap_width = width;
        layout_wrap_line_step(context, 0, line);
        // A line that fits in one row adds no entry.
        const std::uint64_t extra = context.extra_rows.empty() ? 0 : context.extra_rows[0].second;
        ASSERT_EQ(extra, whole.row_starts.size());
        if (context.checkpoints.empty())
            continue;
        const auto& checkpoints = context.checkpoints[0].checkpoints;
        // Checkpoint k is the start of row (k + 1) * 128, and the start of row r is stored at
        // index r - 1; checkpoint 0 is thus compared with index 127.
        for (std::size_t k = 0; k < checkpoints.size(); ++k)
            ASSERT_EQ(checkpoints[k], whole.row_starts[(k + 1) * 128 - 1]);
        // Wrapping from the first checkpoint gives the same rows as the whole line.
        LineWrap part;
        // A checkpoint starts a continuation row, so even the first row of this part begins at the
        // continuation indent. The indent flag is off because the line's own indentation lies
        // before the checkpoint.
        part.first_row_start = whole.continuation_indent;
        part.continuation_indent = whole.continuation_indent;
        wrap_row_breaks(std::span(chars).subspan(checkpoints[0]), WrapIndentFlag::Off, 0, width, 4,
                        {}, part);
        // The part lacks the starts of rows 1 to 128, the last of which is the checkpoint itself.
        ASSERT_EQ(part.row_starts.size() + 128, whole.row_starts.size());
        if (!part.row_starts.empty()) {
            // Starts in the part count from the checkpoint, so its offset is added back before
            // comparing row 129.
            EXPECT_EQ(part.row_starts[0] + checkpoints[0], whole.row_starts[128]);
        }
    }
}

} // namespace
} // namespace quorv::core
