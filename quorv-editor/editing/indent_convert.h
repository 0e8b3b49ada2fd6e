#pragma once

#include "quorv-core/editing/document.h"
#include "quorv-core/editing/edit.h"
#include "quorv-core/text/doc_text.h"

#include <cstdint>
#include <vector>

// Rewriting the leading white space of every line between tabs and spaces, and the document's
// indentation choice that goes with it.
namespace quorv::editor {

/// One edit per line whose indentation changes, in text order, each positioned in the text the
/// edits before it left. To tabs: a line whose indentation holds at least `width` spaces, or a
/// tab after a space, becomes (columns / width) tabs and (columns % width) spaces; tabs
/// followed by fewer than `width` spaces stay. To spaces: an indentation holding a tab becomes
/// that many columns of spaces. `width` 0 counts as 1.
std::vector<core::Edit> indent_convert_edits(const core::DocText& text, bool to_tabs,
                                             std::uint64_t width);

/// Converts the document's indentation as one undo step (the selection carried over the
/// edits) and sets its indentation choice to match; true when the text changed. The caller
/// checks that the document may be edited.
bool doc_convert_indentation(core::Document& doc, bool to_tabs, std::uint64_t width);

/// The indentation choice alone: tabs shown `width` wide, or spaces `width` wide.
void doc_indent_using(core::Document& doc, bool tabs, std::uint64_t width);

} // namespace quorv::editor
