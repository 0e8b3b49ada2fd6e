#pragma once

#include "quorv-backend/fs/reader.h"
#include "quorv-backend/io_error.h"
#include "quorv-backend/metadata.h"
#include "quorv-backend/unique_fd.h"

#include <cstdint>
#include <dirent.h>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// The local forms of the file operations. They never look at remote-form paths, so the remote
// server program uses them for the host's own files. Every path or link text holding a NUL
// byte fails with kind invalid input.

namespace quorv::backend {

/// Writes every byte at `offset` with positioned writes; the descriptor's position stays.
/// A write that takes nothing fails with kind write zero.
IoResult<void> file_write_all_at(int fd, std::uint64_t offset, std::string_view bytes);

/// fsync, repeated while interrupted.
IoResult<void> file_sync_fd(int fd);

/// Opens `path` read-only and fsyncs it; every failure is ignored.
void fsync_path(const std::filesystem::path& path);

/// A new file in `directory` (created with its parents when missing) whose name is removed at
/// once, so it lives as long as its descriptor.
IoResult<UniqueFd> create_unlinked_scratch_file(const std::filesystem::path& directory);

/// Creates `path` and every missing parent with mode 0777 before the umask, walking down one
/// folder at a time and stopping at the first failure. A path that exists as anything but a
/// folder (or a link to one) fails with kind already exists; a path too long for the system
/// fails before anything is made.
IoResult<void> local_create_dir_all(const std::filesystem::path& path);

IoResult<BackendMetadata> local_metadata(const std::filesystem::path& path, bool follow);
IoResult<BackendMetadata> local_fd_metadata(int fd);

/// Reads a whole file; fails with kind file too large once it exceeds `max_bytes`.
IoResult<std::string> local_read_file(const std::filesystem::path& path,
                                      std::uint64_t max_bytes = UINT64_MAX);

/// Reads into the buffer with repeated reads until it is full or the end comes; retries
/// interrupted reads. Returns the count.
IoResult<std::size_t> read_full(int fd, std::span<char> buffer);

/// One pread, retried while interrupted.
IoResult<std::size_t> local_read_at(int fd, std::uint64_t offset, std::span<char> buffer);

/// A reader over a descriptor it does not own; reads advance the descriptor's offset.
class FdReader final : public ByteReader {
public:
    explicit FdReader(int fd)
        : m_fd(fd)
    {
    }
    IoResult<std::size_t> read(std::span<char> buffer) override;

private:
    int m_fd;
};

/// Writes through a buffer into a descriptor it does not own. Pieces larger than the buffer
/// go straight to the file in slices of 8 MiB. Each time that much more is written, the kernel
/// is asked to start putting the file on disk, so that the disk works while the rest comes and
/// a final fsync waits only for the tail.
class BufferedFdSink final : public ByteSink {
public:
    /// The amount written after which the kernel's writeback is started.
    static constexpr std::uint64_t writeback_step = 8 << 20;

    explicit BufferedFdSink(int fd, std::size_t capacity = 1 << 20);
    IoResult<void> write(std::string_view bytes) override;
    IoResult<void> flush();
    /// Bytes written since the sink was made.
    std::uint64_t written() const { return m_written; }

private:
    IoResult<void> write_out(std::string_view bytes);

    int m_fd;
    std::size_t m_capacity;
    std::string m_buffer;
    std::uint64_t m_written = 0;
    // Written since the writeback was last started.
    std::uint64_t m_unsubmitted = 0;
};

/// Writes all bytes at the descriptor's position, retrying interrupted and partial writes.
IoResult<void> write_all(int fd, std::string_view bytes);

/// A local directory stream that reads lazily.
class LocalDirStream {
public:
    static IoResult<LocalDirStream> open(const std::filesystem::path& path);
    LocalDirStream(LocalDirStream&& other) noexcept;
    LocalDirStream& operator=(LocalDirStream&& other) noexcept;
    LocalDirStream(const LocalDirStream&) = delete;
    LocalDirStream& operator=(const LocalDirStream&) = delete;
    ~LocalDirStream();

    struct Entry {
        std::string name;
        FileKind kind;
    };
    /// The next entry (never "." or ".."), an error for one entry, or none at the end.
    std::optional<IoResult<Entry>> next();

private:
    explicit LocalDirStream(DIR* dir)
        : m_dir(dir)
    {
    }
    DIR* m_dir = nullptr;
};

IoResult<void> local_create_dir(const std::filesystem::path& path, bool recursive);
/// Fails when the file exists; a failed write removes the new file again.
IoResult<void> local_create_new_file(const std::filesystem::path& path, std::string_view content);
/// Replaces the content of a regular file or makes a new one; anything else that exists at
/// `path` (a named pipe, a device) is refused with kind invalid input rather than opened.
IoResult<void> local_write_file(const std::filesystem::path& path, std::string_view content);
IoResult<void> local_rename(const std::filesystem::path& from, const std::filesystem::path& to);
IoResult<void> local_remove_file(const std::filesystem::path& path);
/// Removes a directory with everything below it without following links inside; anything else
/// is unlinked.
IoResult<void> local_remove_all(const std::filesystem::path& path);
IoResult<void> local_set_permissions(const std::filesystem::path& path, std::uint32_t mode);
IoResult<void> local_create_symlink(std::string_view link_text, const std::filesystem::path& link);
IoResult<std::string> local_read_link(const std::filesystem::path& path);
/// Opens a regular file read-only without ever waiting in the open: a folder fails with kind
/// is a directory, a named pipe, device or socket with kind invalid input.
IoResult<UniqueFd> local_open_regular(const std::filesystem::path& path);
/// Copies a regular file's content and permission bits onto a regular file or a new one;
/// returns the bytes copied. Copying a file onto itself (by any of its names) fails with kind
/// invalid input and leaves it as it was.
IoResult<std::uint64_t> local_copy_file(const std::filesystem::path& from,
                                        const std::filesystem::path& to);
IoResult<void> local_copy_symlink(const std::filesystem::path& from,
                                  const std::filesystem::path& to);

} // namespace quorv::backend
