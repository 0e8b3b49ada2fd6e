#pragma once

#include "quorv-editor/find/find_scan.h"
#include "quorv-editor/view/text_area.h"

#include <cstdint>
#include <optional>
#include <span>

// What the window adds to a pane's editor view: the find bar's matches, the highlighted words,
// the rename's occurrences, and the char the caret's hint card hangs from.
namespace quorv::app {

struct WindowState;

/// The find bar's matches and match lines when it shows them for this document: the bar is
/// open and its results belong to the document's current text.
const editor::FindState* find_shown_for(const WindowState& window, const editor::Document& doc);

/// Fills the pane view's boxed ranges, and in the active pane the hint card's anchor. The
/// view borrows the find bar's match list for the frame.
void editor_marks_fill(const WindowState& window, const editor::Document& doc, bool active,
                       editor::EditorPaneView& view);

} // namespace quorv::app
