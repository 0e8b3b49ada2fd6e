/*
 * Searches a stream of bytes for matches without needing the whole file in memory.
 * scan_stream_utf8 reads chunks into a ReadBuffer, cuts off the part made of whole lines and gives
 * it to a StretchScanner, which either jumps between the matcher's candidates or walks every line.
 * Both ways end in search_line, and ScanState carries the line number, results and budget from one
 * stretch to the next. scan_stream_decoded feeds the same loop from a decoding stream when the
 * bytes need another encoding.
 */
#include "quorv-search/scan.h"

#include "quorv-core/text/utf8.h"
#include "quorv-search/helpers.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace quorv::search {

namespace {

bool has_high_byte(std::string_view bytes)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative and never pass
    // the comparison.
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

/// A lone "\r": one not followed by "\n".
bool has_lone_cr(std::string_view bytes)
{
    // In "a\r\nb\rc" the "\r" at 1 is part of a pair and the one at 4 is lone. A "\r" as the last
    // byte counts as lone too.
    for (std::size_t at = bytes.find('\r'); at != std::string_view::npos;
         at = bytes.find('\r', at + 1)) {
        if (at + 1 >= bytes.size() || bytes[at + 1] != '\n')
            return true;
    }
    return false;
}

// Holds a reference to the ScanState, which must outlive it. Stretches have to arrive in file
// order, because the line number is only ever advanced.
class StretchScanner {
public:
    StretchScanner(ScanState& state, bool large)
        : m_state(state)
        , m_large(large)
    {
    }

    /// Searches one line of a large file: capped, and decoded when it is not UTF-8.
    bool search_large_line(std::string_view line)
    {
        // The cap is applied before validation and decoding, so the cost of an overlong line stays
        // bounded.
        line = line.substr(0, clamp_line_end(line, line.size(), false, scan_line_cap));
        if (core::utf8_is_valid(line))
            return search(line);
        core::utf8_decode_lossy(line, m_decoded);
        m_state.lossy = true;
        return search(m_decoded);
    }

    /// Searches the lines of `stretch`, whose last line ends with a break unless `last`.
    /// Answers: 0 go on, 1 stop (budget), 2 not UTF-8 (normal files).
    int process(std::string_view stretch, bool last)
    {
        // Stretches other than the last end at a line feed, so a multi-byte char of valid text is
        // never cut in two here. In a large file one bad byte only moves the stretch to line mode,
        // where each line is checked and decoded by itself.
        const bool valid = core::utf8_is_valid(stretch);
        if (!valid && !m_large)
            return 2;
        const SearchMatcher& matcher = *m_state.matcher;
        bool line_mode = !valid || !matcher_has_candidates(matcher);
        if (!line_mode && matcher_candidates_need_line_feeds(matcher) &&
            stretch.find('\r') != std::string_view::npos)
            line_mode = true; // the engine's anchors know only line feeds
        // A lone "\r" does not end a line in a large file, so such a stretch is walked line by
        // line, where line_end alone decides the line count.
        if (!line_mode && m_large && has_lone_cr(stretch))
            line_mode = true;
        const bool stop = line_mode ? lines(stretch, last) : candidates(stretch);
        return stop ? 1 : 0;
    }

private:
    bool search(std::string_view line)
    {
        const bool stop =
            search_line(*m_state.matcher, m_state.line, line, m_state.results, m_state.budget);
        return stop;
    }

    /// The end of the line from `from` and the length of its break (0 at the stretch end).
    std::pair<std::size_t, std::size_t> line_end(std::string_view stretch, std::size_t from) const
    {
        if (from >= stretch.size())
            return {stretch.size(), 0};
        if (m_large) {
            // Large files break lines at "\n" only; the "\r" of a pair stays on the line and is
            // removed in search_cut.
            const void* hit = std::memchr(stretch.data() + from, '\n', stretch.size() - from);
            if (hit == nullptr)
                return {stretch.size(), 0};
            const auto at =
                static_cast<std::size_t>(static_cast<const char*>(hit) - stretch.data());
            return {at, 1};
        }
        for (std::size_t at = from; at < stretch.size(); ++at) {
            const char c = stretch[at];
            if (c == '\n')
                return {at, 1};
            // For "a\r\nb" from 0 this gives end 1 and length 2, so the next line starts at 3 and
            // the pair counts as one break.
            if (c == '\r')
                return {at, at + 1 < stretch.size() && stretch[at + 1] == '\n' ? 2 : 1};
        }
        return {stretch.size(), 0};
    }

