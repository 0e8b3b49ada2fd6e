#include "quorv-backend/fs/local_save.h"

#include "quorv-backend/fs/local.h"
#include "quorv-backend/fs/path_check.h"
#include "quorv-core/text/utf8.h"

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorv::backend {

namespace {

constexpr std::size_t temp_prefix_max = 227;
constexpr int temp_attempts = 8;
constexpr int max_link_reads = 40;
constexpr std::size_t buffer_size = 1 << 20;
// A temporary file untouched for this long belongs to no running save: a save writes its file
// from start to end without pause and renames it after one fsync.
constexpr std::time_t stale_temp_seconds = 5 * 60;
constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";
constexpr std::string_view temp_marker = ".quorv-";
constexpr std::size_t temp_random_digits = 16;

std::filesystem::path parent_or_dot(const std::filesystem::path& path)
{
    std::filesystem::path parent = path.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

// The failure of an I/O error, with the `errno` value it came from (0: none) as `code` for
// callers that show it.
Failure io_failure(const IoError& error, int os_code)
{
    if (os_code == 0)
        return error.to_failure();
    return Failure::message("common-io-error", {{"detail", error.describe()}, {"code", os_code}})
        .with_kind(error.kind());
}

// The failure of a system call that set `errno` to `code`.
Failure errno_failure(int code)
{
    return io_failure(IoError::from_errno(code), code);
}

// The failure of a helper that reports an IoError. When the error came from `errno` (the
// helper returns right after the failing call), its value is kept for callers that show it.
Failure step_failure(const IoError& error)
{
    int code = errno;
    bool from_errno = code != 0 && io_error_kind_from_errno(code) == error.kind();
    return io_failure(error, from_errno ? code : 0);
}

Failure step_failure(const Failure& failure)
{
    return step_failure(IoError::from_failure(failure));
}

std::string_view refusal_text(SaveFailureKind kind)
{
    switch (kind) {
    case SaveFailureKind::ReadOnly:
        return "the file is read-only";
    case SaveFailureKind::IdentityChange:
        return "replacing the file would change its identity";
    case SaveFailureKind::TempFileFailed:
        return "cannot create a temporary file";
    case SaveFailureKind::UnsafeLink:
        return "a symbolic link in a folder other users can write to was not followed";
    }
    return {};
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
                return IoError::from_errno(errno);
            UniqueFd device(fd);
            QUORV_TRY(std::size_t read,
                      read_full(device.get(), std::span(bytes + have, sizeof value - have)));
            if (read != sizeof value - have)
                return IoError(IoErrorKind::UnexpectedEof);
            have = sizeof value;
        } else {
            return IoError::from_errno(errno);
        }
    }
    return value;
}

std::string_view temp_suffix(BesideFile role)
{
    return role == BesideFile::OldContent ? ".old" : ".tmp";
}

// "." + the name cut at a character boundary + ".quorv-": what every temporary name of
// `name` starts with.
std::string temp_name_prefix(std::string_view name)
{
    std::string out = ".";
    out += name.substr(0, core::utf8_prefix_within(name, temp_prefix_max));
    out += temp_marker;
    return out;
}

// True for exactly the names `temp_file_name` gives `name` for new content.
bool is_temp_name_of(std::string_view entry, std::string_view prefix)
{
    std::string_view suffix = temp_suffix(BesideFile::NewContent);
    if (entry.size() != prefix.size() + temp_random_digits + suffix.size() ||
        !entry.starts_with(prefix) || !entry.ends_with(suffix))
        return false;
    std::string_view digits = entry.substr(prefix.size(), temp_random_digits);
    return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Removes the temporary files that killed saves of `name` left in `directory`: only names of
// our own exact pattern, only regular files (links are never followed), only files of the
// effective user, and only those untouched for a few minutes, so that a save of the same file
// running elsewhere keeps its file. Best effort: whatever cannot be listed or removed stays.
void remove_stale_temp_files(const std::filesystem::path& directory, std::string_view name)
{
    std::unique_ptr<DIR, DirCloser> dir(::opendir(directory.c_str()));
    if (!dir)
        return;
    int dir_fd = ::dirfd(dir.get());
    std::string prefix = temp_name_prefix(name);
    std::time_t now = std::time(nullptr);
    uid_t user = ::geteuid();
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!is_temp_name_of(entry->d_name, prefix))
            continue;
        struct stat status {};
        if (::fstatat(dir_fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode) || status.st_uid != user ||
            now - status.st_mtim.tv_sec < stale_temp_seconds)
            continue;
        ::unlinkat(dir_fd, entry->d_name, 0);
    }
}

