/*
 * Detects when a document's file changed behind its back by comparing the time and size on disk
 * with those recorded in the document. The first difference is recorded and raises disk_conflict,
 * which then answers further checks without asking the file system until doc_refresh_disk_state
 * clears it.
 */
#include "quorv-editor/load/load_disk_state.h"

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
    std::optional<DiskState> now = disk_state_of(path);
    if (!now || *now == recorded)
        return std::nullopt;
    return now;
}

bool doc_disk_changed(Document& doc)
{
    if (doc.disk_conflict)
        return true;
    if (!doc.path)
        return false;
    std::optional<DiskState> changed =
        disk_state_changed(*doc.path, DiskState{doc.disk_mtime, doc.disk_size});
    if (!changed)
        return false;
    doc.disk_mtime = changed->modified;
    doc.disk_size = changed->size;
    doc.disk_conflict = true;
    return true;
}

void doc_refresh_disk_state(Document& doc)
{
    if (doc.path) {
        // A file that cannot be read keeps the old record, yet the conflict mark is cleared all
        // the same.
        if (std::optional<DiskState> now = disk_state_of(*doc.path)) {
            doc.disk_mtime = now->modified;
            doc.disk_size = now->size;
        }
    }
    doc.disk_conflict = false;
}

} // namespace quorv::editor
