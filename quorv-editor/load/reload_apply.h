#pragma once

#include "quorv-editor/document/document.h"
#include "quorv-editor/load/reload.h"

#include <cstdint>

// Applying the re-read of a file that changed under an unmodified document: a file that only
// grew gets its new lines appended, anything else has its text replaced.
namespace quorv::editor {

enum class IncrementalReload : std::uint8_t {
    /// The file's text is what the document holds; only the recorded disk state changed.
    Unchanged,
    /// The whole text was replaced by the file's (a fresh history).
    Replaced,
    /// The new lines were added at the end; history, caret and view stay.
    Appended,
    /// The file is gone: the text stays and the file counts as missing from now on.
    Missing,
    /// The file could not be read or is no text now; nothing changed.
    Failed,
};

/// Whether a re-read still fits the document: the version it was started at and no unsaved
/// changes (a re-read never overwrites edits).
bool doc_incremental_reload_applies(const Document& doc, const AppendReloadResult& result);

/// Applies a re-read that `doc_incremental_reload_applies` accepted. Runs on the event-loop
/// thread.
IncrementalReload doc_apply_incremental_reload(Document& doc, AppendReloadResult result);

/// Records that the document's file is missing: no modification time and no size, so that
/// the file showing up again counts as a change.
void doc_record_missing(Document& doc);

} // namespace quorv::editor
