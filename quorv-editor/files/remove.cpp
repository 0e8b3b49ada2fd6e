/*
 * Removes files and folder trees, either for good or through a supplied trash function, once a
 * path is known to lie below an allowed root. trash_each_path drives a batch: check_removal_inside
 * judges each path, and one that passes goes on to delete_path_now or to the trash function. Local
 * deletion opens the parent folder and then names entries relative to open descriptors, while
 * remote paths go to the backend. delete_path_now does no root check itself, so a caller that
 * needs that limit must check first.
 */
#include "quorv-editor/files/remove.h"

#include "quorv-backend/fs/change.h"
#include "quorv-backend/target.h"
#include "quorv-backend/unique_fd.h"
#include "quorv-editor/files/path_within.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace quorv::editor {

namespace {

using backend::IoError;
using backend::IoErrorKind;
using backend::IoResult;

struct DirCloser {
    // closedir also closes the descriptor that fdopendir took over, so nothing else may close it.
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Reads errno, so it must run straight after the failing call, before another call can overwrite
// it.
IoError errno_error()
{
    return IoError::from_errno(errno);
}

// Opens the folder `name` below `parent` without following a link there.
IoResult<DirHandle> open_dir_at(int parent, const char* name)
{
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno_error();
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        // The error is saved first because close may change errno. The descriptor still has to be
        // closed here, as fdopendir takes it over only on success.
        const IoError error = errno_error();
        ::close(fd);
        return error;
    }
    return DirHandle(dir);
}

bool entry_is_dir(int parent, const dirent& entry)
{
    // Some file systems do not report a type, so the entry itself is then looked up. A failed
    // lookup counts as "not a folder"; if the entry has vanished, the unlink that follows accepts
    // that.
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_DIR;
    struct stat status {};
    return ::fstatat(parent, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(status.st_mode);
}

// Unlinks `name` below `parent`; one that is already gone counts as removed.
IoResult<void> unlink_at(int parent, const char* name, int flags)
{
    if (::unlinkat(parent, name, flags) != 0 && errno != ENOENT)
        return errno_error();
    return {};
}

// Empties and removes the folder `name` below `top`. The walk keeps one open folder per level
// instead of recursing, so a deep tree costs descriptors, not stack.
IoResult<void> remove_dir_at(int top, const std::string& name)
{
    struct Level {
        DirHandle dir;
        std::string name;
    };
    std::vector<Level> stack;
    QUORV_TRY(DirHandle first, open_dir_at(top, name.c_str()));
    stack.push_back({std::move(first), name});
    while (!stack.empty()) {
        DIR* dir = stack.back().dir.get();
        // readdir returns null both at the end and on failure, and only errno tells them apart, so
        // it is cleared before each call.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0)
                return errno_error();
            // The name is moved out before the pop destroys its level. After the pop the parent is
            // the new last level, or `top` when none is left: with "tree/a", "a" is removed
            // through the descriptor of "tree", then "tree" through `top`.
            const std::string done = std::move(stack.back().name);
            stack.pop_back();
            const int parent = stack.empty() ? top : ::dirfd(stack.back().dir.get());
            QUORV_TRY_VOID(unlink_at(parent, done.c_str(), AT_REMOVEDIR));
            continue;
        }
        const std::string_view child = entry->d_name;
        if (child == "." || child == "..")
            continue;
        if (!entry_is_dir(::dirfd(dir), *entry)) {
            QUORV_TRY_VOID(unlink_at(::dirfd(dir), entry->d_name, 0));
            continue;
        }
        IoResult<DirHandle> below = open_dir_at(::dirfd(dir), entry->d_name);
        if (!below) {
            // Replaced by a link or a file since it was listed: remove that instead.
            if (backend::io_error_kind(below.failure()) == IoErrorKind::NotADirectory ||
                backend::io_error_kind(below.failure()) == IoErrorKind::FilesystemLoop) {
                QUORV_TRY_VOID(unlink_at(::dirfd(dir), entry->d_name, 0));
                continue;
            }
            return below.failure();
        }
        // The name is copied because `child` points into an entry owned by the parent's stream.
        // The parent stays open on the stack and keeps its read position, so its listing continues
        // once this folder is gone.
        stack.push_back({std::move(*below), std::string(child)});
    }
    return {};
}

IoResult<void> delete_local(const std::filesystem::path& path)
{
    // A bare name such as "a.txt" has an empty parent, which open would reject, so the current
    // folder is used.
    const std::filesystem::path parent = path.parent_path().empty() ? "." : path.parent_path();
    const std::string name = path.filename().string();
    // A trailing separator leaves an empty name and is refused. A NUL inside the path would end
    // the C string early and make the calls act on a different, shorter name.
    if (name.empty() || name == "." || name == ".." ||
        path.native().find('\0') != std::string::npos)
        return IoError(IoErrorKind::InvalidInput);
    const backend::UniqueFd top(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top.valid())
        return errno_error();
    struct stat status {};
    // A path missing at this point is an error, whereas an entry that vanishes during the walk
    // counts as removed.
    if (::fstatat(top.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno_error();
    if (!S_ISDIR(status.st_mode)) {
        if (::unlinkat(top.get(), name.c_str(), 0) != 0)
            return errno_error();
        return {};
    }
    return remove_dir_at(top.get(), name);
}

Failure invalid_path()
{
    return Failure::message("common-trash-invalid-path").with_kind(IoErrorKind::InvalidInput);
}

bool has_parent_step(const std::filesystem::path& path)
{
    for (const auto& part : path) {
        if (part == "..")
            return true;
    }
    return false;
}

// The local path with its parent resolved and its own name kept as it is.
std::filesystem::path resolve_parent(const std::filesystem::path& path)
{
    const std::filesystem::path normal = path.lexically_normal();
    std::filesystem::path name = normal.filename();
    std::filesystem::path parent = normal.parent_path();
    // "/w/a/" keeps its trailing separator when normalised, so its filename is empty. The name is
    // then taken one step up, giving "a" below "/w".
    if (name.empty()) {
        name = parent.filename();
        parent = parent.parent_path();
    }
    return path_resolved_or_given(parent) / name;
}

} // namespace

IoResult<void> delete_path_now(const std::filesystem::path& path)
{
    if (backend::path_is_remote(path))
        return backend::backend_remove_all(path);
    return delete_local(path);
}

IoResult<void> check_removal_inside(const std::filesystem::path& path,
                                    std::span<const std::filesystem::path> roots)
{
    const bool remote = backend::path_is_remote(path);
    // ".." has to be refused before resolve_parent normalises the path: "/w/link/../x" would
    // shorten to "/w/x" even when the link leads elsewhere.
    if (!remote && (!path.is_absolute() || has_parent_step(path)))
        return invalid_path();
    const std::filesystem::path target =
        remote ? path_resolved_or_given(path) : resolve_parent(path);
    for (const std::filesystem::path& root : roots) {
        if (backend::path_is_remote(root) != remote)
            continue;
        if (remote && !(backend::remote_path_target(root) == backend::remote_path_target(path)))
            continue;
        const std::filesystem::path base = path_resolved_or_given(root);
        // Two paths start with each other only when their components are equal, so the second test
        // excludes the root itself. With root "/w", "/w/a" passes, while "/w" meets both
        // conditions and is refused.
        if (path_starts_with_components(target, base) && !path_starts_with_components(base, target))
            return {};
    }
    // An empty list of roots also ends here, so without a root nothing is allowed.
    return invalid_path();
}

std::vector<RemovalOutcome> trash_each_path(std::span<const std::string> paths, RemovalKind kind,
                                            std::span<const std::filesystem::path> roots,
                                            const TrashFunction& trash)
{
    std::vector<RemovalOutcome> outcomes;
    for (const std::string& text : paths) {
        const std::filesystem::path path(text);
        RemovalOutcome outcome{text, std::nullopt, kind};
        if (kind == RemovalKind::Trash && backend::path_is_remote(path))
            outcome.done = RemovalKind::Delete;
        // A failure is recorded in its outcome and the loop goes on, so one refused path does not
        // stop the others. `done` then still names the way that was chosen.
        Result<void> removed = check_removal_inside(path, roots);
        if (removed)
            removed = outcome.done == RemovalKind::Delete ? delete_path_now(path) : trash(path);
        if (!removed)
            outcome.error = removed.failure();
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

} // namespace quorv::editor
