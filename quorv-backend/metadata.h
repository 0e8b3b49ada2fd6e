#pragma once

#include <cstdint>
#include <optional>

struct stat;

namespace quorv::backend {

/// The type of a file as the mode's type bits give it.
enum class FileKind : std::uint8_t {
    File = 0,
    Directory = 1,
    Symlink = 2,
    Other = 3,
};

/// A modification time: seconds since the epoch (negative before it) and nanoseconds counted
/// forward from those seconds, so a quarter second before the epoch is (-1, 750000000).
struct FileTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;

    friend bool operator==(const FileTime&, const FileTime&) = default;
    friend auto operator<=>(const FileTime&, const FileTime&) = default;
};

/// What tells one file from another and who owns it.
struct FileIdentity {
    std::uint64_t links = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    /// The whole mode word: type bits and permission bits.
    std::uint32_t mode = 0;
    /// Numeric user id.
    std::uint32_t owner = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

/// The metadata of one file, local or remote.
struct BackendMetadata {
    std::optional<FileTime> modified = std::nullopt;
    /// Always present for a local file; for a remote one when the host reports it.
    std::optional<FileIdentity> identity = std::nullopt;
    std::uint64_t size = 0;
    /// No write bit (0o222) is set; says nothing about whether this user may write.
    bool read_only = false;
    FileKind kind = FileKind::File;

    friend bool operator==(const BackendMetadata&, const BackendMetadata&) = default;
};

/// The kind of a mode word from its type bits.
FileKind file_kind_from_mode(std::uint32_t mode);

/// Converts a local status record.
BackendMetadata metadata_from_local(const struct stat& status);

} // namespace quorv::backend
