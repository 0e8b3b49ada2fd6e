#pragma once

#include "quorv-core/text/doc_text.h"
#include "quorv-core/text/indent.h"

// How a document text is indented, judged from its first 2,000 lines.
namespace quorv::editor {

/// Reads at most 2,000 lines of at most 128 bytes each, so it costs the same on any size of
/// text; a large text is read through its line walk.
core::DetectedIndent detect_indentation(const core::DocText& text);

} // namespace quorv::editor
