#include "quorv-editor/find/find_parallel.h"

#include "quorv-core/cancel_token.h"
#include "quorv-core/job_executor.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/find/find_block.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <tuple>
#include <vector>

namespace quorv::editor {

namespace {

/// Workers one search takes at most: the rest of the pool stays free for loads and indexing.
constexpr unsigned k_find_workers = 4;
/// Read step while looking for the line feed that ends a segment's last line.
constexpr std::uint64_t k_segment_tail_read = 64 * 1024;

/// An accepted match: its line and chars in the document, and offsets in its line (lines are
/// at most the line byte cap long, so 32 bits hold them).
struct SegmentMatch {
    std::uint64_t start_char = 0;
    std::uint64_t end_char = 0;
    std::uint64_t line = 0;
    std::uint32_t start_byte = 0;
    std::uint32_t previous_end = 0;
    std::uint32_t found_from = 0;
    bool has_previous = false;
};

/// What a worker found in the lines that start in one segment.
struct SegmentResult {
    /// Where the line after the segment's last one starts, in the original file.
    std::uint64_t end_byte = 0;
    std::vector<SegmentMatch> matches;
    /// Too many matches to keep, or a failed read: the event-loop scan takes over here.
    bool handed_back = false;
};

/// What the workers share: a snapshot of the text and the matcher, the segment queue and the
/// finished segments not merged yet.
struct ParallelShared {
    ParallelShared(const core::LargeText& snapshot, const search::SearchMatcher& find_matcher)
        : text(snapshot)
        , matcher(find_matcher)
    {
    }

    core::LargeText text;
    search::SearchMatcher matcher;
    /// The first byte searched (a line start) and the end of the text.
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::size_t segments = 0;
    unsigned wanted_workers = 1;
    CancelToken cancel;

