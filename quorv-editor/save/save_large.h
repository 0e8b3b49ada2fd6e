#pragma once

#include "quorv-backend/fs/reader.h"
#include "quorv-editor/load/load.h"
#include "quorv-editor/save/save.h"

#include <memory>
#include <variant>

namespace quorv::editor {

/// The file behind a large text, as the changed check needs it: the text's own original, or,
/// for a text read from a decoded UTF-8 copy, the file on disk it was decoded from, and the
/// disk state recorded when the document was loaded or last saved.
struct LargeSource {
    /// The file on disk of a decoded copy (`LoadedText::decoded_from`); none otherwise.
    std::shared_ptr<const core::OriginalFile> identity;
    DiskState recorded;
};

/// Whether the file behind the text differs from what was recorded. A file that only grew
/// (its old tail still in place) counts as unchanged; a remote file must match the recorded
/// size and modification time exactly. The state is read from the open reader, not the path.
bool large_original_changed(const core::LargeText& text, const LargeSource& source);

/// Writes the whole text, encoded, into the sink (the UTF-16 mark first; never the UTF-8 one).
/// Fails with "editor-large-original-truncated" when the original could not be read to its
/// end and with "editor-original-changed" when it changed while it was copied.
Result<void> large_write_to_sink(const core::LargeText& text, const LargeSource& source,
                                 backend::ByteSink& sink, const search::TextEncoding& encoding);

/// Whether `large_write_file` checks the original before it writes (the save job has done so
/// when it was made).
enum class CheckFirst : bool {
    No = false,
    Yes = true,
};

/// Saves a large text to a local or remote target through a temporary file (never in place:
/// a target with several links or another owner fails with "editor-large-identity").
Result<backend::BackendMetadata> large_write_file(const core::LargeText& text,
                                                  const LargeSource& source,
                                                  const std::filesystem::path& target,
                                                  const search::TextEncoding& encoding,
                                                  CheckFirst check = CheckFirst::Yes);

/// What the save command hands to a background save job.
struct SaveJob {
    struct RopeForm {
        DiskState disk;
        /// A snapshot: later edits of the document do not change it.
        core::Rope rope;
        std::shared_ptr<const search::EscapeRecord> escape_record;
    };
    struct LargeForm {
        /// The job's own copy of the text.
        core::LargeText text;
        LargeSource source;
    };
    std::variant<RopeForm, LargeForm> form;
    search::TextEncoding encoding;
    std::filesystem::path document_path;
    /// Canonical when local.
    std::filesystem::path target_path;
    std::uint64_t history_marker = 0;
    std::uint64_t version = 0;
    /// Where loading the saved large file again may put its copies (a remote file is read
    /// from a copy in the cache) and who helps it index.
    LoadEnvironment environment;
};

struct SaveJobResult {
    Result<backend::BackendMetadata> outcome =
        save_failure(backend::IoErrorKind::Other, "editor-temp-file-failed");
    /// Large form after a successful save: the saved file loaded again with the job's
    /// encoding, for the document to continue from.
    std::optional<LoadedText> reloaded;
    /// Rope form on a conflict: the file's state as found.
    std::optional<DiskState> disk_seen;
    std::filesystem::path document_path;
    std::uint64_t history_marker = 0;
    std::uint64_t version = 0;
};

/// Runs one save on a background thread: a rope after comparing the file with the recorded
/// state, a large text followed by loading the saved file again. Touches no window state.
SaveJobResult doc_save_job(SaveJob job);

} // namespace quorv::editor
