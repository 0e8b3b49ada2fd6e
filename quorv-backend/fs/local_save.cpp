#include "quorv-backend/fs/local_save.h"

#include "quorv-backend/fs/local.h"
#include "quorv-core/text/utf8.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorv::backend {

namespace {

constexpr std::size_t temp_prefix_max = 227;
constexpr int temp_attempts = 8;
constexpr std::size_t buffer_size = 1 << 20;
constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

IoError last_error()
{
    return IoError::from_errno(errno);
}

IoResult<std::uint64_t> kernel_random_u64()
{
    std::uint64_t value = 0;
    auto* bytes = reinterpret_cast<char*>(&value);
    std::size_t have = 0;
    while (have < sizeof value) {
        ssize_t got = ::getrandom(bytes + have, sizeof value - have, 0);
        if (got > 0) {
            have += static_cast<std::size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && errno == ENOSYS) {
            // Kernels before getrandom: the device gives the same values.
            int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                return last_error();
            UniqueFd device(fd);
            QUORV_TRY(std::size_t read,
                      read_full(device.get(), std::span(bytes + have, sizeof value - have)));
            if (read != sizeof value - have)
                return IoError(IoErrorKind::UnexpectedEof);
            have = sizeof value;
        } else {
            return last_error();
        }
    }
    return value;
}

IoResult<void> write_content(ByteSink& sink, const SaveOptions& options,
                             const ContentProducer& producer)
{
    if (options.bom)
        QUORV_TRY_VOID(sink.write(utf8_bom));
    return producer(sink);
}

// The old content of a file written in place, kept until the new content is safely written.
class OldContent {
public:
    static IoResult<OldContent> keep(int fd, const std::filesystem::path& directory,
                                     std::string_view name)
    {
        OldContent old;
        IoResult<TempFile> backup = create_temp_file_beside(directory, name, true);
        if (backup.ok()) {
            old.m_backup = std::move(backup).value();
            std::uint64_t offset = 0;
            std::vector<char> buffer(buffer_size);
            for (;;) {
                QUORV_TRY(std::size_t got, local_read_at(fd, offset, buffer));
                if (got == 0)
                    break;
                QUORV_TRY_VOID(
                    write_all(old.m_backup->file.get(), std::string_view(buffer.data(), got)));
                offset += got;
            }
            old.m_size = offset;
            QUORV_TRY_VOID(file_sync_fd(old.m_backup->file.get()));
            return old;
        }
        // No room beside the file (an unwritable directory): keep the content in memory.
        std::string content;
        std::vector<char> buffer(buffer_size);
        for (;;) {
            QUORV_TRY(std::size_t got, local_read_at(fd, content.size(), buffer));
            if (got == 0)
                break;
            content.append(buffer.data(), got);
        }
        old.m_size = content.size();
        old.m_memory = std::move(content);
        return old;
    }

    OldContent(OldContent&&) = default;
    OldContent& operator=(OldContent&&) = default;
    ~OldContent() { discard(); }

    /// Writes the old content back; on success the kept copy is dropped.
    IoResult<void> restore(int fd)
    {
        if (m_backup) {
            std::uint64_t offset = 0;
            std::vector<char> buffer(buffer_size);
            while (offset < m_size) {
                QUORV_TRY(std::size_t got, local_read_at(m_backup->file.get(), offset, buffer));
                if (got == 0)
                    return IoError(IoErrorKind::UnexpectedEof);
                QUORV_TRY_VOID(file_write_all_at(fd, offset, std::string_view(buffer.data(), got)));
                offset += got;
            }
        } else {
            QUORV_TRY_VOID(file_write_all_at(fd, 0, m_memory));
        }
        if (::ftruncate(fd, static_cast<off_t>(m_size)) != 0)
            return last_error();
        QUORV_TRY_VOID(file_sync_fd(fd));
        discard();
        return {};
    }

    /// Keeps the backup file on disk (the only copy left of the old content).
    void keep_on_disk() { m_backup.reset(); }