    std::mutex lock;
    std::size_t next_claim = 0;
    std::size_t pending_matches = 0;
    unsigned active = 0;
    std::vector<std::unique_ptr<SegmentResult>> done;
};

std::uint64_t count_feeds(std::string_view bytes)
{
    std::uint64_t feeds = 0;
    for (char byte : bytes)
        feeds += byte == '\n' ? 1 : 0;
    return feeds;
}

/// Appends the original bytes [from, to) to `buffer`; false when a read failed or came short.
bool append_original(const core::LargeText& text, std::uint64_t from, std::uint64_t to,
                     std::vector<char>& buffer)
{
    const std::size_t base = buffer.size();
    buffer.resize(base + (to - from));
    std::uint64_t at = from;
    while (at < to) {
        std::span<char> got =
            text.read_original(at, std::span<char>(buffer.data() + base + (at - from), to - at));
        if (got.empty()) {
            buffer.resize(base + (at - from));
            return false;
        }
        at += got.size();
    }
    return true;
}

/// Records the accepted matches of one line as the event-loop scan would count them; false
/// when the segment holds more matches than it may keep.
bool record_line(const search::SearchMatcher& matcher, std::string_view text, std::uint64_t line,
                 std::uint64_t line_char, SegmentResult& out)
{
    std::uint64_t search = 0;
    std::uint64_t found_from = 0;
    std::uint64_t previous_end = 0;
    bool has_previous = false;
    std::uint64_t cursor_byte = 0;
    std::uint64_t cursor_chars = line_char;
    while (std::optional<search::MatchRange> match =
               find_next_accepted(matcher, text, search, has_previous, previous_end, found_from)) {
        if (out.matches.size() >= k_find_segment_match_cap)
            return false;
        cursor_chars += core::utf8_char_count(text.substr(cursor_byte, match->start - cursor_byte));
        const std::uint64_t start_char = cursor_chars;
        cursor_chars += core::utf8_char_count(text.substr(match->start, match->end - match->start));
        cursor_byte = match->end;
        out.matches.push_back(SegmentMatch{
            .start_char = start_char,
            .end_char = cursor_chars,
            .line = line,
            .start_byte = static_cast<std::uint32_t>(match->start),
            .previous_end = static_cast<std::uint32_t>(has_previous ? previous_end : 0),
            .found_from = static_cast<std::uint32_t>(found_from),
            .has_previous = has_previous,
        });
        has_previous = true;
        previous_end = match->end;
    }
    return true;
}

/// Searches the lines that start in segment `k`: bytes [a, b) of the text, a line being owned
/// by the segment its first byte lies in. Reads one byte before the segment to see whether a
/// line starts at `a`, and past its end to the line feed that ends its last line.
SegmentResult search_segment(const ParallelShared& shared, const search::SearchMatcher& matcher,
                             std::size_t k, std::vector<char>& buffer)
{
    SegmentResult result;
    const std::uint64_t a = shared.begin + k * k_find_segment_bytes;
    const std::uint64_t b = std::min(shared.end, a + k_find_segment_bytes);
    const std::uint64_t lo = k == 0 ? a : a - 1;
    buffer.clear();
    if (!append_original(shared.text, lo, b, buffer)) {
        result.handed_back = true;
        return result;
    }
    // The line feed at or after byte b - 1 ends the last line starting before b.
    std::size_t look_from = static_cast<std::size_t>(b - 1 - lo);
    std::size_t owned_end = 0;
    while (true) {
        const void* feed = std::memchr(buffer.data() + look_from, '\n', buffer.size() - look_from);
        if (feed != nullptr) {
            owned_end =
                static_cast<std::size_t>(static_cast<const char*>(feed) - buffer.data()) + 1;
            break;
        }
        const std::uint64_t read_at = lo + buffer.size();
        if (read_at >= shared.end) {
            owned_end = buffer.size();
            break;
        }
        look_from = buffer.size();
        if (!append_original(shared.text, read_at,
                             std::min(shared.end, read_at + k_segment_tail_read), buffer)) {
            result.handed_back = true;
            return result;
        }
    }
    std::size_t owned_start = 0;
    if (k != 0) {
        // No line feed before the end: the segment lies inside a line an earlier one owns.
        const void* feed = std::memchr(buffer.data(), '\n', owned_end);
        owned_start =
            feed == nullptr
                ? owned_end
                : static_cast<std::size_t>(static_cast<const char*>(feed) - buffer.data()) + 1;
    }
    const std::string_view owned(buffer.data() + owned_start, owned_end - owned_start);
    result.end_byte = lo + owned_end;
    std::size_t origin = 0;
    // Lines without a match are not counted: the first line and char come from the index's
    // checkpoints once a match needs them.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> at;
    std::uint64_t line = 0;
    std::uint64_t chr = 0;
    while (origin < owned.size()) {
        if (shared.cancel.is_cancelled())
            return result;
        std::optional<std::size_t> found =
            search::matcher_find_line_candidate(matcher, owned, origin);
        if (!found || *found >= owned.size())
            break;
        const std::size_t p = *found;
        const void* before =
            p > origin ? memrchr(owned.data() + origin, '\n', p - origin) : nullptr;
        const std::size_t line_start =
            before != nullptr
                ? static_cast<std::size_t>(static_cast<const char*>(before) - owned.data()) + 1
                : origin;
        std::size_t line_end = owned.find('\n', p);
        const bool has_feed = line_end != std::string_view::npos;
        if (!has_feed)
            line_end = owned.size();
        if (!at) {
            at = find_resolve_line(shared.text, std::nullopt, std::nullopt,
                                   OriginalLineStart{0, lo + owned_start});
            line = at->first;
            chr = at->second;
        }
        const std::string_view skipped = owned.substr(origin, line_start - origin);
        line += count_feeds(skipped);
        chr += core::utf8_char_count(skipped);
        const std::string_view line_bytes = owned.substr(line_start, line_end - line_start);
        std::string_view text = line_bytes;
        // A CR belongs to the line ending only before a line feed.
        if (has_feed && !text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        if (!record_line(matcher, text, line, chr, result)) {
            result.matches.clear();
            result.handed_back = true;
            return result;
        }
        ++line;
        chr += core::utf8_char_count(line_bytes) + 1;
        origin = line_end + 1;
    }
    return result;
}

void run_worker(const std::shared_ptr<ParallelShared>& shared)
{
    std::vector<char> buffer;
    const search::SearchMatcher matcher = search::matcher_own_engine(shared->matcher);
    while (true) {
        std::size_t k = 0;
        {
            std::lock_guard guard(shared->lock);
            if (shared->cancel.is_cancelled() || shared->next_claim >= shared->segments ||
                shared->pending_matches >= k_find_pending_matches) {
                --shared->active;
                return;
            }
            k = shared->next_claim++;
        }
        auto result = std::make_unique<SegmentResult>(search_segment(*shared, matcher, k, buffer));
        std::lock_guard guard(shared->lock);
        shared->pending_matches += result->matches.size();
        shared->done[k] = std::move(result);
    }
}

/// Starts workers while fewer than wanted run and segments wait unclaimed.
void top_up(const std::shared_ptr<ParallelShared>& shared, JobExecutor& executor)
{
    unsigned start = 0;
    {
        std::lock_guard guard(shared->lock);
        if (shared->pending_matches >= k_find_pending_matches)
            return;
        const std::size_t unclaimed = shared->segments - shared->next_claim;
        while (shared->active < shared->wanted_workers && start < unclaimed) {
            ++shared->active;
            ++start;
        }
    }
    for (unsigned i = 0; i < start; ++i)
        executor.submit([shared] { run_worker(shared); });
}

/// Counts a segment's matches into the state, storing and checkpointing the ones whose
/// numbers call for it.
void merge_segment(FindState& state, const SegmentResult& result)
{
    const std::uint64_t base = state.total;
    const std::uint64_t count = result.matches.size();
    for (std::uint64_t i = 0; i < count && base + i < k_find_stored_limit; ++i) {
        const SegmentMatch& match = result.matches[i];
        state.matches.emplace_back(match.start_char, match.end_char);
        const std::uint64_t match_line = match.line;
        if (state.match_lines.empty() || state.match_lines.back() < match_line)
            state.match_lines.push_back(match_line);
    }
    const std::uint64_t first_checkpoint =
        (k_find_checkpoint_interval - base % k_find_checkpoint_interval) %
        k_find_checkpoint_interval;
    for (std::uint64_t i = first_checkpoint; i < count; i += k_find_checkpoint_interval) {
        const SegmentMatch& match = result.matches[i];
        state.checkpoints.push_back(
            FindCheckpoint{FindProgress{.tag = std::uint64_t(match.has_previous ? 1 : 0),
                                        .previous_end = match.previous_end,
                                        .next_search = match.found_from,
                                        .line = match.line,
                                        .char_index = match.start_char,
                                        .char_byte = match.start_byte},
                           0});
    }
    state.total = base + count;
}

} // namespace

/// A parallel find in progress: the shared part the workers hold, and the merge position that
/// only the event loop touches.
class ParallelFind {
public:
    explicit ParallelFind(std::shared_ptr<ParallelShared> shared)
        : m_shared(std::move(shared))
    {
    }
    ~ParallelFind() { m_shared->cancel.cancel(); }
    ParallelFind(const ParallelFind&) = delete;
    ParallelFind& operator=(const ParallelFind&) = delete;

