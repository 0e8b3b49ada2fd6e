#pragma once

#include "quorv-app/clipboard/clipboard_service.h"

#include <functional>
#include <string>

// The window's way to the clipboard: reads whose answer comes back to the event loop as a
// window event, and writes that remember the window's own copy.
namespace quorv::app {

struct WindowState;
struct ClipboardSlot;

/// What to do with a read's answer, run on the event loop with the window that asked. It may
/// run long after the read was asked for: it looks the document or field up again and acts on
/// their state of that moment.
using ClipboardDone = std::function<void(WindowState& window, ClipboardReadResult result)>;

/// Reads the clipboard without waiting. The platform clipboard answers later, through a window
/// event that runs `done`; answered within this call are the window's own copy while it is
/// still the clipboard's content, a clipboard that answers at once (tests), and, without any
/// clipboard, the window's own copy. `done` runs at most once (never when the window closed
/// first); a uri-list answer comes with its local paths.
void clipboard_read(WindowState& window, ClipboardRequest request, ClipboardDone done);

/// Writes `text` to the system clipboard. With `remember` the slot keeps a copy as the
/// window's own text, otherwise its own text is forgotten. False without a clipboard or when
/// writing failed.
bool clipboard_write_text(ClipboardSlot& slot, std::string text, bool remember);

} // namespace quorv::app