    void discard()
    {
        if (m_backup) {
            ::unlink(m_backup->path.c_str());
            m_backup.reset();
        }
        m_memory.clear();
    }

private:
    OldContent() = default;

    std::optional<TempFile> m_backup;
    std::string m_memory;
    std::uint64_t m_size = 0;
};

// Writes the new content over the existing file without truncating first: the old content
// stays recoverable until the new one is completely written and synced.
SaveResult save_in_place(const std::filesystem::path& target,
                         const std::filesystem::path& directory, std::string_view name,
                         const SaveOptions& options, const ContentProducer& producer)
{
    int raw = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (raw < 0)
        return SaveError(last_error());
    UniqueFd fd(raw);
    int reader = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (reader < 0)
        return SaveError(last_error());
    UniqueFd read_fd(reader);
    IoResult<OldContent> kept = OldContent::keep(read_fd.get(), directory, name);
    if (!kept.ok())
        return SaveError(std::move(kept).failure());
    OldContent old = std::move(kept).value();

    BufferedFdSink sink(fd.get(), buffer_size);
    IoResult<void> written = write_content(sink, options, producer);
    if (written.ok())
        written = sink.flush();
    if (written.ok() && ::ftruncate(fd.get(), static_cast<off_t>(sink.written())) != 0)
        written = last_error();
    if (written.ok())
        written = file_sync_fd(fd.get());
    if (!written.ok()) {
        if (!old.restore(fd.get()).ok())
            old.keep_on_disk();
        return SaveError(std::move(written).failure());
    }
    old.discard();
    IoResult<BackendMetadata> metadata = local_fd_metadata(fd.get());
    if (!metadata.ok())
        return SaveError(std::move(metadata).failure());
    return std::move(metadata).value();
}

} // namespace

std::string SaveError::text() const
{
    switch (m_kind) {
    case Kind::ReadOnly:
        return "the file is read-only";
    case Kind::IdentityChange:
        return "replacing the file would change its identity";
    case Kind::TempFileFailed:
        return "cannot create a temporary file";
    case Kind::Io:
        break;
    }
    return m_error.text();
}

IoError SaveError::to_io_error() const
{
    switch (m_kind) {
    case Kind::ReadOnly:
        return IoError(IoErrorKind::PermissionDenied);
    case Kind::IdentityChange:
    case Kind::TempFileFailed:
        return IoError(IoErrorKind::Other, text());
    case Kind::Io:
        break;
    }
    return m_error;
}

std::string temp_file_name(std::string_view name, std::uint64_t random)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = ".";
    out += name.substr(0, core::utf8_prefix_within(name, temp_prefix_max));
    out += ".quorv-";
    for (int shift = 60; shift >= 0; shift -= 4)
        out += digits[(random >> shift) & 0xF];
    out += ".tmp";
    return out;
}

IoResult<TempFile> create_temp_file_beside(const std::filesystem::path& directory,
                                           std::string_view name, bool restricted)
{
    int last_errno = EEXIST;
    for (int attempt = 0; attempt < temp_attempts; ++attempt) {
        QUORV_TRY(std::uint64_t random, kernel_random_u64());
        std::filesystem::path path = directory / temp_file_name(name, random);
        int fd =
            ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, restricted ? 0600 : 0666);
        if (fd >= 0)
            return TempFile{std::move(path), UniqueFd(fd)};
        last_errno = errno;
        if (last_errno != EEXIST)
            return IoError::from_errno(last_errno);
    }
    return IoError::from_errno(last_errno);
}

std::optional<std::filesystem::path> resolve_symlink_target(const std::filesystem::path& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
        return std::nullopt;
    std::filesystem::path current = path;
    for (int reads = 1; reads <= 40; ++reads) {
        IoResult<std::string> text = local_read_link(current);
        if (!text.ok())
            return std::nullopt;
        std::filesystem::path link(*text);
        if (link.is_absolute()) {
            current = link;
        } else {
            std::filesystem::path parent = current.parent_path();
            current = (parent.empty() ? std::filesystem::path(".") : parent) / link;
        }
        if (reads == 40)
            break;
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return current;
    }
    return std::nullopt;
}

