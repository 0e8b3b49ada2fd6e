/*
 * Drives the span output functions directly against a collecting sink and compares the spans,
 * batch sizes and checkpoints it saw. Output wires a buffer, a sink and a writer together over
 * positions 0 to 1000. The cases cover merging and gap filling, flushing when the buffer fills,
 * stop answers from the sink, and the conditions under which markers are reported.
 */
#include "welk-hl/span.h"
#include "welk-hl/testing/grammar.h"

#include <gtest/gtest.h>

namespace welk::hl {
namespace {

struct Output {
    testing::CollectSink sink;
    SpanBuffer buffer;
    // The writer points at sibling members, so an Output must stay where it was built; a copy
    // would still write to the first one's buffer.
    SpanWriter writer{&buffer, &sink, nullptr, 0, 1000, false};

    // span_advance cuts at the buffer's limit and span_emit at the writer's, so both are set to
    // 1000.
    Output() { buffer.limit = 1000; }
    std::vector<Span> finish()
    {
        span_finish_flush(buffer, sink);
        return sink.spans_seen;
    }
};

TEST(WelkSpanOutput, EmitsMergeAndFillGaps)
{
    const struct {
        const char* what;
        std::vector<Span> emitted;
        std::vector<Span> expected;
    } cases[] = {
        {"same style merges", {{0, 5, 1}, {5, 9, 1}}, {{0, 9, 1}}},
        {"gap in the current style", {{3, 5, 1}}, {{0, 3, 0}, {3, 5, 1}}},
        {"range in the gap style joins the gap", {{3, 5, 0}}, {{0, 5, 0}}},
        {"start before the cursor is cut", {{0, 5, 1}, {3, 8, 2}}, {{0, 5, 1}, {5, 8, 2}}},
        {"range wholly before the cursor", {{0, 5, 1}, {1, 4, 2}}, {{0, 5, 1}}},
        {"end beyond the limit is cut", {{990, 1200, 3}}, {{0, 990, 0}, {990, 1000, 3}}},
        {"empty range", {{4, 4, 1}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Output out;
        for (const Span& s : c.emitted)
            span_emit(out.writer, s.start, s.end, s.style);
        EXPECT_EQ(out.finish(), c.expected);
    }
}

TEST(WelkSpanOutput, FullBufferFlushesAllButTheLast)
{
    Output out;
    // Alternating styles prevent merging. The 256th call finds 255 entries, sends 254 and keeps
    // one; the remaining calls leave 46 for finish.
    for (std::uint32_t i = 0; i < 300; ++i)
        span_emit(out.writer, i, i + 1, static_cast<std::uint8_t>(1 + i % 2));
    ASSERT_EQ(out.sink.batch_sizes.size(), 1U);
    EXPECT_EQ(out.sink.batch_sizes[0], 254U); // flushed once 255 entries were in use
    const std::vector<Span> all = out.finish();
    ASSERT_EQ(all.size(), 300U);
    for (std::uint32_t i = 0; i < 300; ++i)
        EXPECT_EQ(all[i], (Span{i, i + 1, static_cast<std::uint8_t>(1 + i % 2)}));

    Output advance;
    // span_advance adds one entry at a time, so it can fill all 256 before it flushes.
    for (std::uint32_t i = 0; i < 256; ++i) {
        advance.buffer.style = static_cast<std::uint8_t>(i % 2);
        span_advance(advance.buffer, advance.sink, i + 1);
    }
    EXPECT_EQ(advance.buffer.len, 256U);
    advance.buffer.style = 5;
    span_advance(advance.buffer, advance.sink, 300);
    EXPECT_EQ(advance.sink.batch_sizes, std::vector<std::size_t>{255});
    // The span held back plus the new one in style 5.
    EXPECT_EQ(advance.buffer.len, 2U);
}

TEST(WelkSpanOutput, StopAnswersEndTheOutput)
{
    Output out;
    out.sink.stop_at_batch = 1;
    // 600 ranges would be enough for a second batch, so a count of one shows that output ended at
    // the first stop.
    for (std::uint32_t i = 0; i < 600; ++i)
        span_emit(out.writer, i, i + 1, static_cast<std::uint8_t>(1 + i % 2));
    EXPECT_TRUE(out.buffer.stopped);
    EXPECT_EQ(out.sink.batch_sizes.size(), 1U);
    EXPECT_FALSE(span_output_marker(out.writer, 700, {}));
    EXPECT_TRUE(out.sink.checkpoints.empty());
}

TEST(WelkSpanOutput, MarkersReportOnlyWhereAllowed)
{
    Output out;
    ResumeSlot slot;
    out.buffer.resume = &slot;
    out.buffer.style = 2;
    const std::uint8_t payload[] = {1, 2, 3, 4};
    EXPECT_TRUE(span_output_marker(out.writer, 10, payload));
    ASSERT_EQ(out.sink.checkpoints.size(), 1U);
    EXPECT_EQ(out.sink.checkpoints[0].first, 10U);
    EXPECT_EQ(out.sink.checkpoints[0].second.mode, ResumeState::foreign_mode);
    EXPECT_EQ(out.sink.checkpoints[0].second.stack_len, 4);
    // The marker first fills the gap up to 10 in the current style, then reports.
    EXPECT_EQ(out.sink.spans_seen, (std::vector<Span>{{0, 10, 2}}));

    EXPECT_TRUE(span_output_marker(out.writer, 5, {})); // already passed
    out.buffer.depth = 1;
    EXPECT_TRUE(span_output_marker(out.writer, 20, {})); // inside an embedded range
    out.buffer.depth = 0;
    slot.nesting = 1;
    EXPECT_TRUE(span_output_marker(out.writer, 20, {}));
    EXPECT_EQ(out.sink.checkpoints.size(), 1U);

    slot.nesting = 0;
    out.sink.stop_at_checkpoint = 2;
    // The sink refuses its second checkpoint, which sets stopped; the empty payload selects the
    // default mode.
    EXPECT_FALSE(span_output_marker(out.writer, 30, {}));
    EXPECT_EQ(out.sink.checkpoints[1].second.mode, ResumeState::default_mode);
    EXPECT_TRUE(out.buffer.stopped);
}

TEST(WelkSpanOutput, FinishWithoutGapOnlyFlushes)
{
    Output out;
    span_emit(out.writer, 0, 4, 1);
    // The cursor is already at 4, so nothing is filled and the pending span is just flushed.
    span_output_finish(out.buffer, out.sink, 4);
    EXPECT_EQ(out.sink.spans_seen, (std::vector<Span>{{0, 4, 1}}));
    EXPECT_EQ(out.buffer.len, 0U);
}

} // namespace
} // namespace welk::hl
