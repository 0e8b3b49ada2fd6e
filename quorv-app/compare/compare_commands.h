#pragma once

#include "quorv-app/compare/compare_view.h"

#include <cstddef>
#include <memory>
#include <string>

// The commands that compare the active document with the clipboard or with its saved file,
// the compare tab they open, and copying changes from a compare tab into the open document
// one side shows, with Undo and Redo of those copies from the compare tab.
namespace quorv::app {

struct WindowState;

/// True when the active tab shows a text that can be compared; otherwise a notice says why.
bool compare_guard(WindowState& window);

/// The document (or its selection) against the clipboard's text, read without waiting.
void cmd_compare_with_clipboard(WindowState& window);
/// The document against its file as saved, read and compared on a job.
void cmd_compare_with_saved(WindowState& window);

/// Shows the comparison in the compare tab with that title (reused) or a new one, with the
/// first change selected; returns the tab's index.
std::size_t open_compare_tab(WindowState& window, std::string title,
                             std::unique_ptr<CompareView> view);

/// Copies the change at the compare tab's caret into side `to` (0 left, 1 right) when that side
/// shows an open document: one undoable edit there, then the comparison is made again. False
/// when the active tab is no compare tab.
bool compare_copy_hunk(WindowState& window, int to);

/// Undo (or Redo) in a compare tab: takes back (or makes again) the newest copy this tab made,
/// unless its document was edited since. False when the active tab is no compare tab, so the
/// command goes to the editor.
bool compare_copy_undo(WindowState& window, bool redo);

} // namespace quorv::app
