/*
 * Takes a file's modification time and size as its state and compares a fresh reading with a
 * recorded one, which tells of a change on disk without reading the content.
 */
#include "quorv-editor/document/load_disk_state.h"

#include "quorv-backend/fs/backend.h"

namespace quorv::editor {

std::optional<DiskState> disk_state_of(const std::filesystem::path& path)
{
    backend::IoResult<backend::BackendMetadata> metadata = backend::backend_metadata(path);
    if (!metadata.ok())
        return std::nullopt;
    return DiskState{metadata->modified, metadata->size};
}

std::optional<DiskState> disk_state_changed(const std::filesystem::path& path,
                                            const DiskState& recorded)
{
    // The state is read once, so the value compared is the same one handed back.
    std::optional<DiskState> now = disk_state_of(path);
    if (!now || *now == recorded)
        return std::nullopt;
    return now;
}

} // namespace quorv::editor