// Runs the producer into the sink, the mark first, and flushes the sink.
Result<void> write_content(BufferedFdSink& sink, const SaveOptions& options,
                           const ContentProducer& producer)
{
    IoResult<void> written = options.bom ? sink.write(utf8_bom) : IoResult<void>();
    if (written.ok())
        written = producer(sink);
    if (written.ok())
        written = sink.flush();
    if (!written.ok())
        return step_failure(std::move(written).failure());
    return {};
}

// The old content of a file written in place, kept until the new content is written and
// synced, so that a failed write can put it back.
class OldContent {
public:
    static IoResult<OldContent> keep(const std::filesystem::path& target,
                                     const std::filesystem::path& directory, std::string_view name)
    {
        int raw = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (raw < 0)
            return IoError::from_errno(errno);
        UniqueFd source(raw);
        OldContent old;
        IoResult<TempFile> copy =
            create_temp_file_beside(directory, name, true, BesideFile::OldContent);
        if (copy.ok())
            old.m_copy = std::move(copy).value();
        std::vector<char> buffer(buffer_size);
        for (;;) {
            QUORV_TRY(std::size_t got, local_read_at(source.get(), old.m_size, buffer));
            if (got == 0)
                break;
            std::string_view bytes(buffer.data(), got);
            if (old.m_copy)
                QUORV_TRY_VOID(write_all(old.m_copy->file.get(), bytes));
            else
                // No room beside the file (an unwritable folder): keep it in memory.
                old.m_memory.append(bytes);
            old.m_size += got;
        }
        if (old.m_copy)
            QUORV_TRY_VOID(file_sync_fd(old.m_copy->file.get()));
        return old;
    }

    OldContent(OldContent&&) = default;
    OldContent& operator=(OldContent&&) = default;
    OldContent(const OldContent&) = delete;
    OldContent& operator=(const OldContent&) = delete;
    ~OldContent() { discard(); }

    /// Writes the old content back over the file; on success the copy is dropped.
    IoResult<void> restore(int fd)
    {
        if (m_copy) {
            std::vector<char> buffer(buffer_size);
            std::uint64_t offset = 0;
            while (offset < m_size) {
                QUORV_TRY(std::size_t got, local_read_at(m_copy->file.get(), offset, buffer));
                if (got == 0)
                    return IoError(IoErrorKind::UnexpectedEof);
                QUORV_TRY_VOID(file_write_all_at(fd, offset, std::string_view(buffer.data(), got)));
                offset += got;
            }
        } else {
            QUORV_TRY_VOID(file_write_all_at(fd, 0, m_memory));
        }
        if (::ftruncate(fd, static_cast<off_t>(m_size)) != 0)
            return IoError::from_errno(errno);
        QUORV_TRY_VOID(file_sync_fd(fd));
        discard();
        return {};
    }

    /// Leaves the copy on disk: it is the only complete old content left.
    void keep_on_disk() { m_copy.reset(); }

    void discard()
    {
        if (m_copy) {
            ::unlink(m_copy->path.c_str());
            m_copy.reset();
        }
        m_memory.clear();
    }

private:
    OldContent() = default;

    std::optional<TempFile> m_copy;
    std::string m_memory;
    std::uint64_t m_size = 0;
};

// Writes the new content over the existing file without truncating first: the old content
// stays recoverable until the new one is completely written and synced.
Result<BackendMetadata> save_in_place(const std::filesystem::path& target,
                                      const std::filesystem::path& directory, std::string_view name,
                                      const SaveOptions& options, const ContentProducer& producer)
{
    int raw = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (raw < 0)
        return errno_failure(errno);
    UniqueFd fd(raw);
    IoResult<OldContent> kept = OldContent::keep(target, directory, name);
    if (!kept.ok())
        return step_failure(std::move(kept).failure());
    OldContent old = std::move(kept).value();

    BufferedFdSink sink(fd.get(), buffer_size);
    Result<void> written = write_content(sink, options, producer);
    if (written.ok() && ::ftruncate(fd.get(), static_cast<off_t>(sink.written())) != 0)
        written = errno_failure(errno);
    if (written.ok()) {
        if (IoResult<void> synced = file_sync_fd(fd.get()); !synced.ok())
            written = step_failure(std::move(synced).failure());
    }
    if (!written.ok()) {
        if (!old.restore(fd.get()).ok())
            old.keep_on_disk();
        return std::move(written).failure();
    }
    old.discard();
    IoResult<BackendMetadata> metadata = local_fd_metadata(fd.get());
    if (!metadata.ok())
        return step_failure(std::move(metadata).failure());
    return std::move(metadata).value();
}

