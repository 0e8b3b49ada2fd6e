/*
 * Turns a document that waits for its file into a loaded one in three steps. doc_load_request
 * copies what the load needs out of the document, doc_load_request_run reads the file without
 * touching any document, and docs_apply_load_result finds the document by id and replaces it with
 * the finished one. Since the middle step works on the request alone, the document may change or
 * close meanwhile, which the last step checks. doc_open_from_disk stands apart and returns a
 * detached document directly.
 */
#include "quorv-editor/load/load_result.h"

#include "quorv-core/editing/cursors.h"
#include "quorv-editor/document/preview_kind.h"
#include "quorv-editor/load/open_check_unsupported.h"

#include <algorithm>

namespace quorv::editor {

namespace {

// The part after the last slash: "a/b.txt" gives "b.txt". A path ending in a slash or a name that
// is not UTF-8 gives none, and callers then skip language detection.
std::optional<std::string> file_name_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || !core::utf8_is_valid(name))
        return std::nullopt;
    return name;
}

} // namespace

std::optional<DocLoadRequest> doc_load_request(const std::vector<Document>& docs, std::size_t index)
{
    if (index >= docs.size() || !docs[index].load_pending || !docs[index].path)
        return std::nullopt;
    const Document& doc = docs[index];
    DocLoadRequest request;
    request.path = *doc.path;
    request.chosen_encoding = doc.chosen_encoding;
    // Each request gets its own progress, so cancelling one load does not affect another.
    request.progress = std::make_shared<LoadProgress>();
    request.document_id = doc.id;
    request.force_text = doc.load_force;
    request.hex_view = doc.load_hex;
    request.allow_missing = doc.load_allow_missing;
    return request;
}

DocLoadResult doc_load_request_run(const DocLoadRequest& request,
                                   const LoadEnvironment& environment)
{
    EditorConfigSettings editorconfig = editorconfig_for_path(request.path);
    DocLoadResult result = doc_load_request_content(request, environment);
    // Set last because doc_load_request_content builds its result from scratch.
    result.editorconfig = std::move(editorconfig);
    return result;
}

DocLoadResult doc_load_request_content(const DocLoadRequest& request,
                                       const LoadEnvironment& environment)
{
    DocLoadResult result;
    result.path = request.path;
    result.chosen_encoding = request.chosen_encoding;
    result.document_id = request.document_id;
    result.allow_missing = request.allow_missing;
    // The hex view takes precedence: forced text and a chosen encoding play no part in this
    // branch.
    if (request.hex_view) {
        result.content = HexContent{
            std::make_unique<HexView>(hex_view_open(request.path, environment.executor))};
        return result;
    }
    OpenOutcome outcome =
        doc_classify_and_load(request.force_text, request.path, request.path,
                              request.chosen_encoding, request.progress, environment);
    // The outcome and the result's content are different variants, the latter also holding hex
    // content, so the held alternative is moved across by type.
    std::visit([&](auto&& content) { result.content = std::move(content); }, std::move(outcome));
    return result;
}

// Makes a document from whatever the load produced. A failure does not get lost or thrown: it
// becomes a read-only document whose unsupported kind describes the error, so the caller has a
// document to show in every case.
Document doc_from_load_result(std::uint64_t id, const std::string& path, DocLoadResult result)
{
    Document doc = doc_new(id, core::Rope());
    doc.editorconfig = result.editorconfig;
    if (LoadedText* text = std::get_if<LoadedText>(&result.content)) {
        doc_install_text(doc, std::move(*text));
    } else if (const Failure* error = std::get_if<Failure>(&result.content)) {
        doc.read_only = true;
        doc.unsupported = unsupported_from_open_error(*error);
    } else if (const PlaceholderFile* placeholder = std::get_if<PlaceholderFile>(&result.content)) {
        doc.read_only = true;
        const UnsupportedTag tag = unsupported_tag_of(placeholder->kind);
        doc.unsupported = UnsupportedKind{tag, placeholder->size.value_or(0), std::nullopt};
        doc.disk_mtime = placeholder->modified;
        if (tag == UnsupportedTag::Image)
            doc.image_preview = RenderState{};
        if (tag == UnsupportedTag::Workbook) {
            doc.table_view = std::make_unique<TableViewState>();
            doc.table_view->version = doc.version;
        }
    } else if (HexContent* hex = std::get_if<HexContent>(&result.content)) {
        doc.read_only = true;
        doc.hex_view = std::move(hex->view);
    }
    if (const std::optional<std::string> name = file_name_of(path))
        doc_detect_language(doc, *name);
    doc.path = path;
    return doc;
}

