#pragma once

#include "quorv-core/editing/document.h"
#include "quorv-core/editing/operation.h"

#include <cstdint>

namespace quorv::core {

/// Applies one editor action at every cursor of the document (`cursors_apply_motion`): caret
/// motions, selection expansion and shrinking, undo and redo, and every text-changing
/// operation. `count` is the page height in rows for page motions.
void doc_apply_action(Document& doc, EditorAction action, std::uint64_t count,
                      std::uint64_t tab_width, AutoPairOptions pairs);

/// The same at the primary selection alone: motions move it, edits are computed by
/// `edit_op_transform` and applied by `doc_apply_transaction`.
void action_apply_single(Document& doc, const EditorAction& action, std::uint64_t count,
                         std::uint64_t tab_width, AutoPairOptions pairs);

/// The primary selection after a caret motion (left, right, line start and end, document
/// start and end, select all, jump to bracket); the document is not changed.
SelRange doc_caret_motion(const Document& doc, const EditorAction& action);

/// The run of one word class around a position on its line.
CharSpan text_word_range_at(const DocText& text, CharIndex pos);

} // namespace quorv::core
