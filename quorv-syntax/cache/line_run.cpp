/*
 * Turns a batch of text lines into a block of tokens and per-line start states, then splices it
 * into the cache. The batch is cut into groups that end at an omitted line, and each group is
 * scanned as one text, either by a runtime definition or by the compiled language. During the scan
 * a sink passes spans to a writer and records the state at line starts, which lets a later run
 * resume there. The scan ends early at the end line, at the deadline, or where a new state equals
 * the stored one and the old rows still hold.
 */
#include "quorv-syntax/cache/line_run.h"

#include "quorv-core/assert.h"
#include "quorv-syntax/cache/make_lines.h"
#include "quorv-syntax/cache/span_post.h"
#include "quorv-syntax/cache/token_writer.h"
#include "quorv-syntax/language.h"
#include "quorv-syntax/runtime/welk_output.h"
#include "welk-hl/language.h"

#include <algorithm>
#include <limits>

namespace quorv::syntax {

namespace {

// A UTF-8 character takes at most four bytes, so 10,000 characters need at most 40,000 bytes and a
// longer line can be refused without counting.
constexpr std::uint64_t max_line_bytes = 40'008;
constexpr std::uint64_t max_line_chars = 10'000;

// State seen at one line start. The row counts from the start of the batch, not of the group, and
// the id refers to a state already interned in the block being built.
struct Checkpoint {
    std::size_t row = 0;
    std::uint16_t id = 0;
    std::uint8_t flag = 0;
};

/// Receives one group's spans and line starts.
class RunSink final : public welk::hl::SpanSink {
public:
    RunSink(TokenWriter& writer, SpanPostProcessor* post, MakeLineSink* make,
            const LineCache& cache, TokenBlock& block, std::uint64_t first, std::uint64_t end_line,
            std::optional<std::chrono::steady_clock::time_point> deadline,
            std::uint64_t highlighted_end)
        : m_writer(writer)
        , m_post(post)
        , m_make(make)
        , m_cache(cache)
        , m_block(block)
        , m_first(first)
        , m_end_line(end_line)
        , m_deadline(deadline)
        , m_highlighted_end(highlighted_end)
        , m_line(writer.current)
    {
    }

    // Returns true once the run has stopped, the reverse of checkpoint(), which returns false
    // then.
    bool spans(std::span<const welk::hl::Span> batch) override
    {
        const std::string_view text = m_writer.text;
        for (const welk::hl::Span& span : batch) {
            if (stopped)
                break;
            std::uint32_t s = span.start;
            std::uint32_t e = span.end;
            if (s >= e || e > text.size())
                continue;
            // Both ends shrink to whole characters. In "aéb", where é is bytes 1 and 2, the span 2
            // to 4 becomes 3 to 4, while 1 to 2 becomes empty and is dropped.
            while (s < e && is_continuation(text[s]))
                ++s;
            while (e > s && e < text.size() && is_continuation(text[e]))
                --e;
            if (s >= e)
                continue;
            bool go = true;
            // The make sink wins when both are set, as they are for makefiles. With neither, as in
            // a runtime run, the style maps straight to a token kind.
            if (m_make != nullptr) {
                go = m_make->span(s, e, span.style);
            } else if (m_post != nullptr) {
                go = m_post->span(s, e, span.style);
            } else {
                const TokenKind kind = kind_for_style(span.style);
                go = m_writer.write(s, e, kind, literal_flag(kind));
            }
            if (!go)
                stopped = true;
        }
        return stopped;
    }

