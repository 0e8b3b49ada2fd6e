/*
 * Replaces or creates one file with content from standard input, provided the file or its folder
 * is still the object the caller named by device and inode. `run_elevated_write` parses that
 * identity and reads the whole content first, so bad arguments or a failed read leave the target
 * untouched. `elevated_write` then opens the parent folder once and does the remaining work
 * relative to that descriptor: check identity, fill a temporary file, check again, rename, sync.
 */
#include "quorv-app/askpass/elevated_write.h"

#include "quorv-backend/unique_fd.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorv::app {

namespace {

/// The largest content accepted, so that a runaway caller cannot fill the disk as root.
constexpr std::size_t k_content_max = std::size_t(1) << 31;

// A single leading '+' is dropped because `from_chars` does not accept one. What remains must be
// digits only, so "+" alone and "-1" give none, as does 18446744073709551616, which is one more
// than 64 bits hold.
std::optional<std::uint64_t> parse_u64(std::string_view text)
{
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Reads `errno`, so it must run before any other call that could change it.
Failure errno_failure(const char* what)
{
    return Failure::text(std::string(what) + ": " + std::strerror(errno));
}

bool write_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

std::optional<ElevatedWriteSpec> parse_elevated_write_spec(std::string_view text)
{
    const std::size_t first = text.find(':');
    // A missing first colon is carried over into `second`, so one test covers both; a third colon
    // is refused as well.
    const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos || text.find(':', second + 1) != std::string_view::npos)
        return std::nullopt;
    ElevatedWriteSpec spec;
    const std::string_view kind = text.substr(0, first);
    if (kind == "file")
        spec.kind = ElevatedWriteSpec::Kind::File;
    else if (kind == "dir")
        spec.kind = ElevatedWriteSpec::Kind::Dir;
    else
        return std::nullopt;
    // For "file:12:7" the colons are at 4 and 7, so the device is the 7 - 4 - 1 = 2 characters
    // from position 5.
    const std::optional<std::uint64_t> device =
        parse_u64(text.substr(first + 1, second - first - 1));
    const std::optional<std::uint64_t> inode = parse_u64(text.substr(second + 1));
    if (!device || !inode)
        return std::nullopt;
    spec.device = *device;
    spec.inode = *inode;
    return spec;
}

Result<void> elevated_write(const std::string& target, const ElevatedWriteSpec& spec,
                            std::string_view content)
{
    // "/etc/hosts" splits into "/etc" and "hosts", "/hosts" into "/" and "hosts", and a bare
    // "hosts" is looked up in ".". A trailing slash leaves an empty name, which is refused below.
    const std::size_t slash = target.rfind('/');
    const std::string parent = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : target.substr(0, slash);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return Failure::text("the file was replaced");
    // Later steps use this descriptor, so renaming the folder in the meantime cannot lead them
    // elsewhere. O_NOFOLLOW refuses a parent whose last component is a symbolic link.
    const backend::UniqueFd dir{
        ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (dir.get() < 0)
        return errno_failure("open folder");
    struct stat dir_info {};
    if (::fstat(dir.get(), &dir_info) != 0)
        return errno_failure("stat folder");
    struct stat old {};
    // The link itself is examined, not what it points to, so a symbolic link fails the
    // regular-file test below.
    const bool exists = ::fstatat(dir.get(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    // An existing file must match by its own identity. For a new file the folder must match and
    // the name must still be free.
    if (spec.kind == ElevatedWriteSpec::Kind::File) {
        if (!exists || !S_ISREG(old.st_mode) || old.st_dev != spec.device ||
            old.st_ino != spec.inode)
            return Failure::text("the file was replaced");
    } else if (exists || dir_info.st_dev != spec.device || dir_info.st_ino != spec.inode) {
        return Failure::text("the file was replaced");
    }
    // The mask keeps the setuid, setgid and sticky bits along with the permissions. The mode is
    // set later with `fchmod`, so the umask does not reduce the 0644 of a new file.
    const mode_t mode = exists ? (old.st_mode & 07777) : 0644;
    const std::string temp_name = "." + name + ".quorv-" + std::to_string(::getpid());
    // Created in the target's folder because a rename cannot cross file systems. O_EXCL fails on a
    // leftover of the same name instead of writing into it, and 0600 keeps other users out until
    // owner and mode are set.
    const backend::UniqueFd temp{::openat(
        dir.get(), temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (temp.get() < 0)
        return errno_failure("create temporary file");
    const auto fail = [&](const char* what) {
        // The message is built before `unlinkat`, which may overwrite `errno`.
        Failure failure = errno_failure(what);
        ::unlinkat(dir.get(), temp_name.c_str(), 0);
        return failure;
    };
    // Owner before mode, since changing the owner can clear the setuid and setgid bits that
    // `fchmod` then sets.
    if (exists && ::fchown(temp.get(), old.st_uid, old.st_gid) != 0)
        return fail("keep owner");
    if (::fchmod(temp.get(), mode) != 0)
        return fail("keep mode");
    if (!write_all(temp.get(), content))
        return fail("write");
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (::fsync(temp.get()) != 0)
        return fail("sync");
    // The file must still be the one the caller saw at the moment it is replaced.
    struct stat now {};
    const bool still = ::fstatat(dir.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists ? (!still || now.st_dev != old.st_dev || now.st_ino != old.st_ino) : still) {
        ::unlinkat(dir.get(), temp_name.c_str(), 0);
        return Failure::text("the file was replaced");
    }
    if (::renameat(dir.get(), temp_name.c_str(), dir.get(), name.c_str()) != 0)
        return fail("rename");
    // The rename has already happened, so there is no temporary file to remove; a failure here is
    // reported although the new content is in place.
    if (::fsync(dir.get()) != 0)
        return errno_failure("sync folder");
    return {};
}

int run_elevated_write(std::string_view source, const std::string& target, std::string_view spec)
{
    const std::optional<ElevatedWriteSpec> parsed = parse_elevated_write_spec(spec);
    if (!parsed || source != "-")
        return 2;
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            std::fprintf(stderr, "read: %s\n", std::strerror(errno));
            return 1;
        }
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
        // Tested after each append, so the string passes the limit by at most one 65,536-byte
        // buffer. Exactly 2 GiB is still accepted.
        if (content.size() > k_content_max) {
            std::fputs("the content is too large\n", stderr);
            return 1;
        }
    }
    const Result<void> written = elevated_write(target, *parsed, content);
    if (!written.ok()) {
        std::fprintf(stderr, "%s\n", written.failure().text().c_str());
        return 1;
    }
    return 0;
}

} // namespace quorv::app
