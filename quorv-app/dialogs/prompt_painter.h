#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-app/text_field/input_prompt.h"

#include <string>

// The small input dialog that shows the window's prompt over the editor area.
namespace quorv::app {

struct WindowState;

/// Where the prompt's dialog goes in the editor area: 8 px below its top, centred, 320 px wide
/// for the go-to prompts and 480 px for the others, never closer than 20 px to the area's
/// sides; 36 px high.
Rect input_dialog_rect(const Rect& area, PromptTag tag);

/// The title, placeholder and right-hand hint of a prompt kind; empty for the Vim kinds, which
/// the status bar shows.
struct PromptTexts {
    std::string title;
    std::string placeholder;
    std::string hint;
};
PromptTexts prompt_texts(const WindowState& window, const InputPromptKind& kind);

/// Whether a prompt of the kind is drawn as the small input dialog.
bool prompt_has_dialog(PromptTag tag);

/// Whether an overlay covers a point, so that the panes under it ignore it: every point while
/// a dialog, a context menu or a form panel is open, else the points of the open picker's box.
bool point_in_picker(const WindowState& window, float x, float y);

/// A pointer press on the prompt's dialog: on its field it places the caret and starts a drag
/// (double click a word, triple click all). True when the point lies on the dialog, which takes the
/// press.
bool prompt_pointer_press(WindowState& window, float x, float y);

/// Pointer motion while a press on the prompt's field is held: the selection follows the
/// pointer. True when a drag of the field took the motion.
bool prompt_pointer_drag(WindowState& window, float x);

/// The pointer button went up: a drag of the prompt's field ends.
void prompt_pointer_release(WindowState& window);

} // namespace quorv::app
