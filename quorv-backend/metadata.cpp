/*
 * Turns a local stat record into the metadata form shared by local and remote files, taking the
 * kind from the type bits of the mode.
 */
#include "quorv-backend/metadata.h"

#include <limits>
#include <sys/stat.h>

namespace quorv::backend {

FileKind file_kind_from_mode(std::uint32_t mode)
{
    // The mask drops the permission bits: 0100644 leaves 0100000, a regular file.
    switch (mode & 0170000) {
    case 0040000:
        return FileKind::Directory;
    case 0100000:
        return FileKind::File;
    case 0120000:
        return FileKind::Symlink;
    default:
        return FileKind::Other;
    }
}

BackendMetadata metadata_from_local(const struct stat& status)
{
    BackendMetadata out;
    auto mode = static_cast<std::uint32_t>(status.st_mode);
    out.kind = file_kind_from_mode(mode);
    // 0444 has no bit of 0222 and counts as read-only; 0644 still has 0200.
    out.read_only = (mode & 0222) == 0;
    out.size = static_cast<std::uint64_t>(status.st_size);
    std::int64_t seconds = status.st_mtim.tv_sec;
    long nanos = status.st_mtim.tv_nsec;
    // A nanosecond count outside one second leaves the time empty.
    if (nanos >= 0 && nanos < 1'000'000'000)
        out.modified = FileTime{seconds, static_cast<std::uint32_t>(nanos)};
    out.identity = FileIdentity{
        .links = static_cast<std::uint64_t>(status.st_nlink),
        .device = static_cast<std::uint64_t>(status.st_dev),
        .inode = static_cast<std::uint64_t>(status.st_ino),
        .mode = mode,
        .owner = static_cast<std::uint32_t>(status.st_uid),
    };
    return out;
}

} // namespace quorv::backend
