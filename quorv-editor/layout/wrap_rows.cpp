/*
 * Computes how many rows each line of a text takes when wrapped, and which long lines get row
 * checkpoints. text_wrap_rows_range does the basic work: it feeds the lines in ascending order to
 * the core's wrap step, whose context collects the results. For a large text,
 * large_wrap_rows_parallel cuts the lines into shares, lets workers claim them from a shared
 * counter, and joins the results in share order, so they come out in line order whichever worker
 * finished first. doc_install_wrap_layout instead has the core build a layout for the whole text
 * and puts it into the fold layout.
 */
#include "quorv-editor/layout/wrap_rows.h"

#include "quorv-core/assert.h"
#include "quorv-core/text/line_splitter.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>

namespace quorv::editor {

namespace {

constexpr std::uint64_t k_no_limit = std::numeric_limits<std::uint64_t>::max();

core::WrapLayoutContext make_context(const core::DocText& text, std::uint64_t wrap_width,
                                     std::uint64_t tab_width, const WrapParams& params)
{
    core::WrapLayoutContext context;
    context.line_count = core::text_len_lines(text);
    context.wrap_width = wrap_width;
    context.tab_width = tab_width;
    context.long_lines.char_limit = params.line_limit;
    // Without long-line state no line is lifted here, so the char limit, if there is one, holds
    // throughout.
    if (params.long_lines != nullptr) {
        context.long_lines.lifted_for_all = params.long_lines->all_long;
        context.long_lines.lifted_lines = params.long_lines->lines;
    }
    if (params.hints != nullptr) {
        const core::InlineHints* hints = params.hints;
        // Captures the plain pointer, so the hints must outlive the context.
        context.hints_at = [hints](std::uint64_t line) {
            return hints->line_hints(LineIndex(line));
        };
    }
    return context;
}

// Moves the results out, so it is called once, after the last line.
WrapRows take_rows(core::WrapLayoutContext& context)
{
    return WrapRows{std::move(context.extra_rows), std::move(context.checkpoints)};
}

/// Shared by the threads of one parallel run.
struct WrapShareState {
    // Share i covers the lines from boundaries[i] up to, but not including, boundaries[i + 1].
    std::vector<std::uint64_t> boundaries;
    core::DocText text;
    std::uint64_t wrap_width = 0;
    std::uint64_t tab_width = 0;
    std::atomic<std::size_t> next_share{0};
    std::size_t shares = 0;
    // Guards `slots` and `running`. The boundaries, text and widths are set before the first run
    // is submitted and only read afterwards, so they need no lock.
    std::mutex slots_lock;
    std::vector<std::optional<WrapRows>> slots;
    /// Pool runs still going; the caller waits for zero.
    std::size_t running = 0;
    std::condition_variable runs_done;
};

WrapRows large_wrap_rows_share(const WrapShareState& state, std::size_t share)
{
    return text_wrap_rows_range(state.text, state.boundaries[share], state.boundaries[share + 1],
                                state.wrap_width, state.tab_width, WrapParams{});
}

void wrap_rows_worker(WrapShareState& state)
{
    for (;;) {
        // Each fetch gives a different number, so no share is computed twice. The counter runs
        // past the number of shares, once for each worker that finds nothing left.
        const std::size_t share = state.next_share.fetch_add(1);
        if (share >= state.shares)
            return;
        // The wrapping is done before the lock is taken, so workers wait for each other only while
        // storing a result.
        WrapRows rows = large_wrap_rows_share(state, share);
        std::lock_guard lock(state.slots_lock);
        state.slots[share] = std::move(rows);
    }
}

} // namespace

WrapRows text_wrap_rows_range(const core::DocText& text, std::uint64_t first, std::uint64_t end,
                              std::uint64_t wrap_width, std::uint64_t tab_width,
                              const WrapParams& params)
{
    const std::uint64_t line_count = core::text_len_lines(text);
    if (first >= line_count)
        return {};
    end = std::min(end, line_count);
    core::WrapLayoutContext context = make_context(text, wrap_width, tab_width, params);
    if (const core::LargeText* large = text.find_large()) {
        // Without a limit the largest number stands in, so a text with capped lines then falls
        // back to its own byte cap.
        const std::uint64_t limit = params.line_limit.value_or(k_no_limit);
        const std::uint64_t cap = large->has_capped_lines() && limit >= large->line_byte_cap()
                                      ? large->line_byte_cap()
                                      : limit;
        core::LineSplitter splitter(first, CharIndex(0), cap, [&](const core::SplitLine& line) {
            // The walk is given only its first line, so the callback has to end it at the end of
            // the range.
            if (line.line >= end)
                return core::WalkStep::Stop;
            std::string_view line_text =
                core::line_bytes_to_string(line.bytes, line.line_feed, line.cap, *line.scratch);
            core::layout_wrap_line_step(context, line.line, line_text);
            return core::WalkStep::Continue;
        });
        core::large_walk_lines(*large, LineIndex(first), splitter);
        return take_rows(context);
    }
    const core::Rope& rope = *text.find_rope();
    std::string line_text;
    for (std::uint64_t line = first; line < end; ++line) {
        line_text = rope.line(LineIndex(line)).to_string();
        // The line ending must not count as cells: "ab\r\n" is wrapped as "ab".
        while (!line_text.empty() && (line_text.back() == '\n' || line_text.back() == '\r'))
            line_text.pop_back();
        core::layout_wrap_line_step(context, line, line_text);
    }
    return take_rows(context);
}

void doc_install_wrap_layout(core::FoldLayout& layout, const core::DocText& text,
                             std::optional<std::pair<std::uint64_t, std::uint64_t>> width_and_tab,
                             const core::LongLines& long_lines, const core::InlineHints* hints)
{
    if (width_and_tab) {
        core::WrapLayout wrap;
        wrap.wrap_width = width_and_tab->first;
        wrap.tab_width = width_and_tab->second;
        // Only a rope gets the limit; for a large text line_limit keeps its default.
        if (text.is_rope())
            wrap.line_limit = k_wrap_rope_line_limit;
        const std::uint64_t last = core::text_len_lines(text) - 1;
        core::wrap_layout_update(wrap, text, 0, 0, last, long_lines, hints);
        layout.wrap = std::move(wrap);
    } else {
        layout.wrap.reset();
    }
    // Both branches end here: the flag is cleared even when wrapping was turned off, and the row
    // tables are rebuilt last so that they reflect the new state.
    layout.wrap_pending = false;
    core::fold_index_rebuild(layout);
}

std::vector<std::uint64_t> wrap_share_boundaries(const core::LargeText& text, unsigned threads)
{
    const std::uint64_t lines = text.len_lines();
    // One share per 64 lines, rounded up, but at most 8 per thread: with 4 threads, 1,000 lines
    // ask for 16 shares and 100,000 lines stop at 32. The result is at least 1, so the division
    // below is valid.
    const std::uint64_t wanted = std::min<std::uint64_t>(
        std::max<std::uint64_t>((lines + k_wrap_lines_per_share - 1) / k_wrap_lines_per_share, 1),
        k_wrap_shares_per_thread * std::max(threads, 1u));
    const std::uint64_t step = text.len_chars().value() / wanted;
    std::vector<std::uint64_t> boundaries;
    boundaries.reserve(wanted + 1);
    for (std::uint64_t i = 0; i < wanted; ++i) {
        const std::uint64_t line = text.char_to_line(CharIndex(step * i)).value();
        // A line longer than a step holds several cut points, and repeating it would make empty
        // shares. If there are fewer chars than shares, the step is 0 and a single share remains.
        if (boundaries.empty() || boundaries.back() != line)
            boundaries.push_back(line);
    }
    if (boundaries.back() != lines)
        boundaries.push_back(lines);
    return boundaries;
}

LargeWrapResult large_wrap_rows_parallel(LargeWrapJob job, JobExecutor& executor)
{
    const unsigned threads = std::max(executor.parallelism(), 1u);
    auto state = std::make_shared<WrapShareState>();
    // The boundaries are taken before the text is moved out of the job below.
    state->boundaries = wrap_share_boundaries(job.text, threads);
    state->shares = state->boundaries.size() - 1;
    state->text = core::DocText(std::move(job.text));
    state->wrap_width = job.wrap_width;
    state->tab_width = job.tab_width;
    state->slots.resize(state->shares);

    std::vector<WrapRows> shares;
    shares.reserve(state->shares);
    if (threads > 1 && state->shares > 1) {
        // The calling thread works too, so one run fewer is needed: 3 shares on 8 threads take 2
        // runs.
        const std::size_t runs = std::min<std::size_t>(state->shares - 1, threads - 1);
        {
            std::lock_guard lock(state->slots_lock);
            // Set before the first submit, since a run that finished early would otherwise count
            // down from 0.
            state->running = runs;
        }
        for (std::size_t i = 0; i < runs; ++i) {
            // Each run holds its own reference, so the state outlives the last unlock even if the
            // caller has already returned.
            executor.submit([state] {
                wrap_rows_worker(*state);
                std::lock_guard lock(state->slots_lock);
                if (--state->running == 0)
                    state->runs_done.notify_all();
            });
        }
        wrap_rows_worker(*state);
        std::unique_lock lock(state->slots_lock);
        // Waits for every submitted run, also one that starts late and finds no share left. After
        // that each slot is filled.
        state->runs_done.wait(lock, [&] { return state->running == 0; });
        for (std::optional<WrapRows>& slot : state->slots) {
            QUORV_ASSERT(slot.has_value(), "every wrap share was computed");
            shares.push_back(std::move(*slot));
        }
    } else {
        for (std::size_t i = 0; i < state->shares; ++i)
            shares.push_back(large_wrap_rows_share(*state, i));
    }

    LargeWrapResult result{{}, job.wrap_width, job.tab_width, job.version};
    for (WrapRows& share : shares) {
        // Shares are ascending line ranges, so appending them in order keeps the rows sorted by
        // line.
        result.rows.rows.insert(result.rows.rows.end(), share.rows.begin(), share.rows.end());
        std::move(share.breaks.begin(), share.breaks.end(), std::back_inserter(result.rows.breaks));
    }
    return result;
}

} // namespace quorv::editor
