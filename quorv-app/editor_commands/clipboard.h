#pragma once

#include "quorv-app/app/clipboard.h"

// Copy, cut and paste of the active document's text through the window's clipboard slot.
namespace quorv::app {

struct WindowState;

enum class CopyMode : bool {
    Copy = false,
    Cut = true,
};
/// Copies the selected text of every cursor, one per line; when every cursor is a caret, the
/// whole lines they stand on (pasted back at line starts). Cut then deletes what was copied.
void editor_copy(WindowState& window, CopyMode mode);

/// Inserts the clipboard's text at every cursor: the window's own whole-line copy goes to the
/// start of each caret's line. Without a system clipboard the window's own copy is pasted.
/// The text may arrive later: it goes in at the cursors of that moment, and only while the
/// document it was asked for is still the active one.
void editor_paste(WindowState& window);

} // namespace quorv::app
