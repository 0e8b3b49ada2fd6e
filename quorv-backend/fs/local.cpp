/*
 * Puts Linux file calls behind functions that hand back an IoError instead of a bare errno. Paths
 * are checked for NUL bytes before they reach the kernel. Files are opened through open_fd, or
 * through open_regular where pipes and devices must be refused, and the descriptor then travels in
 * a UniqueFd while the read and write loops borrow its number. BufferedFdSink sits on top of
 * write_all and needs a final flush(), because its destructor does not send what is still
 * buffered. LocalDirStream owns its directory handle and yields one entry per next() call.
 */
#include "quorv-backend/fs/local.h"

#include "quorv-backend/fs/path_check.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace quorv::backend {

namespace {

// Reads errno, so it must run directly after the failing call, before anything else can change the
// value.
IoError last_error()
{
    return IoError::from_errno(errno);
}

IoResult<UniqueFd> open_fd(const std::filesystem::path& path, int flags, mode_t mode = 0)
{
    // c_str() ends at the first NUL, so without this check a path holding one would open a
    // different, shorter name.
    QUORV_TRY_VOID(check_no_nul(path.native()));
    // Close-on-exec is added here for every caller, so programs started later do not inherit the
    // descriptor. The mode matters only when the flags can create a file.
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0)
        return last_error();
    return UniqueFd(fd);
}

IoResult<void> check_paths(const std::filesystem::path& a, const std::filesystem::path& b)
{
    QUORV_TRY_VOID(check_no_nul(a.native()));
    return check_no_nul(b.native());
}

IoResult<void> require_regular(mode_t mode)
{
    if (S_ISDIR(mode))
        return IoError::from_errno(EISDIR);
    if (!S_ISREG(mode))
        return IoError(IoErrorKind::InvalidInput, "not a regular file");
    return {};
}

// Opens a regular file; anything else is refused before it is opened, and the open itself
// does not block, so that a named pipe put in its place meanwhile cannot hold the caller
// (opening one without a writer for reading, or without a reader for writing, would wait).
IoResult<UniqueFd> open_regular(const std::filesystem::path& path, int flags, mode_t mode = 0)
{
    struct stat status {};
    QUORV_TRY_VOID(check_no_nul(path.native()));
    // A failed stat is not an error yet: the file may be missing and about to be created, and
    // other problems come back from the open below. stat follows links, so a link to a regular
    // file passes.
    if (::stat(path.c_str(), &status) == 0)
        QUORV_TRY_VOID(require_regular(status.st_mode));
    // O_NOCTTY keeps a terminal found at this path from becoming the controlling terminal of the
    // process.
    QUORV_TRY(UniqueFd fd, open_fd(path, flags | O_NONBLOCK | O_NOCTTY, mode));
    if (::fstat(fd.get(), &status) != 0)
        return last_error();
    // The name may point to another file by now, so the check is repeated on the descriptor, which
    // cannot change its file. The descriptor is returned with O_NONBLOCK still set.
    QUORV_TRY_VOID(require_regular(status.st_mode));
    return fd;
}

IoError error_of(const std::error_code& ec)
{
    // Only these two categories carry errno numbers. A value from another category would be
    // misread as an errno, so its message is kept instead.
    if (ec.category() == std::system_category() || ec.category() == std::generic_category())
        return IoError::from_errno(ec.value());
    return IoError(IoErrorKind::Other, ec.message());
}

} // namespace

IoResult<void> file_write_all_at(int fd, std::uint64_t offset, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return last_error();
        }
        // Trying again after a write that took nothing could loop forever.
        if (written == 0)
            return IoError(IoErrorKind::WriteZero);
        // Offset and view move together: if 4 of 10 bytes at offset 100 are taken, the next round
        // writes the remaining 6 at offset 104.
        offset += static_cast<std::uint64_t>(written);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

IoResult<void> file_sync_fd(int fd)
{
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return last_error();
    }
    return {};
}

void fsync_path(const std::filesystem::path& path)
{
    if (!check_no_nul(path.native()).ok())
        return;
    // O_RDONLY opens folders too. save_through_temp relies on this to sync the parent folder,
    // which puts a rename on disk.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    while (::fsync(fd) != 0 && errno == EINTR) {
    }
    ::close(fd);
}

