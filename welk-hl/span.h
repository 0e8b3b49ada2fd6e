#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace welk::hl {

struct Registry;

/// One styled range of the caller's text, in absolute byte offsets.
struct Span {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint8_t style = 0;
    friend bool operator==(const Span&, const Span&) = default;
};

/// A stretch of text highlighted by another language (or another state of the same program)
/// that is still open at a line start, with what is needed to find its end again.
struct EmbeddedRegion {
    /// 0 literal terminator, 1 fence, 2 heredoc; 255 while a record cannot be resumed.
    std::uint8_t term_kind = 255;
    std::uint8_t term_a = 0;
    std::uint8_t term_b = 0;
    std::uint8_t term_c = 255;
    std::uint8_t close_style = 0;
    std::string tag;
    /// 0 an embedded language of the program (`lang_index`), 1 a language by name, 2 the same
    /// program in state `lang_index`.
    std::uint8_t lang_kind = 0;
    std::uint8_t lang_index = 0;
    std::uint8_t region_style = 0;
    std::string lang_name;
    /// The host's state stack and state once the region has ended.
    std::string host_stack;
    std::uint8_t host_mode = 0;
    friend bool operator==(const EmbeddedRegion&, const EmbeddedRegion&) = default;
};

/// The parts of a resume state that do not fit inline.
struct ResumeExtra {
    std::string stack;
    std::vector<EmbeddedRegion> regions;
    friend bool operator==(const ResumeExtra&, const ResumeExtra&) = default;
};

/// Where a run can start again at a line start: the state, the state stack and the open
/// embedded regions. Small and copyable; only deep stacks and open regions allocate.
struct ResumeState {
    /// The value of `mode` for the default state, and for a state carrying a foreign payload.
    static constexpr std::uint8_t default_mode = 255;
    static constexpr std::uint8_t foreign_mode = 254;
    static constexpr std::uint8_t stack_in_extra = 255;

    std::optional<ResumeExtra> extra;
    std::array<std::uint8_t, 6> inline_stack{};
    std::uint8_t mode = default_mode;
    std::uint8_t stack_len = 0;

    bool is_default() const { return mode == default_mode && !extra; }
    friend bool operator==(const ResumeState&, const ResumeState&) = default;
};

/// The caller's side of a run that records or restores resume states.
struct ResumeSlot {
    /// Restored by the next engine run on the buffer, which takes it out.
    std::optional<ResumeState> pending;
    /// Regions open at this moment, outermost first.
    std::vector<EmbeddedRegion> regions;
    /// Next region of the pending state to re-enter.
    std::size_t region_cursor = 0;
    /// Active nested runs that must not report resume states.
    std::size_t nesting = 0;
};

/// Receives the output of a run. Both calls happen on the thread of the run.
class SpanSink {
public:
    virtual ~SpanSink() = default;
    /// A batch of spans (at least one); true stops the run.
    virtual bool spans(std::span<const Span> batch) = 0;
    /// A line start the run can be resumed from; false stops the run.
    virtual bool checkpoint(std::uint32_t position, const ResumeState& state) = 0;
};

/// The fixed output buffer of one run: adjacent spans of one style merge, gaps take `style`.
struct SpanBuffer {
    static constexpr std::size_t capacity = 256;
    static constexpr std::uint64_t max_depth = 16;

    std::array<Span, capacity> spans{};
    std::uint64_t depth = 0;
    std::uint64_t len = 0;
    ResumeSlot* resume = nullptr;
    std::uint32_t limit = 0;
    std::uint32_t cursor = 0;
    std::uint8_t style = 0;
    bool stopped = false;
};

/// What a program writes through: positions it passes are relative to its text, which begins
/// at `base` in the caller's text.
struct SpanWriter {
    SpanBuffer* buffer = nullptr;
    SpanSink* sink = nullptr;
    const Registry* registry = nullptr;
    std::uint32_t base = 0;
    std::uint32_t limit = 0;
    /// Set when the text does not begin at a true start (a resumed or embedded stretch).
    bool continuation = false;
};

/// Covers [cursor, min(limit, position)) with the current style.
void span_advance(SpanBuffer& buffer, SpanSink& sink, std::uint32_t position);
/// Emits [start, end) of the writer's text in `style`, covering the gap before it first.
void span_emit(const SpanWriter& writer, std::uint32_t start, std::uint32_t end,
               std::uint8_t style);
/// Hands all buffered spans but the last to the sink; answers the stopped flag.
bool span_flush(SpanBuffer& buffer, SpanSink& sink);
/// Hands every buffered span to the sink and empties the buffer; answers whether it stopped.
bool span_finish_flush(SpanBuffer& buffer, SpanSink& sink);
/// Covers the text up to the buffer's limit and delivers every span.
void span_fill_and_flush(SpanBuffer& buffer, SpanSink& sink);
/// Covers the gap up to the writer's current position `position` (absolute) and delivers every
/// span; used at the end of output that stops short of the limit.
void span_output_finish(SpanBuffer& buffer, SpanSink& sink, std::uint32_t position);
/// Reports a marker (a checkpoint carrying up to 6 bytes of another scanner's state) at a
/// position of the writer's text; false when the run is stopped.
bool span_output_marker(const SpanWriter& writer, std::uint32_t position,
                        std::span<const std::uint8_t> payload);

} // namespace welk::hl
