/*
 * Collects styled ranges into a gapless run of spans and hands them to a sink in batches. The
 * buffer's cursor marks how far the text is covered; span_emit and span_advance fill from there in
 * the buffer's current style, and neighbours of equal style are merged. Once the sink asks to
 * stop, stopped stays set and further output is dropped. A finishing call is needed at the end,
 * since span_flush holds back the last span.
 */
#include "welk-hl/span.h"

#include <algorithm>

namespace welk::hl {

namespace {

/// Appends [start, end) in `style`, or extends the last span when it has that style.
void put(SpanBuffer& b, std::uint32_t start, std::uint32_t end, std::uint8_t style)
{
    if (b.len > 0) {
        Span& last = b.spans[b.len - 1];
        if (last.style == style && last.end == start) {
            last.end = end;
            return;
        }
    }
    b.spans[b.len++] = {start, end, style};
}

} // namespace

bool span_flush(SpanBuffer& b, SpanSink& sink)
{
    if (b.len < 2)
        return b.stopped;
    if (sink.spans(std::span<const Span>(b.spans.data(), b.len - 1))) {
        b.stopped = true;
        b.len = 0;
        return true;
    }
    // The last span stays in the buffer because the next range may still extend it.
    b.spans[0] = b.spans[b.len - 1];
    b.len = 1;
    return false;
}

bool span_finish_flush(SpanBuffer& b, SpanSink& sink)
{
    bool stop = false;
    if (b.len > 0 && !b.stopped) {
        stop = sink.spans(std::span<const Span>(b.spans.data(), b.len));
        if (stop)
            b.stopped = true;
    }
    b.len = 0;
    return stop;
}

void span_advance(SpanBuffer& b, SpanSink& sink, std::uint32_t position)
{
    const std::uint32_t e = std::min(b.limit, position);
    if (b.stopped || e <= b.cursor)
        return;
    if (b.len > 0) {
        Span& last = b.spans[b.len - 1];
        if (last.style == b.style && last.end == b.cursor) {
            last.end = e;
            b.cursor = e;
            return;
        }
    }
    // Reached when no merge was possible, so a free entry is needed; a flush leaves one entry in
    // use.
    if (b.len == SpanBuffer::capacity && span_flush(b, sink)) {
        b.cursor = e;
        return;
    }
    b.spans[b.len++] = {b.cursor, e, b.style};
    b.cursor = e;
}

void span_emit(const SpanWriter& w, std::uint32_t start, std::uint32_t end, std::uint8_t style)
{
    SpanBuffer& b = *w.buffer;
    if (start >= end || b.stopped)
        return;
    // Offsets are relative to w.base; 64-bit sums keep base + end from wrapping before the cut to
    // the limit.
    const std::uint64_t a = std::uint64_t{w.base} + start;
    const auto bb =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(w.limit, w.base + std::uint64_t{end}));
    const auto x = static_cast<std::uint32_t>(std::max<std::uint64_t>(b.cursor, a));
    if (x >= bb)
        return;
    // One call can add two entries, a gap and the range, so two must be free.
    if (b.len >= SpanBuffer::capacity - 1 && span_flush(b, *w.sink))
        return;
    // With the cursor at 0 and current style 0, emitting [3, 5) in style 1 gives {0, 3, 0} and {3,
    // 5, 1}.
    if (a > b.cursor) {
        if (style == b.style) {
            put(b, b.cursor, bb, style);
        } else {
            put(b, b.cursor, x, b.style);
            put(b, x, bb, style);
        }
    } else {
        put(b, x, bb, style);
    }
    b.cursor = bb;
}

void span_fill_and_flush(SpanBuffer& b, SpanSink& sink)
{
    span_advance(b, sink, b.limit);
    span_finish_flush(b, sink);
}

void span_output_finish(SpanBuffer& b, SpanSink& sink, std::uint32_t position)
{
    span_advance(b, sink, position);
    span_finish_flush(b, sink);
}

bool span_output_marker(const SpanWriter& w, std::uint32_t position,
                        std::span<const std::uint8_t> payload)
{
    SpanBuffer& b = *w.buffer;
    if (b.stopped)
        return false;
    // Returning true without a checkpoint means carry on; markers are reported just at depth 0
    // with a resume slot whose nesting is 0.
    if (b.depth > 0 || b.resume == nullptr || b.resume->nesting != 0)
        return true;
    const std::uint32_t p = w.base + std::min(position, w.limit - w.base);
    if (p < b.cursor)
        return true;
    // Everything before p must reach the sink before the checkpoint that refers to p.
    span_advance(b, *w.sink, p);
    span_finish_flush(b, *w.sink);
    if (b.stopped)
        return false;
    ResumeState marker;
    // A payload longer than inline_stack is cut to fit.
    const std::size_t length = std::min<std::size_t>(payload.size(), marker.inline_stack.size());
    std::copy_n(payload.begin(), length, marker.inline_stack.begin());
    marker.stack_len = static_cast<std::uint8_t>(length);
    marker.mode = length > 0 ? ResumeState::foreign_mode : ResumeState::default_mode;
    const bool go_on = w.sink->checkpoint(p, marker);
    if (!go_on)
        b.stopped = true;
    return go_on;
}

} // namespace welk::hl
