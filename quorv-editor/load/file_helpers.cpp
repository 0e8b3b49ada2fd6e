/*
 * Deletes a file together with its emptied folder, and tells by metadata whether a local file is
 * too large for a rope.
 */
#include "quorv-editor/load/file_helpers.h"

#include "quorv-backend/fs/backend.h"
#include "quorv-backend/target.h"
#include "quorv-editor/load/load.h"

#include <cerrno>
#include <unistd.h>

namespace quorv::editor {

backend::IoResult<void> remove_file_and_empty_dir(const std::filesystem::path& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return backend::IoError::from_errno(errno);
    std::filesystem::path folder = path.parent_path();
    // `rmdir` refuses a folder that still has entries, so siblings survive and the result can be
    // ignored.
    if (!folder.empty())
        ::rmdir(folder.c_str());
    return {};
}

bool path_is_large_local_file(const std::filesystem::path& path)
{
    if (backend::path_is_remote(path))
        return false;
    backend::IoResult<backend::BackendMetadata> metadata = backend::backend_metadata(path);
    return metadata.ok() && metadata->size > rope_size_limit;
}

} // namespace quorv::editor
