#pragma once

#include "quorv-core/editing/operation.h"
#include "quorv-core/result.h"
#include "quorv-editor/document/document.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace quorv::editor {

/// Whether the action may change the document; the reason (a message) when not. Caret motions
/// and selection changes are always allowed.
std::optional<Failure> doc_edit_guard(const Document& doc, const core::EditorAction& action);
/// Converts every line break to `ending` as one undoable change and records the ending.
std::optional<Failure> doc_set_line_ending(Document& doc, core::LineEnding ending);
/// Lays out lines [first, end) again after their width changed without a text change.
void doc_relayout_lines(Document& doc, std::uint64_t first, std::uint64_t end);
/// (first line, last line) of the chars between the two positions; a range ending at the start
/// of a later line does not include that line.
std::pair<std::uint64_t, std::uint64_t> text_line_span_of_range(const core::DocText& text,
                                                                CharIndex a, CharIndex b);

} // namespace quorv::editor