    const std::shared_ptr<ParallelShared>& shared() const { return m_shared; }
    /// Merged segments, and where the next one starts: its byte in the original file, and its
    /// line and char as far as a pause needed them (`resolved_byte` says where they hold).
    std::size_t merged = 0;
    std::uint64_t next_byte = 0;
    std::uint64_t resolved_byte = 0;
    std::uint64_t line = 0;
    std::uint64_t chr = 0;

    /// The progress that resumes at the next segment.
    FindProgress resume_progress(const core::LargeText& text)
    {
        if (resolved_byte != next_byte) {
            std::tie(line, chr) = find_resolve_line(text, std::nullopt, std::nullopt,
                                                    OriginalLineStart{0, next_byte});
            resolved_byte = next_byte;
        }
        return FindProgress{.tag = 0, .line = line, .char_index = chr};
    }
    /// A segment went back to the event-loop scan, which finishes this search.
    bool handed_back = false;

    /// Whether this run goes on from `progress` in `text`.
    bool continues(const core::LargeText& text, const FindProgress& progress) const
    {
        return !handed_back && resolved_byte == next_byte && text.is_unedited() &&
               text.shared_original() == m_shared->text.shared_original() && progress.tag == 0 &&
               progress.char_byte == 0 && progress.line == line && progress.char_index == chr;
    }

private:
    std::shared_ptr<ParallelShared> m_shared;
};

bool find_parallel_eligible(const FindState& state, const core::LargeText& text,
                            const FindProgress& progress)
{
    if (state.executor == nullptr || state.executor->parallelism() < 2 || state.refill ||
        !state.matcher || state.matcher->kind() == search::SearchMatcher::Kind::BacktrackRegex)
        return false;
    if (state.parallel) {
        if (state.parallel->handed_back)
            return false;
        if (state.parallel->continues(text, progress))
            return true;
    }
    if (find_progress_inside_line(progress) || !text.is_unedited() ||
        progress.line > text.line_feeds())
        return false;
    const std::uint64_t begin = text.line_to_char(LineIndex(progress.line)).byte;
    return text.len_bytes() - begin >= state.parallel_min_bytes;
}

void find_parallel_scan_large(FindSlice& slice, const core::LargeText& text, FindProgress progress)
{
    FindState& state = slice.state;
    state.awaiting_workers = false;
    if (!state.parallel || !state.parallel->continues(text, progress)) {
        auto shared = std::make_shared<ParallelShared>(text, slice.matcher);
        const core::LargeLineStart start = text.line_to_char(LineIndex(progress.line));
        shared->begin = start.byte;
        shared->end = text.len_bytes();
        shared->segments = static_cast<std::size_t>(
            (shared->end - shared->begin + k_find_segment_bytes - 1) / k_find_segment_bytes);
        shared->done.resize(shared->segments);
        shared->wanted_workers = std::clamp(state.executor->parallelism() - 1, 1u, k_find_workers);
        state.parallel = std::make_shared<ParallelFind>(std::move(shared));
        state.parallel->next_byte = start.byte;
        state.parallel->resolved_byte = start.byte;
        state.parallel->line = progress.line;
        state.parallel->chr = start.chr.value();
    }
    ParallelFind& run = *state.parallel;
    ParallelShared& shared = *run.shared();
    top_up(run.shared(), *state.executor);
    while (run.merged < shared.segments) {
        std::unique_ptr<SegmentResult> result;
        {
            std::lock_guard guard(shared.lock);
            result = std::move(shared.done[run.merged]);
            if (result)
                shared.pending_matches -= result->matches.size();
        }
        if (!result) {
            slice.out = run.resume_progress(text);
            state.awaiting_workers = true;
            return;
        }
        if (result->handed_back) {
            run.handed_back = true;
            shared.cancel.cancel();
            find_block_scan_large(slice, text, run.resume_progress(text));
            return;
        }
        merge_segment(state, *result);
        run.next_byte = result->end_byte;
        ++run.merged;
        top_up(run.shared(), *state.executor);
        if (run.merged < shared.segments && slice.spent()) {
            slice.out = run.resume_progress(text);
            return;
        }
    }
    slice.out = FindProgress{.tag = 2};
}

} // namespace quorv::editor
