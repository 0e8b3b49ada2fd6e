/*
 * Checks the terminal's byte parser at its edges: a zero size, over-long strings and input cut
 * between any two bytes. Parser state lives in the terminal between feeds, so the order of the
 * feeds matters.
 */
#include "quorv-pty/term/terminal.h"

#include "quorv-pty/testing/term_text.h"

#include <gtest/gtest.h>

namespace quorv::pty {
namespace {

using testing::fed;
using testing::row_text;

// length counts the "2;" and the x's but not the introducer or end, so 65536 gives 65534 x's. It
// must be at least 2, or the subtraction wraps.
std::string osc_title(std::size_t length, const char* end)
{
    return "\x1b]2;" + std::string(length - 2, 'x') + end;
}

TEST(TermFeed, ZeroSizeIsOneByOne)
{
    const auto t = term_new(0, 0, 10);
    EXPECT_EQ(t.cols, 1U);
    EXPECT_EQ(t.rows, 1U);
    EXPECT_EQ(t.primary.rows.size(), 1U);
}

TEST(TermFeed, GuardsOverlongStrings)
{
    // 65,536 bytes of string end normally.
    auto normal = fed(10, 2, osc_title(65536, "\x07") + "ab");
    EXPECT_EQ(normal.title.size(), 1024U);
    EXPECT_EQ(normal.feed_state, FeedState::Ground);
    EXPECT_EQ(row_text(normal, 0), "ab");

    // Longer ones are still dispatched, then the parser starts afresh.
    auto longer = fed(10, 2, osc_title(65537, "\x1b\\") + "cd");
    EXPECT_EQ(longer.title.size(), 1024U);
    EXPECT_EQ(row_text(longer, 0), "cd");

    // Beyond 2 MiB the string is cut; the rest up to its terminator is dropped.
    auto t = term_new(10, 2, 0);
    const std::string huge = osc_title(3U << 20, "\x07") + "ef";
    for (std::size_t pos = 0; pos < huge.size(); pos += 4096) {
        term_feed_bytes(t, std::string_view(huge).substr(pos, 4096));
    }
    EXPECT_EQ(t.title, "");
    EXPECT_EQ(row_text(t, 0), "ef");
    EXPECT_EQ(t.feed_state, FeedState::Ground);
}

TEST(TermFeed, SplitsAnywhere)
{
    // Cuts fall inside escape sequences, between ESC and the backslash, and inside the three-byte
    // character. The last sequence is a status request, so replies are compared too.
    const std::string stream =
        "\x1b]2;split title\x1b\\a\x1b[1;31mb\xe4\xb8\xad\x1b[0m\x1bP$qm\x1b\\";
    const auto whole = fed(10, 2, stream);
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
        SCOPED_TRACE(cut);
        auto t = term_new(10, 2, 0);
        term_feed_bytes(t, stream.substr(0, cut));
        term_feed_bytes(t, stream.substr(cut));
        EXPECT_EQ(t.title, "split title");
        EXPECT_EQ(t.primary.rows[0], whole.primary.rows[0]);
        EXPECT_EQ(t.reply, whole.reply);
    }
}

TEST(TermFeed, EscapeAtChunkEndOpensAWatchedString)
{
    auto t = term_new(10, 2, 0);
    term_feed_bytes(t, "a\x1b");
    EXPECT_EQ(t.feed_state, FeedState::EscapeAtEnd);
    term_feed_bytes(t, "]2;x");
    EXPECT_EQ(t.feed_state, FeedState::InString);
    // The literal is split because "\x07b" would be read as the single hex escape 0x7B.
    term_feed_bytes(t, "\x07"
                       "b");
    EXPECT_EQ(t.title, "x");
    EXPECT_EQ(row_text(t, 0), "ab");
}

} // namespace
} // namespace quorv::pty
