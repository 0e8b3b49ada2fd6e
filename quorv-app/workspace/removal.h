#pragma once

#include "quorv-editor/document/document.h"
#include "quorv-editor/files/remove.h"

#include <span>
#include <string>
#include <vector>

// Deleting and trashing files from the file tree: the background job, and what the window does
// with its outcome.
namespace quorv::app {

struct WindowState;

/// True when the request removes something for good and must be confirmed as a permanent
/// delete: a delete request, or a trash request holding a remote path anywhere in its list
/// (hosts have no trash, so such a path is deleted).
bool removal_is_permanent(std::span<const std::string> paths, editor::RemovalKind kind);

/// Moves a local path to the desktop trash.
Result<void> desktop_trash_path(const std::filesystem::path& path);

/// Removes the paths on a background job (never on the event loop), each checked to lie inside
/// the workspace right before it goes; `trash_or_delete_done` then runs on the window. Nothing
/// happens without a workspace.
void start_removal(WindowState& window, std::vector<std::string> paths, editor::RemovalKind kind,
                   editor::TrashFunction trash = desktop_trash_path);

/// Applies the outcome: a notice per failed path; the tabs of removed files that hold no
/// unsaved changes close in every pane; the removed paths leave the recent lists and their
/// folders are listed again; a summary says what happened (moved to the trash, or deleted).
void trash_or_delete_done(WindowState& window, std::vector<editor::RemovalOutcome> outcomes);

/// True when the document has a path at or below one of the removed paths and no unsaved
/// changes.
bool doc_under_removed_path(std::span<const std::string> removed, const editor::Document& doc);

/// Drops the recent-file entries at or below the removed paths, keeping the others' order.
void forget_removed_paths(WindowState& window, std::span<const std::string> removed);

} // namespace quorv::app
