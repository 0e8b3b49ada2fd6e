#pragma once

#include <string>

// Copy, cut and paste of the active document's text through the window's clipboard slot.
namespace quorv::app {

struct WindowState;
struct ClipboardSlot;

/// Writes `text` to the system clipboard and advances the slot's generation. With `remember`
/// the slot keeps a copy as the window's own text, otherwise its own text is forgotten. False
/// without a clipboard or when writing failed.
bool clipboard_write_text(ClipboardSlot& slot, std::string text, bool remember);

enum class CopyMode : bool {
    Copy = false,
    Cut = true,
};
/// Copies the selected text of every cursor, one per line; when every cursor is a caret, the
/// whole lines they stand on (pasted back at line starts). Cut then deletes what was copied.
void editor_copy(WindowState& window, CopyMode mode);

/// Inserts the clipboard's text at every cursor: the window's own whole-line copy goes to the
/// start of each caret's line. Without a system clipboard the window's own copy is pasted.
void editor_paste(WindowState& window);

} // namespace quorv::app
