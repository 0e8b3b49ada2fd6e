/*
 * Reads bytes at a given offset from an open file or from a string in memory. System errors become
 * failures that carry the system's reason text, and both sources answer a read at or past the end
 * with 0 bytes.
 */
#include "quorv-core/text/byte_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorv::core {

namespace {

Failure read_failure(int error)
{
    return Failure::message("editor-large-read-failed", {{"reason", std::strerror(error)}});
}

} // namespace

Result<std::shared_ptr<FdByteSource>> FdByteSource::open(const std::filesystem::path& path)
{
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return Failure::message("editor-large-open-failed",
                                {{"path", path.string()}, {"reason", std::strerror(errno)}});
    }
    return std::make_shared<FdByteSource>(fd);
}

FdByteSource::FdByteSource(int fd)
    : m_fd(fd)
{
}

FdByteSource::~FdByteSource()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Result<std::size_t> FdByteSource::read_at(std::uint64_t offset, std::span<char> buffer) const
{
    if (buffer.empty())
        return std::size_t{0};
    for (;;) {
        // pread leaves the descriptor's own position alone. It may deliver fewer bytes than asked
        // for, and that short count is returned as it is.
        ssize_t got = ::pread(m_fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            return read_failure(errno);
    }
}

Result<std::uint64_t> FdByteSource::size() const
{
    struct stat info {};
    if (::fstat(m_fd, &info) != 0)
        return read_failure(errno);
    return static_cast<std::uint64_t>(info.st_size);
}

Result<std::size_t> MemoryByteSource::read_at(std::uint64_t offset, std::span<char> buffer) const
{
    // Checked first, because the subtraction below would wrap around for an offset past the end.
    // With 10 bytes, offset 8 and a buffer of 4, two bytes are copied.
    if (offset >= m_bytes.size())
        return std::size_t{0};
    std::size_t count = std::min<std::uint64_t>(buffer.size(), m_bytes.size() - offset);
    std::memcpy(buffer.data(), m_bytes.data() + offset, count);
    return count;
}

} // namespace quorv::core
