/*
 * Replaces the content of a local file, or hands the content to the backend's remote save. A local
 * save resolves links to the real target and then takes one of two ways: a temporary file renamed
 * over the target, or a write in place, guarded by a copy of the old content, where a rename would
 * change the file's identity. Both ways pull the content from the caller's writer, sync it, and
 * return metadata read after that. Failures of every layer come out as DocSaveError.
 */
#include "quorv-backend/fs/local.h"
#include "quorv-backend/fs/save.h"
#include "quorv-backend/target.h"
#include "quorv-editor/document/save_internal.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorv::editor {

namespace {

using backend::IoError;
using backend::IoErrorKind;
using backend::IoResult;
using backend::UniqueFd;

// Bounds the walk, so links that point at each other cannot keep it going for ever.
constexpr int max_link_reads = 40;

// Reads errno, so it has to be called before any other call can overwrite it.
DocSaveError last_error()
{
    return DocSaveError::from_io(IoError::from_errno(errno));
}

// A bare name such as notes.txt has an empty parent path, which system calls reject; "." names the
// same folder.
std::filesystem::path parent_or_dot(const std::filesystem::path& path)
{
    std::filesystem::path parent = path.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

// Follows the chain of symbolic links from `path` to the file a save replaces. A link in a
// folder that anyone may write to could have been planted by another user to make us write
// somewhere else; such a link is followed only when we own it and it leads to a file that
// exists (the kernel protects sticky folders alone, and only for other owners).
SaveOutcome<std::filesystem::path> save_link_target(const std::filesystem::path& path)
{
    std::filesystem::path current = path;
    bool needs_existing_target = false;
    for (int reads = 0; reads < max_link_reads; ++reads) {
        // lstat looks at the link itself, not at what it leads to. A path that is missing or is no
        // link ends the walk, so a new file keeps its own path.
        struct stat link {};
        if (::lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            break;
        struct stat folder {};
        if (::stat(parent_or_dot(current).c_str(), &folder) == 0 && (folder.st_mode & S_IWOTH)) {
            if (link.st_uid != ::geteuid())
                return DocSaveError::message(IoErrorKind::PermissionDenied,
                                             "editor-save-unsafe-link",
                                             {{"path", current.string()}});
            // Stays set for the rest of the chain: one link in such a folder is enough to demand
            // an existing target at the end.
            needs_existing_target = true;
        }
        IoResult<std::string> text = backend::local_read_link(current);
        if (!text.ok())
            return path;
        std::filesystem::path next(*text);
        // A relative link counts from the folder that holds it: /a/link with the text ../b/f leads
        // to /a/../b/f.
        current = next.is_absolute() ? next : parent_or_dot(current) / next;
    }
    struct stat status {};
    if (needs_existing_target && ::stat(current.c_str(), &status) != 0)
        return DocSaveError::message(IoErrorKind::PermissionDenied, "editor-save-unsafe-link",
                                     {{"path", path.string()}});
    return current;
}

// The old content of a file written in place, kept until the new content is written and
// synced, so that a failed write can put it back.
class OldContent {
public:
    // Copies the target piece by piece, into a file beside it or else into memory. It runs before
    // anything is written to the target, so a failure here ends the save with the old content
    // still in place.
    static SaveOutcome<OldContent> keep(const std::filesystem::path& target,
                                        const std::filesystem::path& directory,
                                        std::string_view name)
    {
        // Links were resolved earlier, so O_NOFOLLOW makes the open fail if a link has taken the
        // target's place since.
        int raw = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (raw < 0)
            return last_error();
        UniqueFd source(raw);
        OldContent old;
        IoResult<backend::TempFile> copy = backend::create_temp_file_beside(directory, name, true);
        if (copy.ok())
            old.m_copy = std::move(copy).value();
        std::vector<char> buffer(save_buffer_size);
        for (;;) {
            // m_size is both the count of bytes kept and the offset of the next read; a read of 0
            // bytes is the end of the file.
            IoResult<std::size_t> got = backend::local_read_at(source.get(), old.m_size, buffer);
            if (!got.ok())
                return DocSaveError::from_io(got.failure());
            if (*got == 0)
                break;
            std::string_view bytes(buffer.data(), *got);
            if (old.m_copy) {
                IoResult<void> written = backend::write_all(old.m_copy->file.get(), bytes);
                if (!written.ok())
                    return DocSaveError::from_io(written.failure());
            } else {
                // No room beside the file (an unwritable folder): keep it in memory.
                old.m_memory.append(bytes);
            }
            old.m_size += *got;
        }
        if (old.m_copy) {
            // The copy has to reach the disk before the target is overwritten, or a crash in
            // between could lose both.
            IoResult<void> synced = backend::file_sync_fd(old.m_copy->file.get());
            if (!synced.ok())
                return DocSaveError::from_io(synced.failure());
        }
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
            std::vector<char> buffer(save_buffer_size);
            std::uint64_t offset = 0;
            while (offset < m_size) {
                QUORV_TRY(std::size_t got,
                          backend::local_read_at(m_copy->file.get(), offset, buffer));
                // The copy ended before m_size bytes. Going on would report a restored file that
                // is incomplete.
                if (got == 0)
                    return IoError(IoErrorKind::UnexpectedEof);
                QUORV_TRY_VOID(
                    backend::file_write_all_at(fd, offset, std::string_view(buffer.data(), got)));
                offset += got;
            }
        } else {
            QUORV_TRY_VOID(backend::file_write_all_at(fd, 0, m_memory));
        }
        // The failed write may have made the file longer: with 100 old bytes and 140 written, the
        // last 40 must go.
        if (::ftruncate(fd, static_cast<off_t>(m_size)) != 0)
            return IoError::from_errno(errno);
        QUORV_TRY_VOID(backend::file_sync_fd(fd));
        // The copy may go only now that the old content is synced in the target.
        discard();
        return {};
    }

    /// Leaves the copy on disk: it is the only complete old content left.
    void keep_on_disk() { m_copy.reset(); }

private:
    OldContent() = default;

    // A second call finds nothing left to remove, so the destructor can safely follow a successful
    // restore.
    void discard()
    {
        if (m_copy) {
            ::unlink(m_copy->path.c_str());
            m_copy.reset();
        }
        m_memory.clear();
    }

    std::optional<backend::TempFile> m_copy;
    // Used only when no copy could be made beside the file.
    std::string m_memory;
    std::uint64_t m_size = 0;
};

// Writes through a descriptor of the existing file, so its inode, owner and other links stay. The
// target is opened for writing before the old content is copied, so a missing right shows up
// before that work is done. Once writing has begun the file can hold a mix of old and new, which
// is why each later failure of writing, cutting or syncing ends in a restore.
SaveOutcome<backend::BackendMetadata> write_in_place(const std::filesystem::path& target,
                                                     const std::filesystem::path& directory,
                                                     std::string_view name,
                                                     const ContentWriter& write)
{
    // There is no O_TRUNC, because the old content must still be there for OldContent::keep to
    // read.
    int raw = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (raw < 0)
        return last_error();
    UniqueFd fd(raw);
    QUORV_TRY(OldContent old, OldContent::keep(target, directory, name));

    backend::BufferedFdSink sink(fd.get(), save_buffer_size);
    SaveOutcome<void> written = write(sink);
    // Turns a failed step into the outcome of the save. Each step runs only while written is ok,
    // so the first failure is the one reported.
    auto io = [&written](IoResult<void> step) {
        if (!step.ok())
            written = DocSaveError::from_io(step.failure());
    };
    if (written.ok())
        io(sink.flush());
    // Cuts off what a longer old content leaves behind: 60 new bytes over 100 old ones would keep
    // 40 stale bytes at the end.
    if (written.ok() && ::ftruncate(fd.get(), static_cast<off_t>(sink.written())) != 0)
        io(IoError::from_errno(errno));
    if (written.ok())
        io(backend::file_sync_fd(fd.get()));
    // The caller gets the error that broke the save, even when the restore fails as well.
    if (!written.ok()) {
        if (!old.restore(fd.get()).ok())
            old.keep_on_disk();
        return std::move(written).failure();
    }
    // Asks the open descriptor, so the answer is about the file just written even if the path
    // names another one by now.
    IoResult<backend::BackendMetadata> metadata = backend::local_fd_metadata(fd.get());
    if (!metadata.ok())
        return DocSaveError::from_io(metadata.failure());
    return std::move(metadata).value();
}

// Finishes the new content in the temporary file and then renames it over the target, so a reader
// opening the path finds the old content or the new one, never a part. Each failure up to the
// rename goes through fail, which removes the temporary file and leaves the target untouched. old
// is null when the target is new.
SaveOutcome<backend::BackendMetadata> write_through_temp(backend::TempFile temp,
                                                         const std::filesystem::path& target,
                                                         const std::filesystem::path& directory,
                                                         const struct stat* old,
                                                         const ContentWriter& write)
{
    auto fail = [&temp](DocSaveError error) {
        temp.file.reset();
        ::unlink(temp.path.c_str());
        return error;
    };
    backend::BufferedFdSink sink(temp.file.get(), save_buffer_size);
    SaveOutcome<void> written = write(sink);
    if (!written.ok())
        return fail(std::move(written).failure());
    if (IoResult<void> flushed = sink.flush(); !flushed.ok())
        return fail(DocSaveError::from_io(flushed.failure()));
    // Must come before the rename, or a crash could leave the target's name on content that never
    // reached the disk.
    if (IoResult<void> synced = backend::file_sync_fd(temp.file.get()); !synced.ok())
        return fail(DocSaveError::from_io(synced.failure()));
    if (old) {
        // The renamed file would otherwise bring its own mode along. The mask drops the file type:
        // 0100644 becomes 0644. last_error() is evaluated before fail closes and unlinks, so errno
        // is still that of fchmod.
        if (::fchmod(temp.file.get(), old->st_mode & 07777) != 0)
            return fail(last_error());
        // Only the group can be carried over by an ordinary user; a failure keeps ours.
        [[maybe_unused]] int ignored =
            ::fchown(temp.file.get(), static_cast<uid_t>(-1), old->st_gid);
    }
    temp.file.reset();
    // Read while a failure can still be undone. A rename keeps the size and modification time, so
    // the values hold for the target afterwards.
    IoResult<backend::BackendMetadata> metadata = backend::local_metadata(temp.path, false);
    if (!metadata.ok())
        return fail(DocSaveError::from_io(metadata.failure()));
    if (::rename(temp.path.c_str(), target.c_str()) != 0)
        return fail(last_error());
    // Syncing the folder makes the rename itself last through a crash. The target is already
    // replaced, so nothing from here is reported as a failed save.
    backend::fsync_path(directory);
    return std::move(metadata).value();
}

} // namespace

DocSaveError save_error_from_backend(const backend::SaveError& error)
{
    switch (error.kind()) {
    case backend::SaveError::Kind::ReadOnly:
        return DocSaveError::message(IoErrorKind::PermissionDenied, "editor-file-read-only");
    case backend::SaveError::Kind::IdentityChange:
        return DocSaveError::message(IoErrorKind::Other, "editor-large-identity");
    case backend::SaveError::Kind::TempFileFailed:
        return DocSaveError::message(IoErrorKind::Other, "editor-temp-file-failed");
    case backend::SaveError::Kind::Io:
        break;
    }
    return DocSaveError::from_io(error.io_error());
}

SaveOutcome<backend::BackendMetadata> local_write_file(const std::filesystem::path& path,
                                                       InPlace in_place, const ContentWriter& write)
{
    QUORV_TRY(std::filesystem::path target, save_link_target(path));
    std::filesystem::path directory = parent_or_dot(target);
    std::filesystem::path file_name = target.filename();
    // A path that ends in a slash has an empty file name. The name only goes into making the
    // temporary file, so a fixed word will do.
    std::string name = file_name.empty() || file_name == "." || file_name == ".."
                           ? std::string("file")
                           : file_name.native();

    if (IoResult<void> made = backend::local_create_dir_all(directory); !made.ok())
        return DocSaveError::from_io(made.failure());

    struct stat old {};
    bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists) {
        // Only a missing file may be created; a link loop or a path we may not search must
        // not turn into a new plain file.
        IoError error = IoError::from_errno(errno);
        if (!backend::io_error_is_missing(error))
            return DocSaveError::from_io(error);
    } else {
        // Read-only means that nobody has a write bit: 0444 is refused, 0644 is not. A rename
        // needs rights on the folder alone and would replace such a file without complaint, so the
        // check has to be made here.
        if ((old.st_mode & 0222) == 0)
            return DocSaveError::message(IoErrorKind::PermissionDenied, "editor-file-read-only");
        // A rename puts a new inode under this name: other hard links would keep the old content,
        // and the file would change its owner.
        if (old.st_nlink > 1 || old.st_uid != ::geteuid()) {
            if (in_place == InPlace::Refused)
                return DocSaveError::message(IoErrorKind::Other, "editor-large-identity");
            return write_in_place(target, directory, name, write);
        }
    }