    bool search_cut(std::string_view stretch, std::size_t from, std::size_t end)
    {
        std::string_view line = stretch.substr(from, end - from);
        if (m_large) {
            if (line.ends_with('\r'))
                line.remove_suffix(1);
            return search_large_line(line);
        }
        return search(line);
    }

    bool lines(std::string_view stretch, bool last)
    {
        std::size_t at = 0;
        // In the last stretch the position after a final break is a line too: "a\n" gives "a" and
        // then an empty line. In earlier stretches that line belongs to the next one and must not
        // be searched here.
        while (at < stretch.size() || (last && at == stretch.size())) {
            const auto [end, length] = line_end(stretch, at);
            if (length == 0 && !last)
                break;
            if (search_cut(stretch, at, end))
                return true;
            if (length == 0)
                break;
            ++m_state.line;
            at = end + length;
        }
        return false;
    }

    // Jumps from candidate to candidate, widens each to its whole line and lets search_line find
    // the real matches. The position t is at a line start on every round, so the walk back never
    // needs to pass it.
    bool candidates(std::string_view stretch)
    {
        const SearchMatcher& matcher = *m_state.matcher;
        std::size_t t = 0;
        while (t < stretch.size()) {
            const std::optional<std::size_t> candidate = matcher_candidate_at(matcher, stretch, t);
            if (!candidate || *candidate >= stretch.size())
                break;
            std::size_t start = *candidate;
            while (start > t) {
                const char c = stretch[start - 1];
                if (c == '\n' || (!m_large && c == '\r'))
                    break;
                --start;
            }
            // Lines passed over without a candidate still have to be counted, or later results
            // would carry wrong line numbers.
            m_state.line += count_line_breaks(stretch, t, start);
            const auto [end, length] = line_end(stretch, *candidate);
            if (search_cut(stretch, start, end))
                return true;
            if (length == 0)
                return false;
            ++m_state.line;
            t = end + length;
        }
        // Counts the breaks after the last candidate, so that the next stretch starts with the
        // right line number.
        if (t < stretch.size())
            m_state.line += count_line_breaks(stretch, t, stretch.size());
        return false;
    }

    ScanState& m_state;
    bool m_large;
    std::string m_decoded;
};

} // namespace

void ReadBuffer::reserve(std::size_t capacity)
{
    if (capacity <= m_capacity)
        return;
    // The new storage is not initialised, and only the first m_size bytes are copied. Pointers and
    // views into the old storage are invalid afterwards.
    std::unique_ptr<char[]> grown = std::make_unique_for_overwrite<char[]>(capacity);
    if (m_size > 0)
        std::memcpy(grown.get(), m_data.get(), m_size);
    m_data = std::move(grown);
    m_capacity = capacity;
}

void ReadBuffer::resize(std::size_t size)
{
    // Grows by at least half, so a capacity of 100 asked for 101 becomes 150 and repeated small
    // steps do not copy each time. Added bytes have no defined value until the caller writes them;
    // shrinking keeps the storage.
    if (size > m_capacity)
        reserve(std::max(size, m_capacity + m_capacity / 2));
    m_size = size;
}

void ReadBuffer::erase_front(std::size_t count)
{
    count = std::min(count, m_size);
    // The two ranges can overlap, so this needs memmove and not memcpy.
    if (count < m_size)
        std::memmove(m_data.get(), m_data.get() + count, m_size - count);
    m_size -= count;
}

void ReadBuffer::release()
{
    m_data.reset();
    m_size = 0;
    m_capacity = 0;
}

Result<void> scan_cancel_check(const CancelToken& cancel)
{
    if (cancel.is_cancelled())
        return Failure::text("search cancelled");
    return {};
}

// Appends up to one chunk behind the bytes already held. On failure the buffer gets its old size
// back, so unwritten bytes are never seen as data.
Result<void> scan_read_chunk(const ChunkReader& reader, ReadBuffer& buffer,
                             std::uint64_t& remaining)
{
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(remaining, scan_chunk_size));
    if (want == 0)
        return {};
    const std::size_t before = buffer.size();
    buffer.resize(before + want);
    Result<std::size_t> got = reader(std::span<char>(buffer.data() + before, want));
    if (!got.ok()) {
        buffer.resize(before);
        return got.failure();
    }
    buffer.resize(before + *got);
    // A read of zero bytes means the end, whatever size was expected. The inner minimum keeps the
    // unsigned count from wrapping if the reader reports more than remained.
    remaining = *got == 0 ? 0 : remaining - std::min<std::uint64_t>(*got, remaining);
    return {};
}

