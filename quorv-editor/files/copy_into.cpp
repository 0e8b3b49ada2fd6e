/*
 * Pastes a file or folder in two layers: the outer function checks the source, finds a free name
 * and hands the pair of paths to the inner one, which copies through the backend. The copying
 * thread and the interface share one progress record. Its state is reset before the copy and then
 * grows by each reported chunk. Its cancel token is read before the copy, after each chunk and
 * once more on failure, where it separates a cancel from an ordinary error.
 */
#include "quorv-editor/files/copy_into.h"

#include "quorv-backend/fs/backend.h"
#include "quorv-backend/fs/change.h"
#include "quorv-backend/target.h"
#include "quorv-editor/files/path_within.h"
#include "quorv-editor/files/remove.h"

namespace quorv::editor {

namespace {

using backend::IoErrorKind;

std::string display_name(const std::filesystem::path& path)
{
    // Empty for "/" and for a path that ends in a separator, hence the two fallbacks.
    std::string name = path.filename().string();
    if (!name.empty())
        return name;
    if (std::optional<std::string> label = backend::remote_path_label(path))
        return *label;
    return path.string();
}

bool is_proper_name(const std::filesystem::path& name)
{
    return !name.empty() && name != "." && name != "..";
}

} // namespace

backend::IoResult<void> copy_item_with_progress(const std::filesystem::path& source,
                                                const std::filesystem::path& destination,
                                                CopyProgress& progress)
{
    QUORV_TRY(backend::BackendMetadata metadata, backend::backend_symlink_metadata(source));
    // Resetting lets one record serve several copies in turn. The token is not reset, so an
    // earlier cancel also stops the next copy.
    progress.state.with_lock([&](CopyProgressState& state) {
        state.item = display_name(source);
        state.is_file = metadata.kind == backend::FileKind::File;
        // For a folder this is not the sum of the files below it, so `done` is not bounded by it.
        state.total = metadata.size;
        state.done = 0;
    });
    const backend::CopyProgress count = [&progress](std::uint64_t bytes) {
        // The lock ends with this statement, so `changed` can take it again to read the new count.
        progress.state.with_lock([&](CopyProgressState& state) { state.done += bytes; });
        if (progress.changed)
            progress.changed();
        // Read after `changed`, so a cancel made inside the callback stops the copy at this same
        // chunk.
        return !progress.cancel.is_cancelled();
    };
    if (progress.cancel.is_cancelled())
        return backend::IoError(IoErrorKind::Interrupted);
    backend::IoResult<backend::CopyTreeReport> copied =
        backend::backend_copy_tree(source, destination, count);
    if (copied)
        return {};
    // The token decides, not the error's kind: any failure after a cancel is reported as
    // interrupted, while a copy that still finished has already returned success above.
    if (!progress.cancel.is_cancelled())
        return copied.failure();
    // What the cancelled copy made goes; a failure to remove it does not hide the cancel.
    if (backend::backend_symlink_metadata(destination))
        (void)delete_path_now(destination);
    return backend::IoError(IoErrorKind::Interrupted);
}

backend::IoResult<std::filesystem::path> paste_copy_into_folder(const std::filesystem::path& source,
                                                                const std::filesystem::path& folder,
                                                                const CopyNameTemplate& localised,
                                                                CopyProgress& progress)
{
    QUORV_TRY(backend::BackendMetadata metadata, backend::backend_symlink_metadata(source));
    const std::filesystem::path name = source.filename();
    if (!is_proper_name(name))
        return Failure::message("editor-paste-cannot-copy").with_kind(IoErrorKind::InvalidInput);
    // The metadata describes a link itself, so a link to a folder counts as a file here and skips
    // the check for pasting into itself.
    const ItemKind kind =
        metadata.kind == backend::FileKind::Directory ? ItemKind::Folder : ItemKind::File;
    if (kind == ItemKind::Folder && path_is_within(folder, source))
        return Failure::message("editor-paste-into-itself").with_kind(IoErrorKind::InvalidInput);
    std::filesystem::path destination = paste_copy_name(folder, name.string(), kind, localised);
    QUORV_TRY_VOID(copy_item_with_progress(source, destination, progress));
    return destination;
}

} // namespace quorv::editor