    IoResult<backend::TempFile> temp = backend::create_temp_file_beside(directory, name, exists);
    if (!temp.ok()) {
        IoErrorKind kind = temp.failure().kind();
        if (kind == IoErrorKind::AlreadyExists)
            return DocSaveError::message(IoErrorKind::Other, "editor-temp-file-failed");
        // The folder takes no new files, but an existing file in it may still be writable.
        if (kind == IoErrorKind::PermissionDenied && exists && in_place == InPlace::Allowed)
            return write_in_place(target, directory, name, write);
        return DocSaveError::from_io(temp.failure());
    }
    return write_through_temp(std::move(temp).value(), target, directory, exists ? &old : nullptr,
                              write);
}

SaveOutcome<backend::BackendMetadata> remote_write_file(const std::filesystem::path& path, bool bom,
                                                        bool whole_text, const ContentWriter& write)
{
    // The producer speaks I/O errors only; our own failures (an unencodable character) are
    // kept aside and win over whatever the host answers.
    std::optional<DocSaveError> produce_error;
    backend::ContentProducer producer = [&](backend::ByteSink& sink) -> IoResult<void> {
        SaveOutcome<void> written = write(sink);
        if (written.ok())
            return {};
        produce_error = written.failure();
        // The backend is given only the kind of the failure; the full error, with its message,
        // stays in produce_error.
        return IoError(written.failure().kind);
    };
    backend::SaveOptions options{.bom = bom, .in_place_fallback = whole_text};
    backend::SaveResult saved = backend::file_save_atomic(path, options, producer);
    if (produce_error)
        return std::move(*produce_error);
    if (!saved.ok())
        return save_error_from_backend(saved.failure());
    return std::move(saved).value();
}

} // namespace quorv::editor
