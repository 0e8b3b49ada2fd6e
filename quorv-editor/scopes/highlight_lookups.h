#pragma once

#include "quorv-core/editing/document.h"
#include "quorv-editor/layout/block_header.h"

#include <cstdint>

// The continuation test the scope rules take from a document's highlight cache: whether a
// line begins inside a block comment or a multi-line string. The line is made available
// through the highlight progress (continuing the cache near it, a small window far from it),
// never by highlighting the whole text. Token kinds at positions are `token_kinds_at`.
namespace quorv::editor {

/// Whether the line begins inside a multi-line construct according to the document's highlight
/// cache; false without one.
bool doc_line_in_continuation(core::Document& doc, std::uint64_t line);
/// The same as a continuation test bound to the document, which must outlive it.
LineFlag doc_continuation_test(core::Document& doc);

} // namespace quorv::editor