SaveResult local_save_atomic(const std::filesystem::path& path, const SaveOptions& options,
                             const ContentProducer& producer)
{
    std::filesystem::path target = resolve_symlink_target(path).value_or(path);
    std::filesystem::path directory = target.parent_path();
    if (directory.empty())
        directory = ".";
    std::filesystem::path file_name = target.filename();
    std::string name = file_name.empty() || file_name == "." || file_name == ".."
                           ? std::string("file")
                           : file_name.native();

    IoResult<void> made = local_create_dir_all(directory);
    if (!made.ok())
        return SaveError(std::move(made).failure());

    struct stat old {};
    bool exists = false;
    if (::stat(target.c_str(), &old) == 0) {
        exists = true;
        if ((old.st_mode & 0222) == 0)
            return SaveError::read_only();
        if (old.st_nlink > 1 || old.st_uid != ::geteuid()) {
            if (!options.in_place_fallback)
                return SaveError::identity_change();
            return save_in_place(target, directory, name, options, producer);
        }
    } else {
        // Only a missing file may be created; any other failure (a link loop, no access on
        // the way) must not turn into a new plain file over what is there.
        IoError error = last_error();
        if (!io_error_is_missing(error))
            return SaveError(std::move(error));
    }

    IoResult<TempFile> created = create_temp_file_beside(directory, name, exists);
    if (!created.ok()) {
        if (created.failure().kind() == IoErrorKind::AlreadyExists)
            return SaveError::temp_file_failed();
        return SaveError(std::move(created).failure());
    }
    TempFile temp = std::move(created).value();
    auto fail = [&temp](IoError error) {
        temp.file.reset();
        ::unlink(temp.path.c_str());
        return SaveError(std::move(error));
    };

    BufferedFdSink sink(temp.file.get(), buffer_size);
    IoResult<void> written = write_content(sink, options, producer);
    if (written.ok())
        written = sink.flush();
    if (written.ok())
        written = file_sync_fd(temp.file.get());
    if (!written.ok())
        return fail(std::move(written).failure());

    if (exists) {
        if (::fchmod(temp.file.get(), old.st_mode & 07777) != 0)
            return fail(last_error());
        // Only a privileged user may give the file away; keeping our own ownership is fine.
        [[maybe_unused]] int ignored = ::fchown(temp.file.get(), old.st_uid, old.st_gid);
    }
    temp.file.reset();

    IoResult<BackendMetadata> metadata = local_metadata(temp.path, true);
    if (!metadata.ok())
        return fail(std::move(metadata).failure());
    if (::rename(temp.path.c_str(), target.c_str()) != 0)
        return fail(last_error());
    fsync_path(directory);
    return std::move(metadata).value();
}

IoResult<void> copy_reader_to_sink(ByteReader& reader, ByteSink& sink, std::uint64_t& counter,
                                   const CopyProgress& progress, bool& stop)
{
    std::vector<char> buffer(buffer_size);
    for (;;) {
        IoResult<std::size_t> got = reader.read(buffer);
        if (!got.ok()) {
            if (got.failure().kind() == IoErrorKind::Interrupted)
                continue;
            return std::move(got).failure();
        }
        if (*got == 0)
            return {};
        QUORV_TRY_VOID(sink.write(std::string_view(buffer.data(), *got)));
        counter += *got;
        if (progress && !progress(*got)) {
            stop = true;
            return IoError(IoErrorKind::Interrupted);
        }
    }
}

IoResult<void> write_reader_to_file(ByteReader& reader, int fd, std::uint64_t& counter,
                                    const CopyProgress& progress, bool& stop)
{
    BufferedFdSink sink(fd, buffer_size);
    QUORV_TRY_VOID(copy_reader_to_sink(reader, sink, counter, progress, stop));
    QUORV_TRY_VOID(sink.flush());
    return file_sync_fd(fd);
}

} // namespace quorv::backend
