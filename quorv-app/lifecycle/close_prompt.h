#pragma once

#include "quorv-app/app/modal_dialog.h"
#include "quorv-app/lifecycle/lifecycle.h"

namespace quorv::app {

/// The dialog of a window's close prompt: the documents with unsaved changes named, and the
/// buttons Save (Enter), Don't Save (Control+D) and Cancel (Escape), which answer the prompt.
ModalDialog close_prompt_dialog(Lifecycle& life, const WindowState& window,
                                const ClosePrompt& prompt);

/// Shows close prompts as the windows' modal dialogs; a prompt whose dialog went away
/// unanswered counts as cancelled.
void close_prompt_install(Lifecycle& life);

} // namespace quorv::app
