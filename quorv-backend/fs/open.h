#pragma once

#include "quorv-backend/fs/backend.h"
#include "quorv-backend/fs/local.h"
#include "quorv-backend/fs/reader.h"
#include "quorv-backend/io_error.h"
#include "quorv-backend/metadata.h"
#include "quorv-backend/target.h"
#include "quorv-backend/unique_fd.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace quorv::backend {

/// One entry of a directory listing.
struct DirEntry {
    /// The name as stored: never empty, ".", ".." and never holding "/"; not always UTF-8.
    std::string name;
    FileKind kind = FileKind::File;
    /// The listed directory, shared by all entries of one listing.
    std::shared_ptr<const std::filesystem::path> dir;
};

/// A listing read entry by entry: lazily from a local directory, from memory for a remote one.
class DirEntries {
public:
    struct RemoteEntry {
        std::string name;
        FileKind kind;
    };

    DirEntries(std::shared_ptr<const std::filesystem::path> dir, LocalDirStream stream);
    DirEntries(std::shared_ptr<const std::filesystem::path> dir, std::vector<RemoteEntry> entries);

    /// The next entry, an error for one entry (the listing may go on), or none at the end.
    std::optional<IoResult<DirEntry>> next();
    const std::shared_ptr<const std::filesystem::path>& dir() const { return m_dir; }

private:
    std::shared_ptr<const std::filesystem::path> m_dir;
    std::variant<LocalDirStream, std::vector<RemoteEntry>> m_source;
    std::size_t m_position = 0;
};

IoResult<DirEntries> backend_read_dir(const std::filesystem::path& path);
inline std::optional<IoResult<DirEntry>> dir_entries_next(DirEntries& entries)
{
    return entries.next();
}
/// The whole listing of a host directory, in the order received.
IoResult<std::vector<DirEntries::RemoteEntry>> remote_read_dir(const RemoteConnection& connection,
                                                               std::string_view host_path);

/// A file on a host, named by target and host path; it holds no connection.
struct RemoteHandle {
    RemoteTarget target;
    std::string host_path;
};

/// An opened file without its metadata: a local read-only descriptor or a remote name.
class FileHandle {
public:
    explicit FileHandle(UniqueFd fd)
        : m_handle(std::move(fd))
    {
    }
    explicit FileHandle(RemoteHandle remote)
        : m_handle(std::move(remote))
    {
    }

    /// The local descriptor, or -1 for a remote handle.
    int local_fd() const;
    const RemoteHandle* find_remote() const { return std::get_if<RemoteHandle>(&m_handle); }

private:
    std::variant<UniqueFd, RemoteHandle> m_handle;
};

/// A file opened with its metadata and its first bytes.
struct OpenedFile {
    BackendMetadata metadata;
    /// At most the head length asked for (for a remote file at most the prefetch).
    std::string head;
    /// Remote files only: the first bytes fetched at open time, at most 1,044,480.
    std::string prefetch;
    /// Remote files only: the prefetch reaches the end of the file.
    bool prefetch_complete = false;
    FileHandle handle;
};

/// Opens a file and reads its first `head_length` bytes; a directory fails with kind is a
/// directory. A remote open costs one round trip.
IoResult<OpenedFile> backend_open_file(const std::filesystem::path& path, std::size_t head_length);

struct RemoteOpened {
    BackendMetadata metadata;
    /// The first bytes and whether they reach the end, or the error of the read.
    IoResult<ReadChunk> prefetch;
};

/// Metadata and the first 1,044,480 bytes of a host file in one batch.
IoResult<RemoteOpened> remote_open_file(const RemoteConnection& connection,
                                        std::string_view host_path);

/// Reads a remote opened file from its first byte: the prefetch first, then the host. It
/// borrows the opened file, which must outlive it.
class RemoteReader final : public ByteReader {
public:
    explicit RemoteReader(const OpenedFile& file);
    IoResult<std::size_t> read(std::span<char> buffer) override;

private:
    const RemoteHandle& m_remote;
    const std::string& m_prefetch;
    RemoteReadAhead m_reads;
    std::uint64_t m_position = 0;
    bool m_prefetch_complete;
    bool m_at_end;
};

/// A reader from the first byte; a local one shares (and moves) the descriptor's position.
IoResult<std::unique_ptr<ByteReader>> open_file_reader(const OpenedFile& file);

FileHandle opened_file_into_handle(OpenedFile&& file);

/// Bytes placed at the start of the buffer from `offset` (0 at the end of the file).
IoResult<std::size_t> file_handle_read_at(const FileHandle& handle, std::uint64_t offset,
                                          std::span<char> buffer);
/// Repeats reads until the buffer is full or the file ends; returns the total.
IoResult<std::size_t> file_handle_read_full_at(const FileHandle& handle, std::uint64_t offset,
                                               std::span<char> buffer);
IoResult<BackendMetadata> file_handle_metadata(const FileHandle& handle);
/// An independent copy: a duplicated descriptor (close-on-exec, 3 or above) or the same name.
IoResult<FileHandle> file_handle_clone(const FileHandle& handle);

} // namespace quorv::backend