IoResult<void> local_create_dir_all(const std::filesystem::path& path)
{
    const std::string& text = path.native();
    QUORV_TRY_VOID(check_no_nul(text));
    if (text.empty())
        return {};
    // No call could name the result by its path afterwards.
    if (text.size() >= PATH_MAX)
        return IoError::from_errno(ENAMETOOLONG);
    // Each folder is looked up, made when missing and entered relative to its parent's
    // descriptor, so every step resolves one name and the work grows linearly with the depth.
    // The first step that fails ends the walk.
    UniqueFd current;
    // A relative path leaves current invalid, and its first name is then looked up from the
    // working directory.
    if (text.front() == '/') {
        QUORV_TRY(current, open_fd("/", O_PATH | O_DIRECTORY));
    }
    std::string name;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // The last name has no slash after it, so npos is clamped to the length. For "a/b" the
        // rounds take [0,1) and [2,3), and pos then becomes 4, which ends the loop.
        std::size_t end = std::min(text.find('/', pos), text.size());
        name.assign(text, pos, end - pos);
        pos = end + 1;
        // Empty names come from leading, doubled or trailing slashes. ".." is not skipped: the
        // kernel resolves it from the folder entered so far, which after a link is the parent of
        // the link's target.
        if (name.empty() || name == ".")
            continue;
        int at = current.valid() ? current.get() : AT_FDCWD;
        // O_PATH needs no read permission on the folder itself, so parents that can be searched
        // but not listed can still be passed. Links to folders are followed.
        int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        int fd = ::openat(at, name.c_str(), flags);
        if (fd < 0 && errno == ENOENT) {
            // EEXIST means somebody else made the name since the lookup. The second open decides
            // whether it is a folder.
            if (::mkdirat(at, name.c_str(), 0777) != 0 && errno != EEXIST)
                return last_error();
            fd = ::openat(at, name.c_str(), flags);
        }
        if (fd < 0) {
            // The name exists but is no folder (nor a link to one).
            if (errno == ENOTDIR)
                return IoError::from_errno(EEXIST);
            return last_error();
        }
        // Replaced only after both opens and the mkdirat, because at borrows the parent's
        // descriptor number from current.
        current = UniqueFd(fd);
    }
    return {};
}

IoResult<UniqueFd> create_unlinked_scratch_file(const std::filesystem::path& directory)
{
    static std::atomic<std::uint64_t> s_counter{0};
    QUORV_TRY_VOID(local_create_dir_all(directory));
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    // The process id separates processes and the counter separates calls within one, even calls
    // that read the same clock value. The time covers process ids that are used again.
    std::uint64_t count = s_counter.fetch_add(1);
    std::string name = ".quorv-" + std::to_string(::getpid()) + "-" +
                       std::to_string(nanos < 0 ? 0 : nanos) + "-" + std::to_string(count);
    std::filesystem::path path = directory / name;
    // O_EXCL makes a name clash fail instead of opening a file that belongs to someone else.
    QUORV_TRY(UniqueFd fd, open_fd(path, O_RDWR | O_CREAT | O_EXCL, 0600));
    if (::unlink(path.c_str()) != 0)
        return last_error();
    return fd;
}

IoResult<BackendMetadata> local_metadata(const std::filesystem::path& path, bool follow)
{
    QUORV_TRY_VOID(check_no_nul(path.native()));
    struct stat status {};
    // Without follow, a link is described itself, so a link whose target is missing still has
    // metadata.
    int rc = follow ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
    if (rc != 0)
        return last_error();
    return metadata_from_local(status);
}

IoResult<BackendMetadata> local_fd_metadata(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return last_error();
    return metadata_from_local(status);
}

IoResult<std::size_t> read_full(int fd, std::span<char> buffer)
{
    std::size_t total = 0;
    while (total < buffer.size()) {
        ssize_t got = ::read(fd, buffer.data() + total, buffer.size() - total);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return last_error();
        }
        // A count below the buffer size therefore means the end was reached, which local_read_file
        // uses to stop.
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    return total;
}

IoResult<std::size_t> local_read_at(int fd, std::uint64_t offset, std::span<char> buffer)
{
    for (;;) {
        // May return fewer bytes than asked for. The descriptor's position does not move, so
        // callers such as OldContent keep their own offset.
        ssize_t got = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            return last_error();
    }
}

