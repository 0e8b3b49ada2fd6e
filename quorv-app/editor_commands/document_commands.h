#pragma once

#include "quorv-editor/editing/bookmarks.h"

// Commands on the active document as a whole: its indentation, its bookmarks, its read-only
// lock (and the window's for every document), and cutting to the end of the line. Each shows
// why it refused in a notice; a missing active document makes each do nothing. Event-loop
// thread only.
namespace quorv::app {

struct WindowState;

/// Indent Using Spaces / Tabs: the document's indentation choice at its present width; the
/// text stays as it is.
void cmd_indent_using(WindowState& window, bool tabs);

/// Convert Indentation to Spaces / Tabs: every line's indentation rewritten as one undo step,
/// then the choice set as by `cmd_indent_using`.
void cmd_convert_indentation(WindowState& window, bool to_tabs);

/// Detect Indentation: forgets the user's choice and judges the text again.
void cmd_detect_indentation(WindowState& window);

/// Toggle (or add, or remove) the bookmark of the caret's line, with a notice of what changed.
void cmd_bookmark_set(WindowState& window, editor::BookmarkSet mode);

/// Next / Previous Bookmark: the caret goes to the start of the next (previous) bookmarked
/// line, wrapping around.
void cmd_bookmark_step(WindowState& window, bool forward);

/// List Bookmarks: the bookmarked lines in a menu over the editor (one goes there at once).
void cmd_bookmark_list(WindowState& window);

/// Clear All Bookmarks, with the count removed.
void cmd_bookmark_clear(WindowState& window);

/// Toggle Read-Only: the user's lock of the active document, unless the document is read-only
/// for a reason of its own (which is shown instead).
void cmd_read_only_toggle(WindowState& window);

/// Read-only for every document of the window, and for documents opened later.
void cmd_read_only_all_set(WindowState& window, bool value);

/// Cut to Line End: the selection, or from the caret to the end of its line (the line break
/// when the caret stands at the end), deleted and put on the clipboard.
void cmd_cut_to_line_end(WindowState& window);

} // namespace quorv::app
