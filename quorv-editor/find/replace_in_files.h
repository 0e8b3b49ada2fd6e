#pragma once

#include "quorv-backend/io_error.h"
#include "quorv-core/result.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-editor/document/document.h"
#include "quorv-search/matcher.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Project-wide replace edits files that are not open: each is loaded with the normal loader
// (keeping its encoding, line endings and escapes), the chosen matches are replaced as one
// edit, and it is saved with the normal save after checking nobody changed it meanwhile.

namespace quorv::editor {

/// One replace, shared by all its files.
struct ReplaceRequest {
    std::string search;
    search::SearchOptions options;
    std::string replacement;
};

/// The matches as (start, end) char ranges, sorted, without duplicates; triples whose line or
/// end lies beyond the text are skipped.
std::vector<core::CharSpan> match_ranges_sorted(const Document& doc,
                                                std::vector<core::LineColumns> matches);

/// Replaces the matches (each must still match the search) as one undoable edit and returns
/// how many were replaced. Fails with the read-only message or the pattern's error: the
/// message shown next to the file.
Result<std::uint64_t> replace_matches_in_doc(Document& doc, const ReplaceRequest& request,
                                             std::vector<core::LineColumns> matches);

/// Replaces in a document loaded from its file, then saves it unless the file changed on disk
/// since it was loaded ("editor-original-changed"). Nothing is written when nothing matched.
Result<std::uint64_t> replace_in_opened_document(Document& doc, const ReplaceRequest& request,
                                                 std::vector<core::LineColumns> matches);

/// Loads, replaces, checks and saves one file, holding that file's lock throughout, so that two
/// jobs on one file (under any of its names) run one after the other. Blocks on the file
/// system; runs on background threads.
Result<std::uint64_t> replace_in_file_on_disk(const std::filesystem::path& path,
                                              const ReplaceRequest& request,
                                              std::vector<core::LineColumns> matches);

/// The key of a file: its canonical path when local, as given when remote.
backend::IoResult<std::string> replace_file_key(const std::filesystem::path& path);

/// The process-wide lock of a file key; the same lock while anyone holds it.
std::shared_ptr<std::mutex> file_path_lock(const std::string& key);

} // namespace quorv::editor
