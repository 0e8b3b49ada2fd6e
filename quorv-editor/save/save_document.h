#pragma once

#include "quorv-editor/document/document.h"
#include "quorv-editor/save/save.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace quorv::editor {

/// Writes the document's text to `target`: a large text through the large-text writer (which
/// checks the original first), a rope through `rope_write_file`.
Result<backend::BackendMetadata> doc_write_file(const Document& doc,
                                                const std::filesystem::path& target);

/// Saves the document to its own path and records the save: the saved marker, no merging into
/// the last undo entry, the new disk state, no conflict. Runs on the caller's thread.
Result<void> doc_save(Document& doc);

/// Writes the document's text to another path and changes nothing in the document.
Result<void> doc_save_to_path(const Document& doc, const std::filesystem::path& path);

/// What the elevated writer needs to finish a save as administrator.
struct HandoverSave {
    std::string document_path;
    /// Canonical for a local path (as stored when that fails), as stored for a remote one.
    std::string target_path;
    /// Becomes the saved marker once the elevated write succeeded.
    std::uint64_t saved_marker = 0;
    std::uint64_t version = 0;
};

/// Writes the text into a private file (in a folder of mode 0700 the caller made) for the
/// elevated writer; the document's saved marker is not changed here.
Result<HandoverSave> doc_save_for_handover(Document& doc,
                                           const std::filesystem::path& private_file);

} // namespace quorv::editor
