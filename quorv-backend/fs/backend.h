#pragma once

#include "quorv-backend/io_error.h"
#include "quorv-backend/metadata.h"
#include "quorv-backend/remote/connection.h"
#include "quorv-backend/target.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One file API for local paths and remote-form paths. Every operation splits its path: a
// local path goes to the operating system, a remote one becomes requests over the host's
// connection. All of them block the calling thread; on the event-loop thread remote forms fail
// at once with kind would block.

namespace quorv::backend {

/// The default cap of a whole-file read (2 GiB).
inline constexpr std::uint64_t read_file_default_cap = std::uint64_t{1} << 31;

IoResult<BackendMetadata> backend_metadata(const std::filesystem::path& path);
IoResult<BackendMetadata> backend_symlink_metadata(const std::filesystem::path& path);
/// True when `backend_metadata` succeeds; any error gives false.
bool backend_path_exists(const std::filesystem::path& path);
/// The whole content; past `max_bytes` it fails with kind file too large.
IoResult<std::string> backend_read_file(const std::filesystem::path& path,
                                        std::uint64_t max_bytes = read_file_default_cap);
/// One result per path, in order; remote paths go to their hosts in batches.
std::vector<IoResult<BackendMetadata>>
backend_metadata_many(std::span<const std::filesystem::path> paths);

IoResult<BackendMetadata> remote_metadata(const RemoteConnection& connection,
                                          std::string_view host_path, bool follow);

struct ReadChunk {
    std::string data;
    /// The host reported that the read reached the end of the file.
    bool at_end = false;
};

/// At most `length` bytes from `offset` (one request asks for at most 1 MiB).
IoResult<ReadChunk> remote_read(const RemoteConnection& connection, std::string_view host_path,
                                std::uint64_t offset, std::uint32_t length);
/// Sequential range reads of one host file that keep the next request on its way while the
/// current one is collected, so the host reads ahead while the caller copies.
class RemoteReadAhead {
public:
    RemoteReadAhead() = default;
    RemoteReadAhead(RemoteReadAhead&&) = default;
    RemoteReadAhead& operator=(RemoteReadAhead&&) = default;
    RemoteReadAhead(const RemoteReadAhead&) = delete;
    RemoteReadAhead& operator=(const RemoteReadAhead&) = delete;
    ~RemoteReadAhead();

    /// The same as `remote_read`; a read at the offset where the previous one ended is
    /// answered by the request sent ahead.
    IoResult<ReadChunk> read(const RemoteConnection& connection, std::string_view host_path,
                             std::uint64_t offset, std::uint32_t length);

private:
    struct Ahead {
        std::shared_ptr<RemoteShared> shared;
        std::string host_path;
        std::uint64_t offset = 0;
        std::uint32_t length = 0;
        SentRequest request;
    };
    void drop();

    std::optional<Ahead> m_ahead;
};

/// The whole file in 1 MiB requests; past `max_bytes` it fails with kind file too large.
IoResult<std::string> remote_read_to_end(const RemoteConnection& connection,
                                         std::string_view host_path, std::uint64_t max_bytes);
/// Metadata of many paths (following links), 4096 per round trip.
IoResult<std::vector<IoResult<BackendMetadata>>>
remote_metadata_many(const RemoteConnection& connection, std::span<const std::string> host_paths);

struct SubRequest {
    Opcode opcode;
    std::string payload;
};

/// Several requests in one round trip; one reply payload or error per sub-request.
IoResult<std::vector<IoResult<std::string>>> remote_batch(const RemoteConnection& connection,
                                                          std::span<const SubRequest> requests);

/// Decodes the final reply of a range read: u32 count, bytes, end flag.
IoResult<ReadChunk> decode_read_reply(std::string_view payload);

} // namespace quorv::backend
