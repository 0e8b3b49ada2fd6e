/*
 * Reads a whole regular file into memory, judging type and size on the open descriptor so that the
 * path cannot be swapped between check and read.
 */
#include "quorv-app/definitions/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorv::app {

std::optional<std::string> read_regular_file(const std::string& path, std::uint64_t cap)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uint64_t>(info.st_size) <= cap) {
        std::string read(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t have = 0;
        while (have < read.size()) {
            const ssize_t got = ::read(fd, read.data() + have, read.size() - have);
            if (got <= 0)
                break;
            have += static_cast<std::size_t>(got);
        }
        // A file that shrank after fstat ends the loop early; the unread zero bytes are dropped
        // here.
        read.resize(have);
        bytes = std::move(read);
    }
    ::close(fd);
    return bytes;
}

} // namespace quorv::app