// Writes the content into the new temporary file, gives it the old file's mode and owner and
// renames it over the target. Any failure removes the temporary file.
Result<BackendMetadata> save_through_temp(TempFile temp, const std::filesystem::path& target,
                                          const std::filesystem::path& directory,
                                          const struct stat* old, const SaveOptions& options,
                                          const ContentProducer& producer)
{
    auto fail = [&temp](Failure failure) {
        temp.file.reset();
        ::unlink(temp.path.c_str());
        return failure;
    };
    BufferedFdSink sink(temp.file.get(), buffer_size);
    if (Result<void> written = write_content(sink, options, producer); !written.ok())
        return fail(std::move(written).failure());
    if (IoResult<void> synced = file_sync_fd(temp.file.get()); !synced.ok())
        return fail(step_failure(std::move(synced).failure()));
    if (old) {
        if (::fchmod(temp.file.get(), old->st_mode & 07777) != 0)
            return fail(errno_failure(errno));
        // Only a privileged user may give the file away; keeping our own ownership is fine.
        [[maybe_unused]] int ignored = ::fchown(temp.file.get(), old->st_uid, old->st_gid);
    }
    IoResult<BackendMetadata> metadata = local_fd_metadata(temp.file.get());
    if (!metadata.ok())
        return fail(step_failure(std::move(metadata).failure()));
    temp.file.reset();
    if (::rename(temp.path.c_str(), target.c_str()) != 0)
        return fail(errno_failure(errno));
    fsync_path(directory);
    return std::move(metadata).value();
}

// The chain of symbolic links from a path, as far as it could be followed.
struct LinkWalk {
    /// The path after the last link read; none when the path is no link, a link cannot be
    /// read, or 40 reads do not reach the end.
    std::optional<std::filesystem::path> end;
    /// A link on the way lies in a folder anyone may write to.
    bool through_shared_folder = false;
    /// A link in such a folder that another user owns; the walk stops there.
    std::optional<std::filesystem::path> foreign_link;
};

LinkWalk walk_links(const std::filesystem::path& path)
{
    LinkWalk walk;
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return walk;
    std::filesystem::path current = path;
    for (int reads = 1; reads <= max_link_reads; ++reads) {
        struct stat folder {};
        if (::stat(parent_or_dot(current).c_str(), &folder) == 0 && (folder.st_mode & S_IWOTH)) {
            walk.through_shared_folder = true;
            if (link.st_uid != ::geteuid()) {
                walk.foreign_link = current;
                return walk;
            }
        }
        IoResult<std::string> text = local_read_link(current);
        if (!text.ok())
            return walk;
        std::filesystem::path next(*text);
        current = next.is_absolute() ? next : parent_or_dot(current) / next;
        if (reads == max_link_reads)
            break;
        if (::lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            walk.end = current;
            return walk;
        }
    }
    return walk;
}

// The file a save of `path` replaces. A link in a folder that anyone may write to could have
// been placed by another user to make us write somewhere else; such a link is followed only
// when we own it and the chain leads to a file that exists (the kernel protects sticky folders
// alone, and only against links of other owners).
Result<std::filesystem::path> save_target(const std::filesystem::path& path)
{
    LinkWalk walk = walk_links(path);
    if (walk.foreign_link)
        return save_refusal(SaveFailureKind::UnsafeLink, *walk.foreign_link);
    std::filesystem::path target = walk.end.value_or(path);
    struct stat status {};
    if (walk.through_shared_folder && ::stat(target.c_str(), &status) != 0)
        return save_refusal(SaveFailureKind::UnsafeLink, path);
    return target;
}

} // namespace

Failure save_refusal(SaveFailureKind kind, const std::filesystem::path& link)
{
    std::vector<FailureArg> args{{"detail", refusal_text(kind)}};
    if (kind == SaveFailureKind::UnsafeLink)
        args.push_back({"path", link.string()});
    return Failure::message("common-io-error", std::move(args)).with_kind(kind);
}

