#pragma once

#include "quorv-editor/document/document.h"
#include "quorv-editor/load/open_check.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorv::editor {

/// What a reload job was asked for: the document's version and path when it started.
struct ReloadTicket {
    std::uint64_t version = 0;
    std::string path;
};

enum class ReloadApplied : std::uint8_t {
    /// The document changed, moved or was edited meanwhile; nothing was touched.
    Discarded,
    /// The new text is installed.
    Applied,
    /// The file is no longer text for the editor (an image, a workbook...): a placeholder.
    Replaced,
    /// The reload failed; the document is unchanged and the error is to be reported.
    Failed,
};

struct ReloadApplyOutcome {
    ReloadApplied applied = ReloadApplied::Discarded;
    /// `Failed` only.
    std::optional<Failure> error;
};

/// Whether a load result still fits the document: same version, a path equal to the
/// request's (component by component), and no unsaved changes.
bool doc_load_result_applies(const Document& doc, std::uint64_t version, std::string_view path);

/// Installs a reload finished by a background job: a text replaces the document's text,
/// encoding, escape record and disk state with a fresh history, unmodified (a rope keeps the
/// folds that still fit); a placeholder outcome makes the document a read-only placeholder.
/// Runs on the event-loop thread.
ReloadApplyOutcome doc_apply_reload(Document& doc, const ReloadTicket& ticket, OpenOutcome outcome);

} // namespace quorv::editor