// Loads on the calling thread with UTF-8 as the hint. Unlike doc_from_load_result, a binary file
// or a read error is returned as a failure and no document is made.
Result<Document> doc_open_from_disk(const std::string& path)
{
    QUORV_TRY(LoadedText loaded,
              doc_load_text(path, AllowBinary::No, search::TextEncoding::utf8(), nullptr));
    Document doc = doc_new(detached_document_id, core::Rope());
    doc.editorconfig = editorconfig_for_path(path);
    doc_install_text(doc, std::move(loaded));
    if (const std::optional<std::string> name = file_name_of(path))
        doc_detect_language(doc, *name);
    doc.path = path;
    return doc;
}

void doc_set_bookmarks(Document& doc, std::vector<std::uint64_t> lines)
{
    const std::uint64_t last = core::text_len_lines(doc.text) - 1;
    std::erase_if(lines, [&](std::uint64_t line) { return line > last; });
    // Sorting comes first because std::unique only drops neighbours: in a three-line text, 5, 2,
    // 0, 2 loses 5, sorts to 0, 2, 2 and ends as 0, 2.
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    doc.bookmarks = std::move(lines);
}

std::pair<bool, std::size_t> docs_apply_load_result(DocumentSet& set, DocLoadResult result)
{
    const std::optional<std::size_t> index = docs_find_id(set, result.document_id);
    // The result is dropped when its document was closed, no longer waits for a load or now has
    // another path; the index returned is then one past the last document.
    if (!index || !set.docs[*index].load_pending || !set.docs[*index].path ||
        !path_equal(*set.docs[*index].path, result.path))
        return {false, set.docs.size()};
    Document& old = set.docs[*index];
    const Failure* error = std::get_if<Failure>(&result.content);
    const bool missing =
        error != nullptr && error->kind<backend::IoErrorKind>() == backend::IoErrorKind::NotFound;
    Document fresh;
    // The permission may come from the request or have been set on the document since. A missing
    // file then opens as an empty, editable document instead of an error, and takes its line
    // ending from the editor configuration if that names one.
    if (missing && (result.allow_missing || old.load_allow_missing)) {
        fresh = doc_new(old.id, core::Rope());
        fresh.editorconfig = result.editorconfig;
        if (const std::optional<std::string> name = file_name_of(result.path))
            doc_detect_language(fresh, *name);
        fresh.path = result.path;
        if (const std::optional<core::LineEnding> ending = result.editorconfig.end_of_line)
            fresh.line_ending = *ending;
    } else {
        // Both are copied because the call below moves the whole result away; the encoding is put
        // back for the check after the branches.
        const std::string path = result.path;
        const std::optional<search::TextEncoding> chosen = result.chosen_encoding;
        fresh = doc_from_load_result(old.id, path, std::move(result));
        result.chosen_encoding = chosen;
    }
    if (result.chosen_encoding)
        fresh.chosen_encoding = result.chosen_encoding;
    if (!fresh.unsupported && !fresh.special_title) {
        if (const std::optional<PreviewKind> kind = doc_preview_kind(fresh)) {
            const std::uint8_t mode = set.default_view_modes[static_cast<std::size_t>(*kind)];
            // Mode 0 stands for no stored default and leaves the document's view mode alone.
            if (mode != 0)
                doc_set_view_mode(fresh, static_cast<ViewMode>(mode));
        }
    }
    if (!fresh.unsupported && fresh.path) {
        // Waiting bookmarks are used once and then erased. A document that came out unsupported
        // skips this, so its entries remain in the set for a later load of the same path.
        if (auto it = set.pending_bookmarks.find(*fresh.path); it != set.pending_bookmarks.end()) {
            doc_set_bookmarks(fresh, std::move(it->second));
            set.pending_bookmarks.erase(it);
        }
        if (auto it = set.pending_folds.find(*fresh.path); it != set.pending_folds.end()) {
            if (set.block_scopes) {
                const std::vector<core::LineRange> scopes =
                    set.block_scopes(fresh, doc_tab_width(fresh, set.default_tab_width));
                // Folds are restored against the block scopes of the freshly loaded text, measured
                // with this document's tab width.
                doc_fold_ranges_restore(fresh, it->second, scopes);
            }
            set.pending_folds.erase(it);
        }
    }
    // The new document is complete, view mode, bookmarks and folds included, before it takes the
    // old one's place under the same id.
    doc_replace(old, std::move(fresh));
    return {true, *index};
}

// Runs the three steps in a row on the calling thread, which blocks until the file is read. An
// index out of range or a document not waiting for a load is left alone.
void docs_load_now(DocumentSet& set, std::size_t index, const LoadEnvironment& environment)
{
    const std::optional<DocLoadRequest> request = doc_load_request(set.docs, index);
    if (!request)
        return;
    docs_apply_load_result(set, doc_load_request_run(*request, environment));
}

} // namespace quorv::editor
