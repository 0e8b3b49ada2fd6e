/*
 * Replaces chosen matches in a file that need not be open and writes it back.
 * replace_in_file_on_disk turns the path into a key, takes that key's lock, loads a document and
 * hands it to replace_in_opened_document, which edits it through replace_matches_in_doc and saves
 * it if the disk copy still has the loaded time and size. The lock registry is the state shared
 * between threads. Positions arrive as line and column triples and become char ranges, then byte
 * offsets for the matcher.
 */
#include "quorv-editor/find/replace_in_files.h"

#include "quorv-backend/fs/backend.h"
#include "quorv-backend/target.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-editor/load/load.h"
#include "quorv-editor/load/load_result.h"
#include "quorv-editor/load/open_check_unsupported.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-editor/save/save_document.h"

#include <algorithm>

namespace quorv::editor {

namespace {

// The mutex guards the list and not the files. Entries hold weak pointers, so a file's lock lives
// just as long as some job holds the pointer from file_path_lock.
struct FilePathLocks {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::weak_ptr<std::mutex>>> entries;
};

FilePathLocks& file_path_locks()
{
    static FilePathLocks locks;
    return locks;
}

// The document of a file that is not open, loaded as on a first open; a failure is shown as
// the placeholder text a tab of the file would show.
Result<Document> doc_open_for_replace(const std::string& path)
{
    LoadResult loaded = doc_load_text(path, AllowBinary::No, search::TextEncoding::utf8(), nullptr);
    if (!loaded.ok())
        return display_unsupported_kind(unsupported_from_open_error(loaded.failure()));
    Document doc = doc_new(detached_document_id, core::Rope());
    doc.path = path;
    doc_install_text(doc, std::move(loaded).value());
    return doc;
}

} // namespace

std::vector<core::CharSpan> match_ranges_sorted(const Document& doc,
                                                std::vector<core::LineColumns> matches)
{
    std::vector<core::CharSpan> ranges;
    core::LineColumnRanges converted =
        core::text_ranges_from_line_columns(doc.text, std::move(matches));
    while (std::optional<core::CharSpan> range = converted.next())
        ranges.push_back(*range);
    // std::unique drops equal neighbours, so duplicates must be adjacent first: (5, 8), (1, 3),
    // (5, 8) becomes (1, 3), (5, 8).
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const core::CharSpan& a, const core::CharSpan& b) {
                         return a.start != b.start ? a.start < b.start : a.end < b.end;
                     });
    ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
    return ranges;
}

Result<std::uint64_t> replace_matches_in_doc(Document& doc, const ReplaceRequest& request,
                                             std::vector<core::LineColumns> matches)
{
    if (std::optional<Failure> read_only = doc_read_only_message(doc))
        return std::move(*read_only);
    const core::Rope* rope = doc.text.find_rope();
    if (!rope)
        return Failure::message("editor-file-read-only");
    Result<search::SearchMatcher> matcher =
        search::build_search_matcher(request.search, request.options);
    if (!matcher.ok())
        return matcher.failure();
    std::vector<core::CharSpan> ranges = match_ranges_sorted(doc, std::move(matches));
    std::string text = rope->to_string();
    std::vector<core::Edit> edits;
    CharIndex previous_end(0);
    for (const core::CharSpan& range : ranges) {
        // Overlapping ranges cannot both be replaced; the first one wins.
        if (range.start < previous_end || range.start == range.end)
            continue;
        std::size_t start = rope->char_to_byte(range.start).value();
        std::size_t end = rope->char_to_byte(range.end).value();
        // The matcher counts bytes and the ranges count chars: in "café old" the match starts at
        // char 5 but byte 6. A hit that starts later or ends elsewhere means the text no longer
        // matches there, and the range is skipped.
        std::optional<search::MatchRange> found = search::matcher_find_at(*matcher, text, start);
        if (!found || found->start != start || found->end != end)
            continue;
        edits.push_back(
            core::Edit{text.substr(start, end - start), request.replacement, range.start});
        // Moves on for accepted matches alone, so a stale range does not block one that overlaps
        // it. After 0 to 3, a range from 2 is skipped and one from 3 is kept.
        previous_end = range.end;
    }
    if (edits.empty())
        return std::uint64_t{0};
    // Last match first, so every start counts in the text as loaded.
    std::reverse(edits.begin(), edits.end());
    std::uint64_t count = edits.size();
    core::HistoryEntry entry;
    entry.before_primary = doc.selection;
    // After the reversal the last edit is the first match in the text, whose start no other edit
    // shifts.
    entry.after_primary = core::SelRange::caret(edits.back().start);
    entry.time = core::doc_now(doc);
    entry.edits = std::move(edits);
    core::doc_apply_transaction(doc, std::move(entry), core::ForceMerge::No);
    return count;
}

Result<std::uint64_t> replace_in_opened_document(Document& doc, const ReplaceRequest& request,
                                                 std::vector<core::LineColumns> matches)
{
    QUORV_TRY(std::uint64_t count, replace_matches_in_doc(doc, request, std::move(matches)));
    if (count == 0 || !doc.path)
        return count;
    backend::IoResult<backend::BackendMetadata> now = backend::backend_metadata(*doc.path);
    if (!now.ok())
        return now.failure();
    // The document already holds the replacement when this fails; the file is what stays
    // untouched.
    if (now->modified != doc.disk_mtime || now->size != doc.disk_size)
        return Failure::message("editor-original-changed");
    Result<void> saved = doc_save(doc);
    if (!saved.ok())
        return saved.failure();
    return count;
}

backend::IoResult<std::string> replace_file_key(const std::filesystem::path& path)
{
    // std::filesystem::canonical would look a remote path up on this machine.
    if (backend::path_is_remote(path))
        return path.string();
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::canonical(path, error);
    if (error)
        return backend::IoError(backend::io_error_kind_from_errno(error.value()), error.message());
    return canonical.string();
}

std::shared_ptr<std::mutex> file_path_lock(const std::string& key)
{
    FilePathLocks& locks = file_path_locks();
    // Search and insert happen under one guard; otherwise two threads could each create a lock for
    // the same key.
    std::lock_guard guard(locks.mutex);
    for (auto& [path, weak] : locks.entries) {
        if (path_equal(path, key)) {
            if (std::shared_ptr<std::mutex> alive = weak.lock())
                return alive;
        }
    }
    std::erase_if(locks.entries, [](const auto& entry) { return entry.second.expired(); });
    auto lock = std::make_shared<std::mutex>();
    locks.entries.emplace_back(key, lock);
    return lock;
}

Result<std::uint64_t> replace_in_file_on_disk(const std::filesystem::path& path,
                                              const ReplaceRequest& request,
                                              std::vector<core::LineColumns> matches)
{
    backend::IoResult<std::string> key = replace_file_key(path);
    if (!key.ok())
        return key.failure();
    std::shared_ptr<std::mutex> lock = file_path_lock(*key);
    std::lock_guard hold(*lock);
    // Loading waits for the lock, so a second job sees what the first one saved. The key, not the
    // given path, is opened, so a symbolic link is resolved and the save goes to its target.
    QUORV_TRY(Document doc, doc_open_for_replace(*key));
    return replace_in_opened_document(doc, request, std::move(matches));
}

} // namespace quorv::editor