// Returns false only when a normal file is not UTF-8; results of earlier stretches may then
// already be in the state. True covers a full run, a spent budget and cancellation alike. For
// example, with chunks "ab\ncd" and "ef\n", the first round searches "ab\n" and keeps "cd", and
// the second searches "cdef\n".
Result<bool> scan_stream_utf8(ScanState& state, ReadBuffer& buffer, const ChunkReader& reader,
                              std::uint64_t remaining, bool large_file, const CancelToken& cancel)
{
    StretchScanner scanner(state, large_file);
    std::size_t from = buffer.view().starts_with("\xEF\xBB\xBF") ? 3 : 0;
    // Where the bytes not yet looked at for line feeds begin.
    std::size_t fresh = from;
    // After a line was cut at the cap, the rest of it up to the next line feed is skipped.
    bool skipping = false;
    while (true) {
        // Taken anew each round, since reading may move the storage.
        const std::string_view view = buffer.view();
        const bool at_end = remaining == 0;
        if (large_file && !state.non_ascii && has_high_byte(view.substr(fresh)))
            state.non_ascii = true;
        if (skipping) {
            const std::size_t newline = view.find('\n', fresh);
            if (newline == std::string_view::npos) {
                from = view.size();
            } else {
                from = newline + 1;
                skipping = false;
            }
        }
        std::optional<std::size_t> end;
        if (skipping) {
            end.reset();
        } else if (at_end) {
            end = view.size();
        } else if (fresh < view.size()) {
            // Only the fresh bytes are looked at: an unfinished line held from before has no line
            // feed in it.
            const void* hit = memrchr(view.data() + fresh, '\n', view.size() - fresh);
            if (hit != nullptr)
                end = static_cast<std::size_t>(static_cast<const char*>(hit) - view.data()) + 1;
        }
        if (end) {
            const int outcome = scanner.process(view.substr(from, *end - from), at_end);
            if (outcome == 2)
                return false;
            if (outcome == 1)
                return true;
            from = *end;
        } else if (!skipping && large_file && view.size() - from > scan_line_cap) {
            // A line longer than the cap: its first part is searched as a line of its own.
            if (scanner.search_large_line(view.substr(from)))
                return true;
            ++state.line;
            skipping = true;
            // Drops the whole buffer, which keeps a large file without line feeds from piling up
            // in memory. The line was counted just above, so finding its end later must not count
            // it again.
            from = view.size();
        }
        // Looked at once per chunk, so a file without line breaks stops too.
        if (cancel.is_cancelled())
            return true;
        if (at_end)
            return true;
        // Removes what was searched or skipped and leaves the unfinished line at the front, for
        // the next chunk to continue.
        buffer.erase_front(from);
        from = 0;
        fresh = buffer.size();
        QUORV_TRY_VOID(scan_read_chunk(reader, buffer, remaining));
    }
}

std::optional<ScanAnswer> scan_stream_decoded(const SearchMatcher& matcher, ReadBuffer& buffer,
                                              const ReadAt& read_at, std::uint64_t size,
                                              std::uint64_t budget, const CancelToken& cancel,
                                              std::optional<ScanAnswer> earlier)
{
    Result<DecodingPlan> plan = open_decoding_stream(read_at, size, std::nullopt, cancel);
    if (!plan.ok())
        return std::nullopt;
    // Without a decoder there is nothing to read differently, so the earlier answer stands, marked
    // lossy if the plan says so.
    if (!plan->decoder) {
        if (earlier && plan->encoding.kind == TextEncodingKind::Lossy)
            earlier->lossy = true;
        return earlier;
    }
    DecodingStream stream(read_at, size, *plan, cancel);
    ScanState state(matcher, budget);
    // Bytes left from an earlier read are not decoded text and must not come before the stream's
    // output.
    buffer.clear();
    const ChunkReader reader = [&stream](std::span<char> out) {
        return stream.read(
            std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(out.data()), out.size()));
    };
    // The decoded length is not known in advance, so the limit is the largest value and a read of
    // zero bytes ends the scan. Passing true for large_file caps long lines and means invalid
    // bytes are decoded instead of ending the scan.
    Result<bool> finished = scan_stream_utf8(
        state, buffer, reader, std::numeric_limits<std::uint64_t>::max(), true, cancel);
    if (!finished.ok() || !*finished)
        return std::nullopt;
    // A legacy decoding that had to replace chars gives way to the earlier answer if there is one;
    // otherwise the decoded results are returned and marked lossy.
    if (plan->encoding.kind == TextEncodingKind::Legacy && stream.replaced() && earlier) {
        earlier->lossy = true;
        return earlier;
    }
    return ScanAnswer{std::move(state.results), state.lossy || stream.replaced()};
}

} // namespace quorv::search
