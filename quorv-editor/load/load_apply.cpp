/*
 * Puts the outcome of a finished reload into an open document. The document is first checked
 * against the ticket taken when the reload started. Only then does the kind of outcome decide: a
 * failure is handed back, a text replaces the old one, and a placeholder empties the document and
 * makes it read-only. Nothing is written before these checks, so a discarded or failed reload
 * leaves the document as it was.
 */
#include "quorv-editor/load/load_apply.h"

#include "quorv-editor/load/load_result.h"
#include "quorv-editor/load/open_check_unsupported.h"
#include "quorv-editor/panes/document_set.h"

#include <vector>

namespace quorv::editor {

namespace {

/// The folds that still fit the new text, their ends measured again.
std::vector<core::FoldEntry> folds_for(const core::DocText& text,
                                       const std::vector<core::FoldEntry>& folds)
{
    std::vector<core::FoldEntry> kept;
    const std::uint64_t lines = core::text_len_lines(text);
    auto line_end = [&](std::uint64_t line) {
        return (core::text_line_to_char(text, LineIndex(line)) +
                core::text_line_len_chars(text, LineIndex(line)))
            .value();
    };
    for (const core::FoldEntry& fold : folds) {
        if (fold.last_line >= lines || fold.header_line >= fold.last_line)
            continue;
        kept.push_back(core::FoldEntry{fold.header_line, fold.last_line, line_end(fold.header_line),
                                       line_end(fold.last_line)});
    }
    return kept;
}

/// The whole text changes, so the undo entries, which hold edits of the old text, cannot
/// stay: the reload starts a fresh history (unmodified) with the caret at its line and column.
void install_reloaded_text(Document& doc, LoadedText loaded)
{
    std::vector<core::FoldEntry> folds;
    // Asked before the move below, which gives the text away; for a large text the list stays
    // empty and no fold is restored.
    if (loaded.text.is_rope())
        folds = doc.fold_layout.entries;
    doc_replace_text(doc, std::move(loaded));
    if (!folds.empty()) {
        doc.fold_layout.entries = folds_for(doc.text, folds);
        // The entries were assigned directly, so the index built from them must follow.
        core::fold_index_rebuild(doc.fold_layout);
    }
}

} // namespace

bool doc_load_result_applies(const Document& doc, std::uint64_t version, std::string_view path)
{
    return doc.version == version && doc.path && path_equal(*doc.path, path) &&
           !core::doc_is_modified(doc);
}

ReloadApplyOutcome doc_apply_reload(Document& doc, const ReloadTicket& ticket, OpenOutcome outcome)
{
    if (!doc_load_result_applies(doc, ticket.version, ticket.path))
        return {ReloadApplied::Discarded, std::nullopt};
    if (Failure* error = std::get_if<Failure>(&outcome))
        return {ReloadApplied::Failed, std::move(*error)};
    if (LoadedText* text = std::get_if<LoadedText>(&outcome)) {
        install_reloaded_text(doc, std::move(*text));
        return {ReloadApplied::Applied, std::nullopt};
    }
    const PlaceholderFile& placeholder = std::get<PlaceholderFile>(outcome);
    // The empty text carries the file's time and size, so later disk checks compare against the
    // placeholder file; an unknown size counts as 0.
    LoadedText empty;
    empty.modified = placeholder.modified;
    empty.file_size = placeholder.size.value_or(0);
    doc_replace_text(doc, std::move(empty));
    doc.read_only = true;
    doc.unsupported = UnsupportedKind{unsupported_tag_of(placeholder.kind),
                                      placeholder.size.value_or(0), std::nullopt};
    return {ReloadApplied::Replaced, std::nullopt};
}

} // namespace quorv::editor
