/*
 * Tests the line walk on hand-fed chunks and on a large text made of mixed pieces, then checks how
 * soon a cancelled index build stops reading. The walk tests record what the handler receives and
 * compare it with fixed lists and with the text's own line index. The cancel test runs on a
 * generated source that cancels the shared token itself after a set number of reads and counts the
 * reads from then on.
 */
#include "quorv-core/text/line_splitter.h"

#include "quorv-core/job_executor.h"
#include "quorv-core/text/large_index.h"

#include <atomic>

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

LargeText splitter_large(std::string bytes)
{
    return large_index_file(std::make_shared<MemoryByteSource>(std::move(bytes))).value();
}

struct Seen {
    std::uint64_t line;
    std::string text;
    std::uint64_t chars;
    bool line_feed;

    friend bool operator==(const Seen&, const Seen&) = default;
};

TEST(LineSplitter, ChunkEdgesCarryLinesWhole)
{
    std::vector<Seen> seen;
    LineSplitter splitter(4, CharIndex(0), 100, [&](const SplitLine& line) {
        // Copied into a string, since the line's views do not outlast the handler call.
        seen.push_back(
            {line.line,
             std::string(line_bytes_to_string(line.bytes, line.line_feed, line.cap, *line.scratch)),
             line.chars, line.line_feed});
        return WalkStep::Continue;
    });
    // A CR before a chunk edge is dropped only when the LF follows; "é" is cut across chunks.
    EXPECT_TRUE(splitter.push("ab\r"));
    EXPECT_TRUE(splitter.push("\n\xC3"));
    EXPECT_TRUE(splitter.push("\xA9x\r"));
    EXPECT_TRUE(splitter.push("\n\n\xFFz"));
    splitter.finish();
    EXPECT_EQ(
        seen,
        (std::vector<Seen>{
            {4, "ab", 3, true}, {5, "éx", 3, true}, {6, "", 0, true}, {7, "\uFFFDz", 2, false}}));
    EXPECT_EQ(splitter.line_start().value(), 9u);
}

TEST(LineSplitter, WalkAcrossEditAndOriginalPiecesAndStop)
{
    LargeText text = splitter_large("one\ntwo\nthree\nfour\n");
    // "tw" + "XY\nZ" + "o\nthree...": line 1 straddles the original and the edit piece.
    text.apply_change(CharIndex(6), CharIndex(0), "XY\nZ");
    std::vector<std::string> lines;
    LineSplitter splitter(1, text.line_to_char(LineIndex(1)).chr, 1000, [&](const SplitLine& line) {
        lines.push_back(std::to_string(line.line) + ":" + std::string(line.bytes));
        // The splitter's running sums, 4, 9 and 12, must agree with the index after the edit.
        EXPECT_EQ(line.start_char, text.line_to_char(LineIndex(line.line)).chr.value())
            << line.line;
        return line.line == 3 ? WalkStep::Stop : WalkStep::Continue;
    });
    WalkOutcome outcome = large_walk_lines(text, LineIndex(1), splitter);
    EXPECT_EQ(outcome.kind, WalkOutcomeKind::Stopped);
    EXPECT_EQ(lines, (std::vector<std::string>{"1:twXY", "2:Zo", "3:three"}));
}

// Counts reads and cancels the token after a few of them.
class CancellingSource final : public ByteSource {
public:
    CancellingSource(std::uint64_t size, CancelToken cancel)
        : m_size(size)
        , m_cancel(std::move(cancel))
    {
    }
    Result<std::size_t> read_at(std::uint64_t offset, std::span<char> buffer) const override
    {
        // The atomic increment gives the value 30 to one call only, so the cancel happens once.
        if (++m_reads == 30)
            m_cancel.cancel();
        // The cancelling read is counted too, because its own cancel comes first.
        if (m_cancel.is_cancelled())
            ++m_reads_after_cancel;
        std::size_t count =
            offset >= m_size ? 0 : std::min<std::uint64_t>(buffer.size(), m_size - offset);
        // Each byte depends only on its offset, so workers see one consistent text whatever blocks
        // they read: 79 letters, then a line feed.
        for (std::size_t i = 0; i < count; ++i)
            buffer[i] = (offset + i) % 80 == 79 ? '\n' : 'a';
        return count;
    }
    Result<std::uint64_t> size() const override { return m_size; }
    int reads_after_cancel() const { return m_reads_after_cancel; }

private:
    std::uint64_t m_size;
    CancelToken m_cancel;
    // Mutable because read_at is const, atomic because several workers call it at the same time.
    mutable std::atomic<int> m_reads{0};
    mutable std::atomic<int> m_reads_after_cancel{0};
};

TEST(LargeIndex, CancelStopsEveryShareAtItsNextBlock)
{
    CancelToken cancel;
    // 4 GiB of generated text: only the blocks read before the cancel are ever produced.
    auto source = std::make_shared<CancellingSource>(std::uint64_t{4} << 30, cancel);
    ThreadExecutor executor(8);
    IndexOptions options;
    options.executor = &executor;
    // The source holds its own copy of the token; the test relies on copies sharing one cancelled
    // state.
    options.progress.cancel = cancel;
    Result<LargeText> text = large_index_file(source, options);
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.failure().id(), "editor-read-cancelled");
    // At most the block each worker was reading when the token was cancelled.
    EXPECT_LE(source->reads_after_cancel(), 8);
}

} // namespace
} // namespace quorv::core
