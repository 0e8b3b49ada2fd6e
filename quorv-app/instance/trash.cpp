/*
 * Moves files into a trash folder by rename and writes a .trashinfo record with the original path
 * and the time of deletion. move_to_trash picks the folder: the home trash when it is on the
 * file's device, else one at the top of the file's volume. trash_into then checks the folders,
 * claims a free name by creating its record, fills the record and renames the file. Failures come
 * back as a Failure, and a record made for a move that failed is removed again.
 */
#include "quorv-app/instance/trash.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorv::app {

namespace {

// Reads errno, so it has to run before any other call that could change it.
Failure errno_failure(const std::string& what)
{
    return Failure::text(what + ": " + std::strerror(errno));
}

/// Creates the folder 0700 when missing and refuses one that is a symbolic link, belongs to
/// another user or is open to others.
Result<void> ensure_private_dir(const std::filesystem::path& dir)
{
    // This error is not looked at: if a parent is still missing, mkdir below fails and reports it.
    std::error_code error;
    std::filesystem::create_directories(dir.parent_path(), error);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return errno_failure(dir.string());
    struct stat info {};
    // lstat looks at the link itself, so a link to a good folder is still refused. The mask 077
    // covers group and others: 0700 passes, while 0755 leaves 055 and fails.
    if (::lstat(dir.c_str(), &info) != 0)
        return errno_failure(dir.string());
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return Failure::text("not a private folder: " + dir.string());
    return {};
}

std::string percent_encode_path(const std::string& path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        // As a plain char, a byte above 127 can be negative and would index before the start of
        // hex. A blank, 0x20, becomes "%20", and é becomes "%C3%A9"; '/' stays as it is.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || std::strchr("-_.~/", c) != nullptr) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

std::string trash_info_text(const std::filesystem::path& path)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // The date takes 19 characters and a closing zero, as in 2001-02-03T04:05:06.
    char date[32];
    std::strftime(date, sizeof(date), "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + percent_encode_path(path.string()) + "\nDeletionDate=" + date +
           "\n";
}

} // namespace

std::optional<std::filesystem::path> home_trash_dir(const char* xdg_data_home, const char* home)
{
    // A relative or empty value counts as not set, so the next choice is tried.
    if (xdg_data_home != nullptr && xdg_data_home[0] == '/')
        return std::filesystem::path(xdg_data_home) / "Trash";
    if (home != nullptr && home[0] == '/')
        return std::filesystem::path(home) / ".local" / "share" / "Trash";
    return std::nullopt;
}

Result<std::filesystem::path> trash_into(const std::filesystem::path& trash,
                                         const std::filesystem::path& path)
{
    QUORV_TRY_VOID(ensure_private_dir(trash));
    QUORV_TRY_VOID(ensure_private_dir(trash / "files"));
    QUORV_TRY_VOID(ensure_private_dir(trash / "info"));
    const std::string name = path.filename().string();
    // A path that ends in '/' has an empty file name and stops here, before any record is made.
    if (name.empty() || name == "." || name == "..")
        return Failure::text("a path without a name");
    const std::size_t dot = name.rfind('.');
    // A dot in first place starts a hidden name, not an extension: ".profile" becomes ".profile
    // 2", while "a.tar.gz" becomes "a.tar 2.gz".
    const bool has_extension = dot != std::string::npos && dot != 0;
    const std::string stem = has_extension ? name.substr(0, dot) : name;
    const std::string info_text = trash_info_text(path);
    for (std::uint64_t n = 1;; ++n) {
        std::string candidate = name;
        if (n > 1)
            candidate =
                stem + ' ' + std::to_string(n) + (has_extension ? name.substr(dot) : std::string());
        const std::filesystem::path info = trash / "info" / (candidate + ".trashinfo");
        // O_EXCL makes creating the record the claim on the name: of two processes trying the same
        // one, only one succeeds and the other goes on to the next number.
        const int fd =
            ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return errno_failure(info.string());
        const std::filesystem::path target = trash / "files" / candidate;
        struct stat existing {};
        // rename would replace a file that lies here without a record. The claim is given up and
        // the next number tried; lstat also finds a dangling link.
        if (::lstat(target.c_str(), &existing) == 0) {
            ::close(fd);
            ::unlink(info.c_str());
            continue;
        }
        const bool written = ::write(fd, info_text.data(), info_text.size()) ==
                             static_cast<ssize_t>(info_text.size());
        // The record is written before the move, so an entry does not reach "files" ahead of its
        // record.
        if (!written || ::rename(path.c_str(), target.c_str()) != 0) {
            // Built first, since close and unlink may change errno.
            Failure failure = errno_failure(path.string());
            ::close(fd);
            ::unlink(info.c_str());
            return failure;
        }
        ::close(fd);
        return target;
    }
}

Result<std::filesystem::path> move_to_trash(const std::filesystem::path& path)
{
    if (path.empty())
        return Failure::text("an empty path");
    std::error_code error;
    // The record needs the full path, and the walk to the volume's top below needs parents to
    // climb.
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        return Failure::text(error.message());
    struct stat info {};
    if (::lstat(absolute.c_str(), &info) != 0)
        return errno_failure(absolute.string());
    const std::optional<std::filesystem::path> home =
        home_trash_dir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (!home)
        return Failure::text("no home folder for the trash");
    // The home trash may not exist yet, so its nearest existing ancestor tells the device it would
    // be on. The climb stops at "/", which has no relative part.
    std::filesystem::path existing = *home;
    struct stat ancestor {};
    while (::stat(existing.c_str(), &ancestor) != 0 && existing.has_relative_path())
        existing = existing.parent_path();
    if (ancestor.st_dev == info.st_dev)
        return trash_into(*home, absolute);
    // The volume's own trash keeps the move a rename on one file system.
    std::filesystem::path top = absolute.parent_path();
    // Climbs while the parent is on the file's device. With a volume mounted at /mnt/disk,
    // /mnt/disk/a/b.txt starts at /mnt/disk/a, moves to /mnt/disk and stops there, because /mnt is
    // on another device.
    for (std::filesystem::path up = top.parent_path(); up != top; up = up.parent_path()) {
        struct stat above {};
        if (::stat(up.c_str(), &above) != 0 || above.st_dev != info.st_dev)
            break;
        top = up;
        if (!up.has_relative_path())
            break;
    }
    return trash_into(top / (".Trash-" + std::to_string(::getuid())), absolute);
}

} // namespace quorv::app