int save_failure_os_code(const Failure& failure)
{
    const FailureValue* code = failure.find_arg("code");
    const std::int64_t* value = code != nullptr ? code->find_int() : nullptr;
    return value != nullptr ? static_cast<int>(*value) : 0;
}

IoError save_failure_io_error(const Failure& failure)
{
    std::optional<SaveFailureKind> kind = failure.kind<SaveFailureKind>();
    if (!kind)
        return IoError::from_failure(failure);
    switch (*kind) {
    case SaveFailureKind::ReadOnly:
        return IoError(IoErrorKind::PermissionDenied);
    case SaveFailureKind::UnsafeLink:
        return IoError(IoErrorKind::PermissionDenied, std::string(refusal_text(*kind)));
    case SaveFailureKind::IdentityChange:
    case SaveFailureKind::TempFileFailed:
        break;
    }
    return IoError(IoErrorKind::Other, std::string(refusal_text(*kind)));
}

std::string temp_file_name(std::string_view name, std::uint64_t random, BesideFile role)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = temp_name_prefix(name);
    for (int shift = 60; shift >= 0; shift -= 4)
        out += digits[(random >> shift) & 0xF];
    out += temp_suffix(role);
    return out;
}

IoResult<TempFile> create_temp_file_beside(const std::filesystem::path& directory,
                                           std::string_view name, bool restricted, BesideFile role)
{
    int last_errno = EEXIST;
    for (int attempt = 0; attempt < temp_attempts; ++attempt) {
        QUORV_TRY(std::uint64_t random, kernel_random_u64());
        std::filesystem::path path = directory / temp_file_name(name, random, role);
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
    return walk_links(path).end;
}

Result<BackendMetadata> local_save_atomic(const std::filesystem::path& path,
                                          const SaveOptions& options,
                                          const ContentProducer& producer)
{
    if (IoResult<void> checked = check_no_nul(path.native()); !checked.ok())
        return std::move(checked).failure();
    Result<std::filesystem::path> resolved = save_target(path);
    if (!resolved.ok())
        return std::move(resolved).failure();
    std::filesystem::path target = std::move(resolved).value();
    std::filesystem::path directory = parent_or_dot(target);
    std::filesystem::path file_name = target.filename();
    std::string name = file_name.empty() || file_name == "." || file_name == ".."
                           ? std::string("file")
                           : file_name.native();

    if (IoResult<void> made = local_create_dir_all(directory); !made.ok())
        return step_failure(std::move(made).failure());

    struct stat old {};
    bool exists = ::stat(target.c_str(), &old) == 0;
    bool checked = options.existing == ExistingTarget::Checked;
    if (!exists) {
        // Only a missing file may be created; a link loop or a path we may not search must
        // not turn into a new plain file over what is there.
        int code = errno;
        if (code != ENOENT && code != ENOTDIR)
            return errno_failure(code);
    } else if (S_ISDIR(old.st_mode)) {
        return errno_failure(EISDIR);
    } else if (checked && (old.st_mode & 0222) == 0) {
        return save_refusal(SaveFailureKind::ReadOnly);
    }
    bool keeps_identity = !exists || !checked || (old.st_nlink <= 1 && old.st_uid == ::geteuid());
    if (!keeps_identity && !options.in_place_fallback)
        return save_refusal(SaveFailureKind::IdentityChange);

    remove_stale_temp_files(directory, name);
    if (!keeps_identity)
        return save_in_place(target, directory, name, options, producer);

    IoResult<TempFile> temp = create_temp_file_beside(directory, name, exists);
    if (!temp.ok()) {
        IoErrorKind kind = io_error_kind(temp.failure());
        if (kind == IoErrorKind::AlreadyExists)
            return save_refusal(SaveFailureKind::TempFileFailed);
        if (kind == IoErrorKind::PermissionDenied && exists && options.in_place_fallback)
            return save_in_place(target, directory, name, options, producer);
        return step_failure(std::move(temp).failure());
    }
    return save_through_temp(std::move(temp).value(), target, directory, exists ? &old : nullptr,
                             options, producer);
}

IoResult<void> copy_reader_to_sink(ByteReader& reader, ByteSink& sink, std::uint64_t& counter,
                                   const CopyProgress& progress, bool& stop)
{
    std::vector<char> buffer(buffer_size);
    for (;;) {
        IoResult<std::size_t> got = reader.read(buffer);
        if (!got.ok()) {
            if (io_error_kind(got.failure()) == IoErrorKind::Interrupted)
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