    bool checkpoint(std::uint32_t position, const welk::hl::ResumeState& state) override
    {
        if (stopped)
            return false;
        // A line start inside an open block gets no state; its row keeps no_state_id and
        // resume_point() walks back past it.
        if (m_writer.block_open)
            return true;
        const std::span<const BatchLine> lines = m_writer.lines;
        const std::size_t end = m_writer.line_end;
        // m_line only moves forward, so positions must arrive in ascending order. They count from
        // the group's text while line starts count from the batch's, hence the subtraction of
        // base.
        while (m_line < end && lines[m_line].start - m_writer.base < position)
            ++m_line;
        // Position 0 is skipped because highlight_lines() stores the state of a group's first row
        // itself. A position that is not a line start stores nothing.
        if (position == 0 || m_line >= end || lines[m_line].start - m_writer.base != position)
            return true;
        LineState line_state;
        if (m_make != nullptr) {
            line_state.post.define_depth = m_make->state().define_depth;
            line_state.post.carried_mode = m_make->state().carried_mode;
        } else if (m_post != nullptr) {
            line_state.post = m_post->state();
        }
        line_state.resume = state;
        line_state.flag = m_post != nullptr && !state.is_default() && m_writer.last_literal ? 1 : 0;
        const std::uint64_t line = m_first + m_line;
        if (line >= m_end_line || (m_deadline && line > m_highlighted_end &&
                                   std::chrono::steady_clock::now() >= *m_deadline)) {
            stop_line = line;
            stopped = true;
            return false;
        }
        if (m_cache.kept_from && line >= *m_cache.kept_from) {
            // The whole state must match, including the post-processor part and the flag;
            // otherwise the old rows from here on could differ from what a full run would give.
            std::optional<LineState> stored = state_at_line(m_cache, line);
            if (stored && *stored == line_state) {
                stop_line = line;
                converged = true;
                stopped = true;
                return false;
            }
        }
        // Rows are kept aside until the scan ends, because highlight_lines() sizes state_ids only
        // then.
        checkpoints.push_back({m_line, intern_state(m_block, line_state), line_state.flag});
        return true;
    }

    static bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

