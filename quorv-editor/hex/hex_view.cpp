/*
 * Serves byte ranges of a file from a small page cache that is filled by reading on the calling
 * thread or by a loader job. hex_read_range first moves finished pages from the shared queue into
 * the cache, then copies bytes page by page and stops at the first page it lacks. With a prefetch,
 * that miss becomes a queued request; hex_prefetch_worker reads the page and calls the waker, so a
 * later call finds it. The cache belongs to the view and has no lock, while the queue is shared
 * with the loader and is used under its guard. A reset raises the queue's generation, which is how
 * a read in flight is recognised as stale.
 */
#include "quorv-editor/hex/hex_view.h"

#include "quorv-core/assert.h"

#include <algorithm>
#include <limits>

namespace quorv::editor {

namespace {

/// Marks the view busy for the scope; a nested use is a programming error.
class BusyScope {
public:
    explicit BusyScope(HexView& view)
        : m_view(view)
    {
        QUORV_ASSERT(!view.busy, "the hex view is not used re-entrantly");
        view.busy = true;
    }
    // Runs on early returns too, so a range that stops at a missing page still leaves the view
    // usable. The view is held by reference and must stay in place while the scope lives.
    ~BusyScope() { m_view.busy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    HexView& m_view;
};

/// Reads a whole page (short only at the end of the file), retrying interrupted and partial
/// reads.
backend::IoResult<HexPage> read_page(const HexPageSource& source, std::uint64_t page,
                                     std::uint64_t size)
{
    const std::uint64_t start = page * k_hex_page_size;
    // Without this check `size - start` below would wrap for a page past the end.
    if (start >= size)
        return HexPage(std::make_shared<const std::string>());
    // The last page gets just the remainder: with a size of 655365, page 10 starts at 655360 and
    // is 5 bytes long.
    std::string bytes(std::min(k_hex_page_size, size - start), '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        backend::IoResult<std::size_t> read = source.read_at(
            start + filled, std::span<char>(bytes.data() + filled, bytes.size() - filled));
        if (!read) {
            if (backend::io_error_kind(read.failure()) == backend::IoErrorKind::Interrupted)
                continue;
            return std::move(read).failure();
        }
        // The file is shorter than `size` says. The resize below cuts off the unread part, so its
        // zero fill is not shown as file content.
        if (*read == 0)
            break;
        filled += *read;
    }
    bytes.resize(filled);
    return HexPage(std::make_shared<const std::string>(std::move(bytes)));
}

// The order of the vector is the record of use: a hit moves to the back, and hex_cache_insert
// evicts from the front. The caller gets its own shared pointer, so the bytes outlive a later
// eviction.
std::optional<HexPage> cache_lookup(HexView& view, std::uint64_t page)
{
    auto it = std::find_if(view.cache.begin(), view.cache.end(),
                           [&](const auto& entry) { return entry.first == page; });
    if (it == view.cache.end())
        return std::nullopt;
    // Moved out first, because the erase shifts the later entries and invalidates `it`.
    std::pair<std::uint64_t, HexPage> entry = std::move(*it);
    view.cache.erase(it);
    view.cache.push_back(std::move(entry));
    return view.cache.back().second;
}

void start_loader(const std::shared_ptr<HexPrefetch>& prefetch, JobExecutor* executor)
{
    // Without an executor the worker runs to its end here and takes the queue's guard itself, so
    // the caller must not hold that guard.
    if (executor == nullptr) {
        hex_prefetch_worker(prefetch);
        return;
    }
    // The job holds its own shared pointer, so the prefetch stays alive even if the view goes away
    // first.
    executor->submit([prefetch] { hex_prefetch_worker(prefetch); });
}

/// Asks the loader for a page that is not cached. Answers nothing: the row shows what it has.
void request_page(HexView& view, std::uint64_t page)
{
    bool start = view.prefetch->queue.with_lock([page](HexPrefetchQueue& queue) {
        // `pending` covers pages waiting and the page being read. A failed page is not retried
        // until a reset clears `failed`, so repainting does not repeat the error.
        if (queue.pending.contains(page) || queue.failed.contains(page))
            return false;
        queue.pending.insert(page);
        if (queue.requests.size() >= k_hex_queued_requests) {
            // The dropped page must leave `pending` as well, or it could not be asked for again.
            // With 1 and 2 waiting, a request for 3 drops 1 and leaves 2 and 3.
            queue.pending.erase(queue.requests.front());
            queue.requests.pop_front();
        }
        queue.requests.push_back(page);
        // True just for the caller that finds no worker running. Setting the flag under the same
        // guard keeps two workers from being started.
        return !std::exchange(queue.running, true);
    });
    if (start)
        start_loader(view.prefetch, view.loader_executor);
}

} // namespace

backend::IoResult<std::size_t> FileHandlePageSource::read_at(std::uint64_t offset,
                                                             std::span<char> buffer) const
{
    return backend::file_handle_read_at(m_handle, offset, buffer);
}

HexView hex_view_open(const std::filesystem::path& path, JobExecutor* executor)
{
    HexView view;
    view.path = path;
    view.loader_executor = executor;
    backend::IoResult<backend::OpenedFile> opened = backend::backend_open_file(path, 0);
    if (!opened) {
        // The size stays 0 here, so hex_read_range finds an empty range and returns before it
        // tries to open the path again.
        view.error = opened.failure();
        return view;
    }
    view.size = opened->metadata.size;
    view.stamp = opened->metadata.modified;
    // Asked now because the handle is moved into the source by the next statement.
    const bool remote = opened->handle.find_remote() != nullptr;
    auto source = std::make_shared<const FileHandlePageSource>(
        backend::opened_file_into_handle(std::move(*opened)));
    // With a loader the pages are read on it, local files too, so the window never waits for
    // the disk; without one (tests, tools) local pages are read on the spot.
    if (remote || executor != nullptr) {
        view.prefetch = std::make_shared<HexPrefetch>();
        view.prefetch->reader = std::move(source);
        view.prefetch->queue.with_lock(
            [&view](HexPrefetchQueue& queue) { queue.size = view.size; });
    } else {
        view.reader = std::move(source);
    }
    return view;
}

// Opens nothing itself. The view keeps a plain pointer to `executor`, which must be alive whenever
// a read may start the loader.
HexView hex_view_with_prefetch(std::filesystem::path path, std::uint64_t size,
                               std::shared_ptr<const HexPageSource> source, JobExecutor& executor)
{
    HexView view;
    view.path = std::move(path);
    view.size = size;
    view.loader_executor = &executor;
    view.prefetch = std::make_shared<HexPrefetch>();
    view.prefetch->reader = std::move(source);
    view.prefetch->queue.with_lock([size](HexPrefetchQueue& queue) { queue.size = size; });
    return view;
}

void hex_cache_insert(HexView& view, std::uint64_t page, HexPage bytes)
{
    // Removing an older copy first keeps one entry per page and means a duplicate does not evict
    // some other page.
    std::erase_if(view.cache, [&](const auto& entry) { return entry.first == page; });
    if (view.cache.size() >= k_hex_cached_pages)
        view.cache.erase(view.cache.begin());
    view.cache.emplace_back(page, std::move(bytes));
}

std::string hex_read_range(HexView& view, std::uint64_t offset, std::uint64_t length)
{
    BusyScope busy(view);
    if (view.prefetch) {
        // The list is swapped out under the guard and inserted after it is released, so the loader
        // is not held up by cache work.
        std::vector<std::pair<std::uint64_t, HexPage>> finished = view.prefetch->queue.with_lock(
            [](HexPrefetchQueue& queue) { return std::exchange(queue.finished, {}); });
        for (auto& [page, bytes] : finished)
            hex_cache_insert(view, page, std::move(bytes));
    }
    // Compared before adding, because `offset + length` can wrap. A length of 2^64 - 1 at size - 3
    // becomes the maximum, then the file size, which leaves 3 bytes.
    const std::uint64_t end = std::min(length > std::numeric_limits<std::uint64_t>::max() - offset
                                           ? std::numeric_limits<std::uint64_t>::max()
                                           : offset + length,
                                       view.size);
    std::string out;
    if (offset >= end)
        return out;
    out.reserve(end - offset);
    std::uint64_t at = offset;
    while (at < end) {
        const std::uint64_t page = at / k_hex_page_size;
        std::optional<HexPage> bytes = cache_lookup(view, page);
        if (!bytes) {
            if (view.prefetch) {
                // Stopping here keeps the result a prefix without gaps. Even when the loader ran
                // inline, its page is picked up at the start of the next call.
                request_page(view, page);
                break;
            }
            // A reset drops the local reader, so the path is opened again here. If that fails the
            // reader stays empty and the next call tries once more.
            if (!view.reader) {
                backend::IoResult<backend::OpenedFile> opened =
                    backend::backend_open_file(view.path, 0);
                if (!opened)
                    break;
                view.reader = std::make_shared<const FileHandlePageSource>(
                    backend::opened_file_into_handle(std::move(*opened)));
            }
            backend::IoResult<HexPage> read = read_page(*view.reader, page, view.size);
            if (!read)
                break;
            hex_cache_insert(view, page, *read);
            bytes = std::move(*read);
        }
        const std::uint64_t page_start = page * k_hex_page_size;
        const std::uint64_t from = at - page_start;
        const std::string& data = **bytes;
        if (from >= data.size())
            break;
        // Sixteen bytes at 65528 take 8 from the end of page 0, then `at` is 65536 and page 1
        // gives the other 8.
        const std::uint64_t take = std::min<std::uint64_t>(data.size() - from, end - at);
        out.append(data, from, take);
        at += take;
        if (data.size() < k_hex_page_size)
            break; // the file ended early
    }
    return out;
}

// Holds the guard while taking a job and while storing its result, not during the read, so the
// view can queue and reset meanwhile.
void hex_prefetch_worker(const std::shared_ptr<HexPrefetch>& shared)
{
    HexPrefetch& prefetch = *shared;
    struct Job {
        std::uint64_t page = 0;
        std::uint64_t generation = 0;
        std::uint64_t size = 0;
    };
    for (;;) {
        std::optional<Job> job = prefetch.queue.with_lock([](HexPrefetchQueue& queue) {
            if (queue.requests.empty()) {
                // Cleared in the same locked step that finds the queue empty. A request added
                // afterwards sees no worker and starts one, so it cannot be left waiting.
                queue.running = false;
                return std::optional<Job>();
            }
            std::uint64_t page = queue.requests.back();
            queue.requests.pop_back();
            // The generation and size travel with the page, so the read uses the size that was
            // valid when the job was taken.
            return std::optional<Job>(Job{page, queue.generation, queue.size});
        });
        if (!job)
            return;
        backend::IoResult<HexPage> read = read_page(*prefetch.reader, job->page, job->size);
        std::function<void()> waker = prefetch.queue.with_lock([&](HexPrefetchQueue& queue) {
            // A stale result must not touch `pending` either: the same page may have been
            // requested again since the reset.
            if (queue.generation != job->generation)
                return std::function<void()>();
            queue.pending.erase(job->page);
            if (read)
                queue.finished.emplace_back(job->page, std::move(*read));
            else
                queue.failed.insert(job->page);
            return queue.waker;
        });
        // Called after the guard is released, so the waker may itself lock the queue.
        if (waker)
            waker();
    }
}

// Leaves `running` as it is, because a worker may still be inside a read; it then carries on with
// requests queued after the reset.
void hex_view_reset(HexView& view, std::uint64_t size, std::optional<backend::FileTime> stamp)
{
    BusyScope busy(view);
    view.cache.clear();
    if (view.prefetch) {
        view.prefetch->queue.with_lock([size](HexPrefetchQueue& queue) {
            ++queue.generation;
            queue.size = size;
            queue.requests.clear();
            queue.pending.clear();
            queue.finished.clear();
            queue.failed.clear();
        });
    } else {
        view.reader.reset();
    }
    view.size = size;
    view.stamp = stamp;
    view.error.reset();
    // For an empty file `size - 1` would wrap to the maximum and clamp nothing. With a size of 10,
    // an anchor at 50 moves to 9.
    const std::uint64_t last = size == 0 ? 0 : size - 1;
    view.anchor = std::min(view.anchor, last);
    view.head = std::min(view.head, last);
}

} // namespace quorv::editor
