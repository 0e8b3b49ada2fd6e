/*
 * Reads files for comparison with other text. One function returns a file's whole text or a
 * message to show, the other reloads an open document's file and adds the edits that lead from the
 * current text to the new one. Both go through doc_load_text, without progress, so these loads
 * cannot be cancelled from here.
 */
#include "quorv-editor/load/load_compare.h"

#include "quorv-backend/fs/backend.h"
#include "quorv-core/diff/line_diff.h"
#include "quorv-editor/load/open_check.h"

namespace quorv::editor {

Result<std::string> doc_load_for_compare(const std::filesystem::path& path,
                                         const search::TextEncoding& hint,
                                         const LoadEnvironment& environment)
{
    backend::IoResult<backend::BackendMetadata> metadata = backend::backend_metadata(path);
    if (!metadata.ok())
        return metadata.failure();
    // A file of exactly 16 MiB still passes, matching the loader's own limit for ropes.
    if (metadata->size > rope_size_limit)
        return Failure::message("editor-large-cannot-compare");
    LoadResult result = doc_load_text(path, AllowBinary::No, hint, nullptr, environment);
    if (!result.ok())
        return open_error_text(result.failure());
    const core::Rope* rope = result->text.find_rope();
    // The file may have grown past the rope limit since its size was read.
    if (!rope)
        return Failure::message("editor-large-cannot-compare");
    return rope->to_string();
}

ReloadResult doc_reload_with_diff(const ReloadRequest& request, const LoadEnvironment& environment)
{
    auto load = [&]() -> LoadResult {
        // A picked encoding wins over the document's own and skips the binary test.
        if (request.forced)
            return doc_reload_with_encoding(request.path, *request.forced, nullptr, environment);
        // A document already open as binary must be allowed again, or its own reload would be
        // refused.
        AllowBinary binary = request.encoding.kind == search::TextEncodingKind::Binary
                                 ? AllowBinary::Yes
                                 : AllowBinary::No;
        return doc_load_text(request.path, binary, request.encoding, nullptr, environment);
    };
    ReloadResult result{load(), request.path, std::nullopt};
    const LoadedText* loaded = result.loaded.ok() ? &result.loaded.value() : nullptr;
    if (!loaded || !request.current)
        return result;
    const core::Rope* rope = loaded->text.find_rope();
    search::TextEncodingKind kind = loaded->encoding.kind;
    if (!rope || kind == search::TextEncodingKind::Lossy ||
        kind == search::TextEncodingKind::Binary)
        return result;
    std::string before = request.current->to_string();
    std::string after = rope->to_string();
    // From here a diff exists even without edits: an empty list says the texts are equal, while no
    // list says they were not compared.
    result.diff.emplace();
    if (before != after)
        *result.diff = core::edits_between_texts(before, after);
    return result;
}

} // namespace quorv::editor
