#pragma once

// Soft wrap switched from a command: the window's `editor.wordWrap` flips at once, the active
// view wraps (or unwraps) before the next frame so the caret can be kept in view, and the
// setting is written with the other settings changed from keys. Event-loop thread only.
namespace quorv::app {

struct WindowState;

/// Lays the active document out again for the window's `editor.wordWrap` at the size its pane
/// was last painted at (the next frame does it for a pane not painted yet) and scrolls its
/// caret into view.
void word_wrap_apply(WindowState& window);

/// Flips `editor.wordWrap`, applies it and reports the new state.
void word_wrap_toggle(WindowState& window);

} // namespace quorv::app
