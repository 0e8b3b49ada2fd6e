#pragma once

#include "quorv-core/editing/operation.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// Renaming a name in place: the occurrences of the name in one document are linked, and typing
// inside the primary occurrence changes all of them at once. Keys reach the rename through
// `editor_apply_action` while it runs.
namespace quorv::app {

struct WindowState;

/// Starts a rename of the active document over `ranges` ((start, end) chars in text order, all
/// holding the same name) with `primary` the occurrence the caret is in; the primary occurrence
/// is selected. False without an active document showing its text or with no range.
bool inline_rename_start(WindowState& window,
                         std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges,
                         std::size_t primary);

/// Starts a rename of the word at the caret over its whole-word occurrences in the active
/// document. False when the caret is on no word.
bool inline_rename_start_at_caret(WindowState& window);

/// Ends the rename when its document is no longer the active one, was changed by anything but
/// the rename, or the caret left the primary occurrence.
void inline_rename_revalidate(WindowState& window);

/// Ends the rename, keeping the new name.
void inline_rename_commit(WindowState& window);

/// Ends the rename, putting the name it started from back into every occurrence and the
/// selection from before it back.
void inline_rename_cancel(WindowState& window);

/// Offers an editor action to a running rename. True when the rename took it (or dropped it
/// on purpose); false when the action goes on to the document as usual.
bool inline_rename_take_action(WindowState& window, const core::EditorAction& action);

/// The occurrences the editor view marks while a rename of the given document runs; empty
/// otherwise.
std::vector<std::pair<std::uint64_t, std::uint64_t>>
inline_rename_marked_ranges(const WindowState& window, std::uint64_t document_id);

} // namespace quorv::app
