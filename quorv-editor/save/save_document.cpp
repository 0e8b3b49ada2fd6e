/*
 * Ties saving to a document's state. The shared writer picks the large-text or the rope route; a
 * normal save runs it on the document's own path and then records the result, a save to another
 * path records nothing, and a handover save prepares a private file plus the data to finish later.
 * The refusals come before any write.
 */
#include "quorv-editor/save/save_document.h"

#include "quorv-backend/target.h"
#include "quorv-editor/save/save_large.h"

namespace quorv::editor {

namespace {

using backend::IoErrorKind;

Failure no_path()
{
    return save_failure(IoErrorKind::InvalidInput, "editor-file-no-path");
}

} // namespace

Result<backend::BackendMetadata> doc_write_file(const Document& doc,
                                                const std::filesystem::path& target)
{
    // The recorded disk time and size go along so that the writer can tell whether the file its
    // pieces are read from has changed since.
    if (const core::LargeText* large = doc.text.find_large())
        return large_write_file(
            *large, LargeSource{doc.decoded_from, DiskState{doc.disk_mtime, doc.disk_size}}, target,
            doc.encoding);
    return rope_write_file(target, *doc.text.find_rope(), doc.encoding, doc.escape_record.get());
}

Result<void> doc_save(Document& doc)
{
    if (!doc.path)
        return no_path();
    if (std::optional<Failure> read_only_reason = doc_read_only_reason(doc))
        return read_only_reason->with_kind(IoErrorKind::PermissionDenied);
    std::filesystem::path target = save_target_path(*doc.path);
    // A failed write returns here, so the document stays modified and keeps its old disk state.
    QUORV_TRY(backend::BackendMetadata saved, doc_write_file(doc, target));
    doc_mark_saved(doc);
    // The next edit must start a new undo entry; merged into the current one, it would leave no
    // undo step that returns to the saved text.
    doc.history.no_merge_next = true;
    doc.disk_mtime = saved.modified;
    doc.disk_size = saved.size;
    doc.disk_conflict = false;
    return {};
}

Result<void> doc_save_to_path(const Document& doc, const std::filesystem::path& path)
{
    QUORV_TRY(backend::BackendMetadata saved, doc_write_file(doc, save_target_path(path)));
    (void)saved;
    return {};
}

Result<HandoverSave> doc_save_for_handover(Document& doc, const std::filesystem::path& private_file)
{
    if (doc.text.is_large())
        return save_failure(IoErrorKind::Other, "editor-large-handed-save");
    if (!doc.path)
        return no_path();
    if (std::optional<Failure> read_only_reason = doc_read_only_reason(doc))
        return read_only_reason->with_kind(IoErrorKind::PermissionDenied);
    // This route leaves the saved marker and the disk state alone, since the real target has not
    // been written yet.
    QUORV_TRY_VOID(doc_save_to_path(doc, private_file));
    doc.history.no_merge_next = true;
    HandoverSave handover;
    handover.document_path = *doc.path;
    handover.target_path = save_target_path(*doc.path).string();
    // Marker and version describe the text just written, so edits made before the elevated write
    // ends are not mistaken for saved ones.
    handover.saved_marker = core::history_current_seq(doc.history);
    handover.version = doc.version;
    return handover;
}

} // namespace quorv::editor
