#pragma once

#include "quorv-app/app/window_state.h"
#include "quorv-app/lifecycle/quit_sequence.h"
#include "quorv-core/editing/history.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// Saving documents without being asked: after the modified documents have stayed the same for
// a second (`editor.autoSave` "afterDelay"), and when the keyboard leaves the editor for
// another area (any mode but "off"). The saves are the document save's quiet form.

namespace quorv::app {

/// The window's auto-save bookkeeping.
struct AutoSaveState {
    /// The modified documents (id, version) last handed to a save.
    DocumentVersions reported;
    /// The list seen last, and when it is saved if it stays the same.
    std::optional<DocumentVersions> pending;
    std::optional<core::MonoTime> deadline;
    /// The focus area as the last idle step saw it.
    std::optional<FocusArea> previous_focus;
    /// The active tab as the last idle step saw it.
    std::optional<std::uint64_t> previous_tab;
};

/// The modified documents that may be saved (id, version), in document order: modified, with
/// a path, and not in conflict with their file on disk.
DocumentVersions auto_save_candidates(const WindowState& window);

/// What the pause rule decides.
struct AutoSaveDue {
    /// Documents to save now.
    std::vector<std::uint64_t> documents;
    /// When to look again; none when nothing waits.
    std::optional<core::MonoTime> deadline;
};

/// The pause rule: a list of modified documents that has stayed the same for 1 s is saved
/// once; a list already saved is not saved again; any change starts the second again.
AutoSaveDue auto_save_after_delay(AutoSaveState& state, DocumentVersions candidates,
                                  core::MonoTime now);

/// The tab the user left since the last look (another tab is active now, or none), when it
/// still exists; a tab left is saved like the editor losing the focus.
std::optional<std::uint64_t> auto_save_tab_left(AutoSaveState& state, const WindowState& window);

/// Whether the focus moved from the editor to an area that is not one of its fields (find,
/// replace, the line prompt).
bool focus_left_editor(std::optional<FocusArea> previous, FocusArea current);

/// Saves the listed documents that are modified and have a path through the quiet document
/// save; a file deleted on disk meanwhile is not written again but reported
/// ("workspace-deleted-on-disk"). Nothing while a dialog or prompt is open.
void auto_save_documents(WindowState& window, AutoSaveState& state,
                         const std::vector<std::uint64_t>& documents);

} // namespace quorv::app
