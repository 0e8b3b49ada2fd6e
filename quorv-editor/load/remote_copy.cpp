/*
 * Copies a remote file into a local scratch file with several workers reading at once.
 * remote_copy_to_cache sets up the descriptor and the read function, and remote_copy_into reads
 * the first piece itself before it starts threads. The workers share one CopyContext and claim
 * ranges by advancing its atomic offset, so no two handle the same bytes and no lock is needed.
 * Bytes land at the offset they came from, in whatever order the chunks finish.
 */
#include "quorv-editor/load/remote_copy.h"

#include "quorv-backend/fs/local.h"
#include "quorv-core/thread.h"
#include "quorv-editor/load/load_progress.h"

#include <array>
#include <optional>
#include <vector>

namespace quorv::editor {

namespace {

bool cancelled(const LoadProgress* progress)
{
    return progress && progress->cancel.is_cancelled();
}

void count_done(LoadProgress* progress, std::uint64_t bytes)
{
    if (progress)
        progress->bytes_done.fetch_add(bytes, std::memory_order_relaxed);
}

/// Fills the whole buffer from `offset`, retrying interrupted reads.
backend::IoResult<void> read_chunk(const PositionedRead& source, std::uint64_t offset,
                                   std::span<char> buffer)
{
    std::size_t filled = 0;
    // A short read moves the start forward: after 300 of 1000 bytes the next call asks for 700 at
    // offset + 300. An interrupted call changes nothing and is repeated.
    while (filled < buffer.size()) {
        backend::IoResult<std::size_t> got = source(offset + filled, buffer.subspan(filled));
        if (!got.ok()) {
            if (backend::io_error_kind(got.failure()) == backend::IoErrorKind::Interrupted)
                continue;
            return std::move(got).failure();
        }
        if (*got == 0)
            return backend::IoError(backend::IoErrorKind::UnexpectedEof);
        filled += *got;
    }
    return {};
}

} // namespace

backend::IoResult<void> remote_copy_worker(CopyContext& context)
{
    std::vector<char> buffer(static_cast<std::size_t>(context.chunk_size), 0);
    auto fail = [&](Failure error) -> backend::IoResult<void> {
        // The other workers then claim an offset at or past the total and return success, so the
        // caller has to look at each worker's result to find the error.
        context.next_offset.store(context.total_size);
        return error;
    };
    // fetch_add returns the old value, which is the start of the claimed range. Claims past the
    // end push the counter beyond the total, which the loop condition tolerates.
    std::uint64_t offset = context.next_offset.fetch_add(context.chunk_size);
    while (offset < context.total_size) {
        if (cancelled(context.progress))
            return fail(backend::IoError(backend::IoErrorKind::Other, "read cancelled"));
        // The last chunk is cut to what is left: with a total of 2.5 MiB, the claim at 2 MiB gets
        // 0.5 MiB.
        auto length = static_cast<std::size_t>(
            std::min<std::uint64_t>(context.chunk_size, context.total_size - offset));
        std::span<char> chunk(buffer.data(), length);
        if (backend::IoResult<void> read = read_chunk(context.source, offset, chunk); !read.ok())
            return fail(std::move(read).failure());
        backend::IoResult<void> written = backend::file_write_all_at(
            context.destination, offset, std::string_view(chunk.data(), chunk.size()));
        if (!written.ok())
            return fail(std::move(written).failure());
        count_done(context.progress, length);
        offset = context.next_offset.fetch_add(context.chunk_size);
    }
    return {};
}

backend::IoResult<void> remote_copy_into(int destination, backend::ByteReader& first,
                                         const PositionedRead& source, std::uint64_t total,
                                         LoadProgress* progress)
{
    if (cancelled(progress))
        return backend::IoError(backend::IoErrorKind::Other, "read cancelled");
    std::vector<char> head(static_cast<std::size_t>(std::min(total, remote_copy_chunk)), 0);
    // The first chunk doubles as the check that the file can be read at all.
    QUORV_TRY(std::size_t got, first.read(head));
    QUORV_TRY_VOID(backend::file_write_all_at(destination, 0, std::string_view(head.data(), got)));
    count_done(progress, got);
    if (got >= total)
        return {};

    CopyContext context;
    // Starts at the bytes actually received, not at the chunk size, so a short first read leaves
    // no gap.
    context.next_offset.store(got);
    context.total_size = total;
    context.progress = progress;
    context.source = source;
    context.destination = destination;

    constexpr std::size_t spawned = remote_copy_workers - 1;
    std::array<std::optional<backend::IoResult<void>>, spawned> results;
    // Declared after the context and the results, so the threads are joined before those go away
    // even when an exception leaves this function.
    std::vector<std::jthread> threads;
    threads.reserve(spawned);
    for (std::size_t i = 0; i < spawned; ++i) {
        Result<std::jthread> thread =
            spawn_thread("quorv-remote-copy",
                         [&context, &slot = results[i]] { slot = remote_copy_worker(context); });
        // A thread that cannot start leaves its chunks to the others.
        if (thread.ok())
            threads.push_back(std::move(thread).value());
    }
    backend::IoResult<void> own = remote_copy_worker(context);
    // The result slots are written without a lock; joining is what makes them readable below.
    for (std::jthread& thread : threads)
        thread.join();
    if (!own.ok())
        return own;
    // An empty slot belongs to a thread that did not start and counts as no error.
    for (std::optional<backend::IoResult<void>>& result : results) {
        if (result && !result->ok())
            return std::move(*result);
    }
    return {};
}

backend::IoResult<backend::UniqueFd> remote_copy_to_cache(const backend::OpenedFile& file,
                                                          const std::filesystem::path& cache_dir,
                                                          LoadProgress* progress)
{
    QUORV_TRY(backend::UniqueFd copy, backend::create_unlinked_scratch_file(cache_dir / "remote"));
    QUORV_TRY(std::unique_ptr<backend::ByteReader> first, backend::open_file_reader(file));
    const backend::FileHandle& handle = file.handle;
    // Holds the handle by reference, which works because remote_copy_into joins its threads before
    // it returns.
    PositionedRead source = [&handle](std::uint64_t offset,
                                      std::span<char> buffer) -> backend::IoResult<std::size_t> {
        return backend::file_handle_read_at(handle, offset, buffer);
    };
    QUORV_TRY_VOID(remote_copy_into(copy.get(), *first, source, file.metadata.size, progress));
    return copy;
}

} // namespace quorv::editor
