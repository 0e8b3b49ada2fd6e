#pragma once

#include "quorv-core/editing/document.h"
#include "quorv-core/editing/operation.h"
#include "quorv-core/result.h"

#include <cstdint>
#include <optional>
#include <string>

// Spreading an editor action over every cursor of a document: motions move each cursor on its
// own; edits run group by group from the end of the text towards its start and become one
// history entry.
namespace quorv::core {

/// The most selected text, in bytes, that an edit of all cursors takes (16 MiB). Beyond it a
/// replacement keeps a snapshot of the old text instead of the removed strings.
inline constexpr std::uint64_t selection_edit_limit_bytes = 16ull * 1024 * 1024;

/// Applies the action at every live cursor. A single cursor, undo and redo go straight to
/// `action_apply_single`. An edit refused (read-only document, selection too large) changes
/// nothing; callers tell a text change by the document version.
void cursors_apply_motion(Document& doc, const EditorAction& action, std::uint64_t page_rows,
                          std::uint64_t tab_width, AutoPairOptions options);

/// The text an action puts in place of every selection: typed and inserted text converted to
/// the document's line ending, the line ending for a new line, nothing for the two deletions;
/// none for every other kind.
std::optional<std::string> action_replacement_text(LineEnding ending, const EditorAction& action);

/// "editor-selection-too-large-to-edit" when the action is an edit and the selected text of
/// all cursors is over the limit, unless it replaces every selection by a text and the history
/// holds no checkpoint (the snapshot path takes those); none when the edit may run.
std::optional<Failure> selection_size_guard(const Document& doc, const EditorAction& action);

} // namespace quorv::core