    std::vector<Checkpoint> checkpoints;
    std::optional<std::uint64_t> stop_line;
    bool converged = false;
    bool stopped = false;

private:
    TokenWriter& m_writer;
    SpanPostProcessor* m_post;
    MakeLineSink* m_make;
    const LineCache& m_cache;
    TokenBlock& m_block;
    std::uint64_t m_first;
    std::uint64_t m_end_line;
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    // Lines before this one were highlighted before: a run out of time stores one new line at
    // least, so slices always make progress.
    std::uint64_t m_highlighted_end;
    std::size_t m_line;
};

/// Runs a compiled definition over one group as the engine runs its own programs.
void run_definition(const CompiledSyntax& syntax, std::string_view text, RunSink& sink,
                    welk::hl::ResumeSlot& slot)
{
    welk::hl::SpanBuffer buffer;
    buffer.resume = &slot;
    // The narrowing loses nothing, since highlight_lines() skips groups whose size does not fit
    // below the 32-bit maximum.
    buffer.limit = static_cast<std::uint32_t>(text.size());
    const welk::hl::SpanWriter writer{&buffer, &sink,        nullptr,
                                      0,       buffer.limit, slot.pending.has_value()};
    syntax_scan_to_writer(syntax, text, writer);
    welk::hl::span_fill_and_flush(buffer, sink);
}

bool all_ascii(std::string_view text)
{
    // Without the cast, a platform with signed char would see bytes from 0x80 up as negative and
    // count them as ASCII.
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

// batch_push_line() never sets first_line, so whoever refills the batch must do it.
void LineBatch::clear()
{
    text.clear();
    lines.clear();
    first_line = 0;
}

bool line_is_highlightable(std::string_view line)
{
    if (line.size() > max_line_bytes)
        return false;
    // A line has no more characters than bytes, so a line this short needs no counting.
    if (line.size() <= max_line_chars)
        return true;
    std::uint64_t chars = 0;
    // Counts the bytes that begin a character and tests the limit after every 32 bytes. For 15,000
    // ASCII bytes it gives up at byte 10,016; 15,000 bytes of two-byte characters count as 7,500
    // and pass.
    for (std::size_t i = 0; i < line.size(); i += 32) {
        const std::size_t end = std::min(line.size(), i + 32);
        for (std::size_t j = i; j < end; ++j)
            chars += (static_cast<unsigned char>(line[j]) & 0xC0) != 0x80 ? 1 : 0;
        if (chars > max_line_chars)
            return false;
    }
    return true;
}

// The budget covers the batch's whole text, not just this line: with 90 bytes held, a 10-byte line
// plus newline needs 101. On refusal the batch is unchanged. A null line is recorded as omitted,
// with zero length.
bool batch_push_line(LineBatch& batch, std::optional<std::string_view> line, bool newline,
                     std::uint64_t budget)
{
    const std::uint64_t n = line ? line->size() : 0;
    const std::uint64_t need = batch.text.size() + n + (newline ? 1 : 0);
    if (budget < need)
        return false;
    BatchLine record;
    record.start = batch.text.size();
    if (line)
        batch.text.append(*line);
    // The end is taken before the newline is added, so it excludes it.
    record.end = batch.text.size();
    record.highlightable = !line || line_is_highlightable(*line);
    record.omitted = !line;
    batch.lines.push_back(record);
    if (newline)
        batch.text.push_back('\n');
    return true;
}

// Gives the state at the start of a line, or nothing if none is stored. Blocks must be sorted by
// first line: upper_bound finds the first block starting after the line, so the one before it is
// the only candidate.
std::optional<LineState> state_at_line(const LineCache& cache, std::uint64_t line)
{
    if (line == cache.start)
        return LineState{};
    auto it =
        std::upper_bound(cache.blocks.begin(), cache.blocks.end(), line,
                         [](std::uint64_t l, const TokenBlock& b) { return l < b.first_line; });
    if (it == cache.blocks.begin())
        return std::nullopt;
    const TokenBlock& block = *(it - 1);
    if (line >= block.end_line())
        return std::nullopt;
    // Both special ids must be handled before the lookup, as they are not indexes into states.
    const std::uint16_t id = block.state_ids[line - block.first_line];
    if (id == default_state_id)
        return LineState{};
    if (id == no_state_id)
        return std::nullopt;
    return block.states[id];
}

std::pair<std::uint64_t, LineState> resume_point(const LineCache& cache, std::uint64_t line)
{
    std::uint64_t end = cache.hl_end;
    if (cache.kept_from && end > 0)
        --end;
    std::uint64_t at = std::max(cache.start, std::min(line, end));
    while (true) {
        if (std::optional<LineState> state = state_at_line(cache, at))
            return {at, std::move(*state)};
        if (at <= cache.start)
            return {cache.start, LineState{}};
        --at;
    }
}

// Needs either a compiled language or a runtime definition; the runtime one is used if both exist.
// The start state applies to the batch's first line.
void highlight_lines(LineCache& cache, const LanguageDef& language, const LineBatch& batch,
                     const LineState& start_state, std::uint64_t end_line,
                     const CompiledSyntax* runtime,
                     std::optional<std::chrono::steady_clock::time_point> deadline)
{
    const welk::hl::CompiledLanguage* compiled = syntax_language_tokenizer(language);
    QUORV_ASSERT(compiled != nullptr || runtime != nullptr,
                 "the language's lexical rules are missing");
    const std::uint64_t first = batch.first_line;
    // End of the old rows, read before the splice changes the blocks.
    const std::uint64_t q = cache.blocks.empty() ? first : cache.blocks.back().end_line();
    const std::span<const BatchLine> lines = batch.lines;
    const welk::hl::Registry* registry = span_post_registry(language);

    TokenBlock block;
    block.first_line = first;
    std::optional<std::uint64_t> stop_line;
    bool converged = false;
    std::size_t g0 = 0;
    while (g0 < lines.size() && !stop_line) {
        std::size_t g1 = g0;
        while (g1 + 1 < lines.size() && !lines[g1].omitted)
            ++g1;
        // The text of an omitted line is unknown, so the group after it starts from the default
        // state.
        const LineState group_state = g0 == 0 ? start_state : LineState{};
        block.line_starts.push_back(static_cast<std::uint32_t>(block.tokens.size()) |
                                    ((group_state.flag & 1) != 0 ? starts_inside_bit : 0));
        const std::uint64_t base = lines[g0].start;
        const std::uint64_t text_end =
            lines[g1].omitted || g1 + 1 < lines.size() ? lines[g1].end : batch.text.size();
        const std::string_view text = std::string_view(batch.text).substr(base, text_end - base);

        std::vector<Checkpoint> checkpoints;
        // Offsets within a group are 32-bit. An empty or larger group is not scanned, and its rows
        // are filled in below without tokens.
        if (!text.empty() && text.size() < std::numeric_limits<std::uint32_t>::max()) {
            TokenWriter writer(text, base, lines, g0, g1 + 1, block, all_ascii(text));
            writer.tracker.on = language.id == "ruby" || language.id == "yaml";
            writer.tracker.ruby = language.id == "ruby";
            welk::hl::ResumeSlot slot;
            if (!group_state.resume.is_default())
                slot.pending = group_state.resume;
            if (runtime != nullptr) {
                RunSink sink(writer, nullptr, nullptr, cache, block, first, end_line, deadline,
                             std::max(first, cache.hl_end));
                run_definition(*runtime, text, sink, slot);
                checkpoints = std::move(sink.checkpoints);
                stop_line = sink.stop_line;
                converged = sink.converged;
            } else {
                SpanPostProcessor post(writer, language, compiled->name(), group_state.post);
                std::optional<MakeLineSink> make;
                if (language.id == "makefile")
                    make.emplace(writer, MakeState{group_state.post.define_depth,
                                                   group_state.post.carried_mode});
                RunSink sink(writer, &post, make ? &*make : nullptr, cache, block, first, end_line,
                             deadline, std::max(first, cache.hl_end));
                welk::hl::highlight_text(*compiled, text, sink, &slot, registry, 0);
                // A stopped run is cut at its stop line, so only a complete one is finished.
                if (make && !sink.stopped)
                    make->finish();
                checkpoints = std::move(sink.checkpoints);
                stop_line = sink.stop_line;
                converged = sink.converged;
            }
        }

        const std::size_t group_end =
            stop_line ? static_cast<std::size_t>(*stop_line - first) : g1 + 1;
        // Drops what was written past the stop. If the run stops at row 4, tokens are cut to where
        // row 4 begins, which must be read before line_starts shrinks.
        if (block.line_starts.size() > group_end) {
            block.tokens.resize(block.line_starts[group_end] & first_token_mask);
            block.line_starts.resize(group_end);
        }
        // Each row needs an entry, even one the writer never reached.
        while (block.line_starts.size() < group_end)
            block.line_starts.push_back(static_cast<std::uint32_t>(block.tokens.size()));
        block.state_ids.resize(group_end, no_state_id);
        block.state_ids[g0] = intern_state(block, group_state);
        for (const Checkpoint& c : checkpoints) {
            if (c.row >= group_end)
                continue;
            block.state_ids[c.row] = c.id;
            if ((c.flag & 1) != 0)
                block.line_starts[c.row] |= starts_inside_bit;
        }
        g0 = g1 + 1;
    }

    // Trims again by end_line, since a run can pass it without a checkpoint there, for example
    // inside an open block.
    const std::uint64_t keep = end_line > first ? end_line - first : 0;
    if (block.line_count() > keep) {
        block.tokens.resize(block.line_starts[keep] & first_token_mask);
        block.line_starts.resize(keep);
        block.state_ids.resize(keep);
    }
    const std::uint64_t e = block.end_line();
    // Replaces only old rows the new block covers: with first 50, old end 200 and new end 80, rows
    // 50 to 79 go and those from 80 stay.
    if (first < e)
        linecache_splice(cache, first, std::max(first, std::min(q, e)), std::move(block));
    // After convergence the old rows from the stop line on are valid again, so highlighting
    // reaches the old end. Otherwise it reaches only the new end, and kept_from stays while older
    // rows remain beyond it.
    if (converged && *stop_line < end_line) {
        cache.stop_marker = *stop_line;
        cache.hl_end = q;
        cache.kept_from.reset();
    } else {
        cache.hl_end = e;
        if (e >= q)
            cache.kept_from.reset();
    }
}

} // namespace quorv::syntax
