#pragma once

#include "quorv-app/text_field/input_prompt.h"
#include "quorv-app/text_field/text_field.h"

// The window's side of the text fields: the prompt's life, the keys of the prompt area, and the
// undo, redo and select-all commands on a focused field. Event-loop thread only.
namespace quorv::app {

struct KeyInput;
struct WindowState;

/// Installs the window's one prompt: a previous prompt's field and kind are dropped, the
/// composition is emptied and the prompt takes the focus.
void prompt_open(WindowState& window, InputPromptKind kind, TextField field);

/// Drops the prompt's field (the kind stays); the focus goes back to the editor when the
/// prompt had it.
void prompt_close(WindowState& window);

bool prompt_is_open(const WindowState& window);

/// The go-to-line prompt with its filter, over the active document.
TextField go_to_line_field();

/// The keys of the prompt area: Enter submits, Escape closes, every other key edits the field
/// (the edit's follow-up runs). True when the key was taken.
bool prompt_field_key(WindowState& window, const KeyInput& key);

/// Acts on the prompt by its kind and closes it. Nothing without a prompt.
void prompt_submit(WindowState& window);

/// What follows a change of the focused field's text: the go-to-line prompt moves the caret
/// to the typed position at once.
void field_edited_followup(WindowState& window);

void field_command_undo_redo(WindowState& window, TextField& field, bool undo);
void field_command_select_all(WindowState& window, TextField& field);

/// Typed or committed text into a field, with the follow-up when it changed.
void field_type_text(WindowState& window, TextField& field, std::string_view text);

} // namespace quorv::app