IoResult<std::string> local_read_file(const std::filesystem::path& path, std::uint64_t max_bytes)
{
    // Only regular files: a named pipe or a device in a settings or project file's place would
    // hold the reader (and whatever lock it holds) forever. Once the descriptor is known to be a
    // regular file the reads may block as usual.
    QUORV_TRY(UniqueFd fd, open_regular(path, O_RDONLY));
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return last_error();
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        return last_error();
    auto size = static_cast<std::uint64_t>(status.st_size);
    // Refuses before allocating. The reported size is only a first estimate, as the file can grow
    // while it is read, so the limit is checked again below.
    if (size > max_bytes)
        return IoError(IoErrorKind::FileTooLarge);
    std::string out;
    // The spare byte lets one pass find the end: a 100-byte file gets 101 bytes of room, and
    // reading 100 leaves it unfilled. It also keeps the buffer from starting at zero, which
    // doubling could not grow, for files that report size 0 but have content.
    out.resize(static_cast<std::size_t>(size) + 1);
    std::size_t used = 0;
    for (;;) {
        // A full buffer means there may be more. With a limit of 100 and a reported size of 50, a
        // full 51 bytes grows to 102, and a full 102 is refused.
        if (used == out.size()) {
            if (out.size() > max_bytes)
                return IoError(IoErrorKind::FileTooLarge);
            out.resize(out.size() * 2);
        }
        QUORV_TRY(std::size_t got, read_full(fd.get(), std::span(out).subspan(used)));
        used += got;
        if (used < out.size())
            break;
    }
    // Catches an end that falls between the limit and the buffer size, such as 101 bytes in a
    // buffer of 102 with a limit of 100.
    if (used > max_bytes)
        return IoError(IoErrorKind::FileTooLarge);
    out.resize(used);
    return out;
}

IoResult<std::size_t> FdReader::read(std::span<char> buffer)
{
    for (;;) {
        ssize_t got = ::read(m_fd, buffer.data(), buffer.size());
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            return last_error();
    }
}

IoResult<void> write_all(int fd, std::string_view bytes)
{
    // When a later round fails, the bytes already taken stay in the file and their number is not
    // reported.
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return last_error();
        }
        if (written == 0)
            return IoError(IoErrorKind::WriteZero);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

BufferedFdSink::BufferedFdSink(int fd, std::size_t capacity)
    : m_fd(fd)
    , m_capacity(capacity)
{
}

IoResult<void> BufferedFdSink::write(std::string_view bytes)
{
    // Counts bytes as they are handed in, before they reach the descriptor. The total matches the
    // file only after a successful flush; save_in_place uses it then as the new file length.
    m_written += bytes.size();
    if (m_buffer.size() + bytes.size() <= m_capacity) {
        if (m_buffer.capacity() < m_capacity)
            m_buffer.reserve(m_capacity);
        m_buffer.append(bytes);
        return {};
    }
    // Buffered bytes came earlier, so they must go out before any of this piece.
    QUORV_TRY_VOID(flush());
    // With a capacity of 1 MiB, a piece of 16.5 MiB goes out as 8 and 8 MiB, and the last 0.5 MiB
    // is buffered. What remains is smaller than the capacity, so it fits the emptied buffer.
    while (bytes.size() >= m_capacity) {
        std::string_view slice = bytes.substr(0, writeback_step);
        QUORV_TRY_VOID(write_out(slice));
        bytes.remove_prefix(slice.size());
    }
    m_buffer.append(bytes);
    return {};
}

IoResult<void> BufferedFdSink::flush()
{
    // The buffer is emptied even when the write fails: part of it may already be in the file, and
    // another flush would write that part twice.
    IoResult<void> result = write_out(m_buffer);
    m_buffer.clear();
    return result;
}

IoResult<void> BufferedFdSink::write_out(std::string_view bytes)
{
    QUORV_TRY_VOID(write_all(m_fd, bytes));
    m_unsubmitted += bytes.size();
    // Direct slices and flushed buffers both count. With full 1 MiB buffers, every eighth flush
    // starts the writeback.
    if (m_unsubmitted >= writeback_step) {
        // Only a hint, for the whole file: pages already on their way are skipped, and a file
        // system without it writes everything at the fsync.
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        m_unsubmitted = 0;
    }
    return {};
}

IoResult<LocalDirStream> LocalDirStream::open(const std::filesystem::path& path)
{
    QUORV_TRY_VOID(check_no_nul(path.native()));
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr)
        return last_error();
    return LocalDirStream(dir);
}

