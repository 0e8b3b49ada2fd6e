#pragma once

#include "quorv-editor/document/document.h"
#include "quorv-editor/document/loaded_text.h"

// Putting a whole new text into a document: after a load, a reload, or a change of how the file
// is decoded.
namespace quorv::editor {

/// Installs new text, keeping the history.
void doc_install_text(Document& doc, LoadedText loaded);
/// Installs new text as a full reload: a fresh history, the caret kept at its line and
/// column, selections clamped.
void doc_replace_text(Document& doc, LoadedText loaded);

} // namespace quorv::editor
