/*
 * Builds the line and char index of a big file without keeping its bytes. The file is cut into
 * shares at line starts, worker threads and the caller take shares from one counter, and each
 * share is scanned in blocks and windows for line feeds, chars, checkpoints and UTF-8 validity.
 * The results land in one slot per share and are then joined in file order, because a share counts
 * its lines and chars from its own start. Text offsets count from after a byte order mark.
 */
#include "quorv-core/text/large_index.h"

#include "quorv-core/assert.h"
#include "quorv-core/job_executor.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>

namespace quorv::core {

namespace {

constexpr unsigned max_shares = 8;
// A full block holds eight windows of 128 KiB. Validity and the cheaper counting path are decided
// per window, so one bad byte affects the counting of its own window and not of the whole block.
constexpr std::uint64_t share_block = 1024 * 1024;
constexpr std::uint64_t share_window = 128 * 1024;
constexpr std::uint64_t boundary_block = 16 * 1024;
constexpr std::uint64_t tail_sample_bytes = 4096;
constexpr std::uint64_t checkpoint_far = 65535;
constexpr std::uint64_t checkpoint_near = 4096;
constexpr std::uint64_t checkpoint_lines = 64;

bool cancelled(const IndexProgress& progress)
{
    return progress.cancel.is_cancelled();
}

Failure cancel_failure()
{
    return Failure::message("editor-read-cancelled");
}

// Fills as much of `buffer` as the source has at `offset`.
Result<std::size_t> read_full(const ByteSource& source, std::uint64_t offset,
                              std::span<char> buffer)
{
    // A source may return fewer bytes than asked for, so reading goes on until the buffer is full
    // or a read gives 0. A count below the buffer size therefore means the data ended, and callers
    // rely on that.
    std::size_t got = 0;
    while (got < buffer.size()) {
        QUORV_TRY(std::size_t read, source.read_at(offset + got, buffer.subspan(got)));
        if (read == 0)
            break;
        got += read;
    }
    return got;
}

enum class WindowKind {
    Ascii,
    Valid,
    Invalid,
};

WindowKind classify(std::string_view bytes)
{
    bool ascii = std::all_of(bytes.begin(), bytes.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return WindowKind::Ascii;
    return utf8_is_valid(bytes) ? WindowKind::Valid : WindowKind::Invalid;
}

std::uint64_t count_chars(std::string_view bytes, WindowKind kind)
{
    // ASCII has one char per byte and needs no scan. Only bytes that passed the validity check go
    // to utf8_char_count; the others need the count that also copes with malformed bytes.
    switch (kind) {
    case WindowKind::Ascii:
        return bytes.size();
    case WindowKind::Valid:
        return utf8_char_count(bytes);
    case WindowKind::Invalid:
        return utf8_count_chars(bytes);
    }
    return 0;
}

// The end of a window of `length` bytes so that no char is cut, unless the data ends there.
std::size_t window_end(std::string_view block, std::size_t start, std::size_t length,
                       bool last_data)
{
    std::size_t end = start + length;
    // At the end of the data no later byte can complete a cut char, so its bytes are kept.
    // Anywhere else they are left for the next window. The result may equal `start`, which the
    // caller must handle.
    if (last_data && end == block.size())
        return end;
    std::size_t cut = start + utf8_trim_partial_tail(block.substr(start, length));
    return cut;
}

// Where the share after `from` starts: the byte after the first line feed at or after it.
Result<std::optional<std::uint64_t>> next_line_start(const ByteSource& source, std::uint64_t base,
                                                     std::uint64_t from, std::uint64_t length,
                                                     const IndexProgress& progress)
{
    std::vector<char> buffer(boundary_block);
    std::uint64_t at = from;
    while (at < length) {
        if (cancelled(progress))
            return cancel_failure();
        std::span<char> block(buffer.data(), std::min(length - at, boundary_block));
        QUORV_TRY(std::size_t got, read_full(source, base + at, block));
        if (got == 0)
            return std::optional<std::uint64_t>();
        // The result is one past the line feed: a feed at offset 6 gives 7. If the feed is the
        // last byte, the result equals `length`, and the caller drops it because no line follows.
        if (const void* feed = std::memchr(block.data(), '\n', got))
            return std::optional<std::uint64_t>(
                at + static_cast<std::uint64_t>(static_cast<const char*>(feed) - block.data()) + 1);
        at += got;
    }
    return std::optional<std::uint64_t>();
}

// State shared by the caller and the executor's jobs. `bounds` has one entry more than there are
// shares, and share i covers bounds[i] up to bounds[i + 1]. `lock` guards the slots and
// `jobs_left`; the other plain fields are set before the first job is submitted and only read
// afterwards.
struct ShareJobs {
    std::vector<std::uint64_t> bounds;
    std::shared_ptr<const ByteSource> source;
    std::uint64_t base = 0;
    IndexProgress progress;
    std::atomic<std::size_t> next_share{0};
    std::mutex lock;
    std::condition_variable done;
    std::size_t jobs_left = 0;
    std::vector<std::optional<Result<ShareIndex>>> slots;

    void work()
    {
        for (;;) {
            // Each fetch_add hands out a share once. With bounds {0, 100, 200} the values 0 and 1
            // are shares, while 2 or more ends the loop, so it does no harm that every worker
            // pushes the counter past the end.
            std::size_t share = next_share.fetch_add(1);
            if (share + 1 >= bounds.size())
                return;
            Result<ShareIndex> result =
                large_index_share(*source, base, bounds[share], bounds[share + 1], progress);
            std::lock_guard guard(lock);
            slots[share] = std::move(result);
        }
    }
};

} // namespace

Result<ShareIndex> large_index_share(const ByteSource& source, std::uint64_t base,
                                     std::uint64_t start, std::uint64_t end,
                                     const IndexProgress& progress)
{
    ShareIndex index;
    index.line_checkpoints.reserve((end - start) / checkpoint_far + 2);
    // A checkpoint at the share's own start means that a lookup in the joined index never has to
    // walk in from an earlier share.
    index.line_checkpoints.push_back(LineCheckpoint{0, start, 0});
    std::uint64_t line_start = start;
    LineCheckpoint last_checkpoint{0, start, 0};
    std::uint64_t position = start;
    // All chars before this offset are already in `index.chars`. Counting in stretches up to each
    // checkpoint makes the checkpoint's char number exact without counting bytes twice.
    std::uint64_t counted_to = start;
    // Whether the byte before the current window is a CR, for a line feed that opens one.
    bool previous_cr = false;
    std::vector<char> buffer(std::min(share_block, std::max<std::uint64_t>(end - start, 1)));
    while (position < end) {
        if (cancelled(progress))
            return cancel_failure();
        std::uint64_t wanted = std::min(end - position, share_block);
        QUORV_TRY(std::size_t got,
                  read_full(source, base + position, std::span<char>(buffer.data(), wanted)));
        if (got == 0)
            break;
        std::string_view block(buffer.data(), got);
        // A short block ends the share. If the last block is exactly 1 MiB, this is false and a
        // cut char at its end goes round once more; the short read that follows then takes it as
        // it is.
        bool last_data = got < share_block;
        std::size_t at = 0;
        while (at < block.size()) {
            std::size_t length = std::min<std::size_t>(block.size() - at, share_window);
            std::size_t stop = window_end(block, at, length, last_data);
            // Windows that were trimmed leave a few bytes at the end of a full block, perhaps only
            // part of a char. These wait for the next block. At the start of a block there is
            // nothing to wait for, so one byte is taken to keep the scan moving.
            if (stop == at) {
                if (at > 0)
                    break; // read the cut char again with the next block
                stop = at + 1;
            }
            std::string_view window = block.substr(at, stop - at);
            WindowKind kind = classify(window);
            if (kind == WindowKind::Invalid)
                index.valid_utf8 = false;
            std::uint64_t window_start = position + at;
            std::size_t search = 0;
            while (const void* found =
                       std::memchr(window.data() + search, '\n', window.size() - search)) {
                std::size_t local =
                    static_cast<std::size_t>(static_cast<const char*>(found) - window.data());
                std::uint64_t feed = window_start + local;
                if (index.line_ending == 2) {
                    // Only the share's first line feed decides the ending. When the feed opens a
                    // window, the byte before it is gone from view, so `previous_cr` stands in for
                    // it. It may start as false because a share begins at a line start.
                    bool after_cr = local > 0 ? window[local - 1] == '\r' : previous_cr;
                    index.line_ending = after_cr ? 1 : 0;
                }
                ++index.line_feeds;
                // The length leaves out the line feed but includes a CR: "ab\r\n" counts as 3.
                index.longest_line = std::max(index.longest_line, feed - line_start);
                line_start = feed + 1;
                std::uint64_t distance = feed + 1 - last_checkpoint.byte;
                if (distance > checkpoint_far ||
                    (distance >= checkpoint_near &&
                     index.line_feeds - last_checkpoint.line >= checkpoint_lines)) {
                    index.chars += count_chars(
                        window.substr(counted_to - window_start, feed + 1 - counted_to), kind);
                    counted_to = feed + 1;
                    LineCheckpoint checkpoint{index.line_feeds, feed + 1, index.chars};
                    index.line_checkpoints.push_back(checkpoint);
                    last_checkpoint = checkpoint;
                }
                search = local + 1;
            }
            previous_cr = window.back() == '\r';
            std::uint64_t window_end_offset = window_start + window.size();
            index.chars += count_chars(
                window.substr(counted_to - window_start, window_end_offset - counted_to), kind);
            counted_to = window_end_offset;
            // The counter only shows progress and guards no other data, so relaxed order is
            // enough. It grows by bytes consumed, so a cut char that is read twice counts once.
            if (progress.bytes_done != nullptr)
                progress.bytes_done->fetch_add(window.size(), std::memory_order_relaxed);
            std::uint64_t latest = last_checkpoint.byte;
            if (!index.mid_line_checkpoints.empty())
                latest = std::max(latest, index.mid_line_checkpoints.back().byte);
            // A long line gets checkpoints at window ends, since it has no line feeds to hang them
            // on. If the window ends right after a line feed, `line_start` equals the window's end
            // and no line is cut there, so none is added.
            if (line_start < window_end_offset && window_end_offset - latest > checkpoint_far) {
                index.mid_line_checkpoints.push_back(
                    LineCheckpoint{index.line_feeds, window_end_offset, index.chars});
            }
            at = stop;
        }
        // Advances by the bytes consumed, not by the bytes read, so a char cut at the block's end
        // is read again whole.
        position += at;
        if (at == 0)
            break;
    }
    index.longest_line = std::max(index.longest_line, position - line_start);
    index.end = position;
    return index;
}

Result<LargeText> large_index_file(std::shared_ptr<const ByteSource> source,
                                   const IndexOptions& options)
{
    QUORV_ASSERT(source != nullptr, "an index reads a source");
    const IndexProgress& progress = options.progress;
    QUORV_TRY(std::uint64_t size, source->size());

    unsigned parallelism = options.executor != nullptr ? options.executor->parallelism() : 1;
    if (options.max_workers > 0 && options.executor != nullptr)
        parallelism = options.max_workers;
    // At least 1, because it divides the size below. A file of 100 MiB with shares of 32 MiB gets
    // at most 3 workers.
    std::uint64_t share_bytes = std::max<std::uint64_t>(options.share_min_bytes, 1);
    std::uint64_t workers = 1;
    if (size >= share_bytes) {
        workers =
            std::min<std::uint64_t>({std::max(parallelism, 1u), size / share_bytes, max_shares});
    }

    char head[3] = {};
    QUORV_TRY(std::size_t head_size, read_full(*source, 0, std::span<char>(head, 3)));
    bool bom = head_size == 3 && static_cast<unsigned char>(head[0]) == 0xEF &&
               static_cast<unsigned char>(head[1]) == 0xBB &&
               static_cast<unsigned char>(head[2]) == 0xBF;
    std::uint64_t base = bom ? 3 : 0;
    std::uint64_t length = size > base ? size - base : 0;

    std::vector<std::uint64_t> bounds{0};
    for (std::uint64_t i = 1; i < workers; ++i) {
        // The even cuts for length 1000 and 4 workers are 250, 500 and 750, each moved to the next
        // line start. A long line can push a bound past the following cut, hence the max. Cuts
        // without a later line start are dropped, so the bounds rise strictly and there may be
        // fewer shares than workers.
        std::uint64_t from = std::max(length * i / workers, bounds.back());
        QUORV_TRY(std::optional<std::uint64_t> boundary,
                  next_line_start(*source, base, from, length, progress));
        if (boundary && *boundary<length&& * boundary> bounds.back())
            bounds.push_back(*boundary);
    }
    bounds.push_back(length);

    // Each job holds its own reference, because the last one still has to release the lock after
    // it has woken the caller, who may by then have returned.
    auto jobs = std::make_shared<ShareJobs>();
    jobs->bounds = bounds;
    jobs->source = source;
    jobs->base = base;
    jobs->progress = progress;
    std::size_t shares = bounds.size() - 1;
    jobs->slots.resize(shares);
    if (shares > 1 && options.executor != nullptr) {
        // One job fewer than shares, since the caller works too. The count is set before
        // submitting, as a job may finish at once.
        jobs->jobs_left = shares - 1;
        for (std::size_t i = 0; i + 1 < shares; ++i) {
            options.executor->submit([jobs] {
                jobs->work();
                std::lock_guard guard(jobs->lock);
                if (--jobs->jobs_left == 0)
                    jobs->done.notify_all();
            });
        }
    }
    jobs->work();
    {
        std::unique_lock guard(jobs->lock);
        // Waits for the jobs, not just for the shares, so even a job that found no work left must
        // run before the caller goes on. After that no slot is written.
        jobs->done.wait(guard, [&] { return jobs->jobs_left == 0; });
    }

    auto original = std::make_shared<OriginalFile>();
    original->reader = source;
    original->base_offset = base;
    original->byte_length = length;
    original->starts_with_bom = bom;
    original->line_checkpoints.clear();
    std::uint64_t lines_before = 0;
    std::uint64_t chars_before = 0;
    bool ending_known = false;
    for (std::optional<Result<ShareIndex>>& slot : jobs->slots) {
        QUORV_ASSERT(slot.has_value(), "every share of an index was worked");
        if (!slot->ok())
            return slot->failure();
        const ShareIndex& share = slot->value();
        for (const LineCheckpoint& c : share.line_checkpoints)
            original->line_checkpoints.push_back(
                LineCheckpoint{c.line + lines_before, c.byte, c.chr + chars_before});
        for (const LineCheckpoint& c : share.mid_line_checkpoints)
            original->mid_line_checkpoints.push_back(
                LineCheckpoint{c.line + lines_before, c.byte, c.chr + chars_before});
        lines_before += share.line_feeds;
        chars_before += share.chars;
        original->longest_line = std::max(original->longest_line, share.longest_line);
        original->valid_utf8 = original->valid_utf8 && share.valid_utf8;
        if (!ending_known && share.line_ending != 2) {
            original->first_line_ending = share.line_ending;
            ending_known = true;
        }
    }
    if (original->line_checkpoints.empty())
        original->line_checkpoints.push_back(LineCheckpoint{});
    original->line_feed_count = lines_before;
    original->char_count = chars_before;

    std::uint64_t tail = std::min(length, tail_sample_bytes);
    std::string sample(tail, '\0');
    Result<std::size_t> tail_read =
        read_full(*source, base + length - tail, std::span<char>(sample.data(), tail));
    // The sample is optional: if this read fails or comes up short, the field keeps its default
    // and the index still succeeds.
    if (tail_read && *tail_read == tail)
        original->tail_sample = std::move(sample);

    return LargeText(std::move(original), options.line_byte_cap);
}

} // namespace quorv::core
