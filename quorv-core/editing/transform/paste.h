#pragma once

#include "quorv-core/editing/action_options.h"
#include "quorv-core/editing/document.h"
#include "quorv-core/editing/history.h"

#include <optional>
#include <string_view>

namespace quorv::core {

/// Pastes `text` (line breaks already in the document's form) over the primary selection. A
/// multi-line text pasted into a line's indentation is re-indented: its common indentation is
/// replaced by the indentation in front of the caret.
HistoryEntry paste_text(const Document& doc, std::string_view text);

/// Pastes whole copied lines in front of the head's line; the caret keeps its char.
HistoryEntry paste_lines(const Document& doc, std::string_view text);

/// Moves or copies the selected text to `target` (a char index of the text before the drop);
/// nothing for a caret, a target inside the selection or one past the end.
std::optional<HistoryEntry> drop_text(const Document& doc, DropMode mode, CharIndex target);

} // namespace quorv::core
