#pragma once

#include "quorv-backend/fs/open.h"
#include "quorv-backend/fs/reader.h"
#include "quorv-backend/io_error.h"
#include "quorv-backend/unique_fd.h"
#include "quorv-core/text/byte_source.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

namespace quorv::editor {

struct LoadProgress;

/// The size of the chunks a remote copy moves.
inline constexpr std::uint64_t remote_copy_chunk = 1024 * 1024;
/// Workers of one copy: three threads and the calling thread.
inline constexpr unsigned remote_copy_workers = 4;

/// Reads up to `buffer.size()` bytes at `offset`; 0 at the end of the file.
using PositionedRead =
    std::function<backend::IoResult<std::size_t>(std::uint64_t offset, std::span<char> buffer)>;

/// What the workers of one copy share. Workers claim chunks from `next_offset`; storing the
/// total there stops everyone at their next claim.
struct CopyContext {
    std::uint64_t chunk_size = remote_copy_chunk;
    std::atomic<std::uint64_t> next_offset{0};
    std::uint64_t total_size = 0;
    LoadProgress* progress = nullptr;
    PositionedRead source;
    /// The local copy, written with positioned writes at the offsets read.
    int destination = -1;
};

/// Copies chunks until none is left: checks the cancel token before each chunk, reads the whole
/// chunk, writes it at the same offset and counts it as done. On an error it stops the other
/// workers and returns it; a file shorter than the total fails with kind unexpected end of
/// file.
backend::IoResult<void> remote_copy_worker(CopyContext& context);

/// Copies `total` bytes into `destination`: one sequential read of the first chunk through
/// `first` (it may return less), then the rest in chunks on the calling thread and three
/// more. The first error (the calling thread's first, then the threads' in order) is the
/// result.
backend::IoResult<void> remote_copy_into(int destination, backend::ByteReader& first,
                                         const PositionedRead& source, std::uint64_t total,
                                         LoadProgress* progress);

/// Copies an opened (remote) file into an anonymous file in the folder "remote" of the cache
/// directory, which exists only as the returned descriptor, so nothing stays behind.
backend::IoResult<backend::UniqueFd> remote_copy_to_cache(const backend::OpenedFile& file,
                                                          const std::filesystem::path& cache_dir,
                                                          LoadProgress* progress);

/// The local cache copy of a large remote file, read in the file's place. It keeps the file's
/// handle on the host, so that the disk state (and with it the changed check before a save)
/// is the host's file, not the copy.
class RemoteCopySource final : public core::ByteSource {
public:
    RemoteCopySource(std::shared_ptr<const core::ByteSource> copy, backend::RemoteHandle remote)
        : m_copy(std::move(copy))
        , m_remote(std::move(remote))
    {
    }

    Result<std::size_t> read_at(std::uint64_t offset, std::span<char> buffer) const override
    {
        return m_copy->read_at(offset, buffer);
    }
    Result<std::uint64_t> size() const override { return m_copy->size(); }
    const backend::RemoteHandle& remote() const { return m_remote; }

private:
    std::shared_ptr<const core::ByteSource> m_copy;
    backend::RemoteHandle m_remote;
};

} // namespace quorv::editor