// The source is left with null, so only one of the two objects closes the handle.
LocalDirStream::LocalDirStream(LocalDirStream&& other) noexcept
    : m_dir(std::exchange(other.m_dir, nullptr))
{
}

LocalDirStream& LocalDirStream::operator=(LocalDirStream&& other) noexcept
{
    // Moving onto itself would otherwise close the handle and then keep the closed pointer, which
    // the destructor would close again.
    if (this != &other) {
        if (m_dir != nullptr)
            ::closedir(m_dir);
        m_dir = std::exchange(other.m_dir, nullptr);
    }
    return *this;
}

LocalDirStream::~LocalDirStream()
{
    if (m_dir != nullptr)
        ::closedir(m_dir);
}

// Needs a stream that still holds its handle; a moved-from one has null here.
std::optional<IoResult<LocalDirStream::Entry>> LocalDirStream::next()
{
    for (;;) {
        // readdir returns null both at the end and on failure. Only errno tells them apart, so it
        // must be zero beforehand.
        errno = 0;
        dirent* entry = ::readdir(m_dir);
        if (entry == nullptr) {
            if (errno != 0)
                return IoResult<Entry>(last_error());
            return std::nullopt;
        }
        std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        FileKind kind = FileKind::Other;
        switch (entry->d_type) {
        case DT_DIR:
            kind = FileKind::Directory;
            break;
        case DT_REG:
            kind = FileKind::File;
            break;
        case DT_LNK:
            kind = FileKind::Symlink;
            break;
        case DT_FIFO:
        case DT_CHR:
        case DT_BLK:
        case DT_SOCK:
            kind = FileKind::Other;
            break;
        // Some file systems do not report a type, so the entry is looked up. Links are not
        // followed, which gives the same Symlink answer as DT_LNK. If the lookup fails, the stream
        // has already passed this entry and next() can be called again.
        default: {
            struct stat status {};
            if (::fstatat(::dirfd(m_dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                return IoResult<Entry>(last_error());
            kind = file_kind_from_mode(static_cast<std::uint32_t>(status.st_mode));
        }
        }
        // The name is copied because the dirent's memory may be reused by the next readdir.
        return IoResult<Entry>(Entry{std::string(name), kind});
    }
}

IoResult<void> local_create_dir(const std::filesystem::path& path, bool recursive)
{
    // The recursive form accepts a folder that already exists, while the plain mkdir below fails
    // for it and for a missing parent.
    if (recursive)
        return local_create_dir_all(path);
    QUORV_TRY_VOID(check_no_nul(path.native()));
    if (::mkdir(path.c_str(), 0777) != 0)
        return last_error();
    return {};
}

IoResult<void> local_create_new_file(const std::filesystem::path& path, std::string_view content)
{
    QUORV_TRY(UniqueFd fd, open_fd(path, O_WRONLY | O_CREAT | O_EXCL, 0666));
    IoResult<void> written = write_all(fd.get(), content);
    // O_EXCL guarantees that this call made the file, so removing it after a failed write loses no
    // earlier content.
    if (!written.ok()) {
        fd.reset();
        ::unlink(path.c_str());
    }
    return written;
}

IoResult<void> local_write_file(const std::filesystem::path& path, std::string_view content)
{
    // The old content is gone once the open succeeds, so a failed write leaves a partial file.
    // local_save_atomic is the form that works to preserve the old content.
    QUORV_TRY(UniqueFd fd, open_regular(path, O_WRONLY | O_CREAT | O_TRUNC, 0666));
    return write_all(fd.get(), content);
}

IoResult<void> local_rename(const std::filesystem::path& from, const std::filesystem::path& to)
{
    QUORV_TRY_VOID(check_paths(from, to));
    // Replaces an existing file at the destination in one step. Between file systems it fails with
    // EXDEV; nothing is copied instead.
    if (::rename(from.c_str(), to.c_str()) != 0)
        return last_error();
    return {};
}

IoResult<void> local_remove_file(const std::filesystem::path& path)
{
    QUORV_TRY_VOID(check_no_nul(path.native()));
    if (::unlink(path.c_str()) != 0)
        return last_error();
    return {};
}

IoResult<void> local_remove_all(const std::filesystem::path& path)
{
    QUORV_TRY_VOID(check_no_nul(path.native()));
    struct stat status {};
    // lstat makes a link to a folder count as a link, so the link is unlinked and the folder
    // stays. A missing path is an error here, although remove_all alone would accept it.
    if (::lstat(path.c_str(), &status) != 0)
        return last_error();
    if (!S_ISDIR(status.st_mode))
        return local_remove_file(path);
    // remove_all does not follow symbolic links inside the tree.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec)
        return error_of(ec);
    return {};
}

IoResult<void> local_set_permissions(const std::filesystem::path& path, std::uint32_t mode)
{
    QUORV_TRY_VOID(check_no_nul(path.native()));
    // chmod follows links, so the target's mode changes and not the link's.
    if (::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0)
        return last_error();
    return {};
}

IoResult<void> local_create_symlink(std::string_view link_text, const std::filesystem::path& link)
{
    QUORV_TRY_VOID(check_no_nul(link_text));
    QUORV_TRY_VOID(check_no_nul(link.native()));
    // A string_view need not end in a NUL, which symlink requires. The text is stored unchanged
    // and its target need not exist.
    std::string text(link_text);
    if (::symlink(text.c_str(), link.c_str()) != 0)
        return last_error();
    return {};
}

IoResult<std::string> local_read_link(const std::filesystem::path& path)
{
    QUORV_TRY_VOID(check_no_nul(path.native()));
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t got = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (got < 0)
            return last_error();
        // readlink cuts long text without an error, so a completely filled buffer may be
        // incomplete. A 300-byte text fills 256 bytes, then fits on the second try with 512.
        if (static_cast<std::size_t>(got) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(got));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

IoResult<UniqueFd> local_open_regular(const std::filesystem::path& path)
{
    return open_regular(path, O_RDONLY);
}

IoResult<std::uint64_t> local_copy_file(const std::filesystem::path& from,
                                        const std::filesystem::path& to)
{
    QUORV_TRY_VOID(check_paths(from, to));
    QUORV_TRY(UniqueFd source, local_open_regular(from));
    struct stat status {};
    if (::fstat(source.get(), &status) != 0)
        return last_error();
    // Truncated only once it is known to be another file: when the destination is the source
    // itself (the same path, a link or another name of it), truncating would empty the file
    // about to be read.
    QUORV_TRY(UniqueFd dest, open_regular(to, O_WRONLY | O_CREAT, status.st_mode & 07777));
    struct stat dest_status {};
    if (::fstat(dest.get(), &dest_status) != 0)
        return last_error();
    // Inode numbers are unique only within one device, so both values must match.
    if (dest_status.st_dev == status.st_dev && dest_status.st_ino == status.st_ino)
        return IoError(IoErrorKind::InvalidInput, "the source and the destination are one file");
    while (::ftruncate(dest.get(), 0) != 0) {
        if (errno != EINTR)
            return last_error();
    }
    std::uint64_t copied = 0;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        // Null offsets make the kernel use and advance both descriptors' positions. That lets the
        // buffered loop below continue after a partial copy without seeking.
        ssize_t moved = ::copy_file_range(source.get(), nullptr, dest.get(), nullptr, 1 << 30, 0);
        if (moved > 0) {
            copied += static_cast<std::uint64_t>(moved);
            continue;
        }
        if (moved == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return last_error();
        // Not supported between these files: copy through a buffer from where it stopped.
        for (;;) {
            QUORV_TRY(std::size_t got, FdReader(source.get()).read(buffer));
            if (got == 0)
                break;
            QUORV_TRY_VOID(write_all(dest.get(), std::string_view(buffer.data(), got)));
            copied += got;
        }
        break;
    }
    // The umask may have reduced the mode of a new file, and an existing one kept its own: a 0775
    // source under umask 022 is created as 0755 and becomes 0775 here. It comes after the writes
    // because writing can clear the set-user-ID and set-group-ID bits.
    if (::fchmod(dest.get(), status.st_mode & 07777) != 0)
        return last_error();
    return copied;
}

IoResult<void> local_copy_symlink(const std::filesystem::path& from,
                                  const std::filesystem::path& to)
{
    // The text is copied as it stands, so a relative link placed in another folder resolves from
    // there.
    QUORV_TRY(std::string text, local_read_link(from));
    return local_create_symlink(text, to);
}

} // namespace quorv::backend
