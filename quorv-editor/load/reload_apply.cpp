#include "quorv-editor/load/reload_apply.h"

#include "quorv-backend/io_error.h"
#include "quorv-editor/document/document_append.h"
#include "quorv-editor/load/load_apply.h"

namespace quorv::editor {

namespace {

/// The bytes the grown rope holds beyond the document's own text.
std::string appended_bytes(const core::Rope& before, const core::Rope& grown)
{
    std::string bytes;
    core::RopeChunks chunks = grown.chunks_in_bytes(before.len_bytes(), grown.len_bytes());
    while (std::optional<std::string_view> chunk = chunks.next())
        bytes.append(*chunk);
    return bytes;
}

/// A large text that grew: the grown text takes the old one's place. Everything before the old
/// end stays where it was, so the caret, the view and what is known of the old lines stay too;
/// the change starts at the old end so that only the new lines are measured again.
void install_grown_large(Document& doc, AppendedText appended)
{
    const CharIndex end = core::text_len_chars(doc.text);
    const std::uint64_t line = core::text_len_lines(doc.text) - 1;
    doc.text = std::move(appended.text);
    doc.disk_mtime = appended.modified;
    doc.disk_size = appended.new_size;
    core::doc_note_edit(doc, end, LineIndex(line));
}

bool same_rope_text(const Document& doc, const LoadedText& loaded)
{
    const core::Rope* now = doc.text.find_rope();
    const core::Rope* read = loaded.text.find_rope();
    return now != nullptr && read != nullptr && loaded.encoding == doc.encoding &&
           now->len_bytes() == read->len_bytes() && now->to_string() == read->to_string();
}

} // namespace

bool doc_incremental_reload_applies(const Document& doc, const AppendReloadResult& result)
{
    return doc.version == result.version && doc.path && !core::doc_is_modified(doc) &&
           !doc.load_pending;
}

IncrementalReload doc_apply_incremental_reload(Document& doc, AppendReloadResult result)
{
    if (auto* appended = std::get_if<AppendedText>(&result.outcome)) {
        if (appended->large) {
            install_grown_large(doc, std::move(*appended));
        } else {
            const core::Rope* before = doc.text.find_rope();
            const core::Rope* grown = appended->text.find_rope();
            if (before == nullptr || grown == nullptr || grown->len_bytes() < before->len_bytes())
                return IncrementalReload::Failed;
            doc_append_text(doc, appended_bytes(*before, *grown));
            doc.disk_mtime = appended->modified;
            doc.disk_size = appended->new_size;
        }
        doc.disk_conflict = false;
        return IncrementalReload::Appended;
    }
    LoadResult& loaded = std::get<LoadResult>(result.outcome);
    if (!loaded.ok()) {
        if (!backend::io_error_is_missing(loaded.failure()))
            return IncrementalReload::Failed;
        doc_record_missing(doc);
        return IncrementalReload::Missing;
    }
    if (same_rope_text(doc, loaded.value())) {
        // A touch, or a rewrite with the same bytes: the history and the view stay.
        doc.disk_mtime = loaded->modified;
        doc.disk_size = loaded->file_size;
        doc.disk_conflict = false;
        return IncrementalReload::Unchanged;
    }
    const ReloadTicket ticket{doc.version, *doc.path};
    const ReloadApplyOutcome outcome =
        doc_apply_reload(doc, ticket, OpenOutcome(std::move(loaded).value()));
    return outcome.applied == ReloadApplied::Applied ? IncrementalReload::Replaced
                                                     : IncrementalReload::Failed;
}

void doc_record_missing(Document& doc)
{
    doc.disk_mtime.reset();
    doc.disk_size = 0;
}

} // namespace quorv::editor
