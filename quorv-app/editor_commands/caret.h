#pragma once

#include "quorv-core/units.h"

#include <cstdint>

// Placing the caret of the active document and bringing it into view: the operations through
// which navigation features end, and the reveal that follows every editor action.
namespace quorv::editor {
struct Document;
}

namespace quorv::app {

struct WindowState;

/// The active document of the window; none without an active tab.
editor::Document* editor_active_document(WindowState& window);
/// The active document when it shows its text and has loaded; none otherwise.
editor::Document* editor_text_document(WindowState& window);

/// The height of one editor row in logical pixels.
float editor_line_height(const WindowState& window);
/// Whole rows that fit the editor's text area, at least 1.
std::uint64_t editor_view_rows(const WindowState& window);
/// Keeps the active document's scroll line within its range after the rows or their height
/// changed.
void editor_clamp_scroll(WindowState& window);

/// Sets the primary selection of the active document (other cursors stay), forgets the goal
/// column, reveals the caret, stamps the input time and asks for a repaint. The last three
/// happen without an active document too.
void editor_set_selection(WindowState& window, CharIndex anchor, CharIndex head);

/// Selects `length` chars from line:column of the active document (clamped to its text) with
/// the caret at their end, and scrolls the line to a third of the view; the editor takes the
/// focus. A document still loading gets the selection once it has loaded.
void editor_go_to_selection(WindowState& window, std::uint64_t line, std::uint64_t column,
                            std::uint64_t length);
/// The same at once, whether or not the document has loaded.
void editor_go_to_selection_now(WindowState& window, std::uint64_t line, std::uint64_t column,
                                std::uint64_t length);

/// Whether `editor_scroll_to_offset` leaves a line that is already in view alone.
enum class KeepVisible : bool {
    No = false,
    Yes = true,
};
/// Scrolls the active document so that `line` stands at `fraction` of the view's height,
/// opening a fold that hides it. With `KeepVisible::Yes` a line on a row above the view's
/// last row stays where it is.
void editor_scroll_to_offset(WindowState& window, std::uint64_t line, KeepVisible keep,
                             float fraction);

/// Scrolls the active document so that its caret shows with a margin: one row (or the sticky
/// header rows) above it and two rows below it, and four columns to either side; opens folds
/// that hide the selection's ends.
void editor_reveal_caret(WindowState& window);

} // namespace quorv::app
