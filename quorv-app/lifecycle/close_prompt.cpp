/*
 * Connects the lifecycle's close prompt to the window's modal dialog. `close_prompt_install` sets
 * two hooks on the `Lifecycle`: one builds and opens the dialog, the other tells whether a dialog
 * is still there. The pressed button travels back through the dialog's action to
 * `lifecycle_answer_prompt`.
 */
#include "quorv-app/lifecycle/close_prompt.h"

#include "quorv-app/app/window_state.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-i18n/localization.h"

namespace quorv::app {

ModalDialog close_prompt_dialog(Lifecycle& life, const WindowState& window,
                                const ClosePrompt& prompt)
{
    std::string names;
    std::int64_t count = 0;
    const std::string separator = i18n::format_localized_message_current("common-list-separator");
    for (const auto& [id, version] : prompt.documents) {
        const std::optional<std::size_t> index = editor::docs_find_id(window.docs, id);
        // A document closed since the prompt was made is left out of both the names and the count,
        // so the two stay in step.
        if (!index)
            continue;
        if (!names.empty())
            names += separator;
        names += i18n::format_localized_message_current(
            "workspace-quoted-name", {{"name", editor::doc_title(window.docs.docs[*index])}});
        ++count;
    }
    ModalDialog dialog;
    dialog.title = i18n::format_localized_message_current("workspace-save-prompt-title");
    dialog.text = i18n::format_localized_message_current("workspace-save-prompt-detail",
                                                         {{"names", names}, {"count", count}});
    dialog.buttons = {
        {i18n::format_localized_message_current("workspace-save-prompt-save"), dialog_role_plain},
        {i18n::format_localized_message_current("workspace-save-prompt-dont-save"), 'd'},
        {i18n::format_localized_message_current("common-cancel"), dialog_role_cancel},
    };
    // The window is held by number, not by reference, so the action does not depend on the window
    // object's lifetime. `life` is held by reference and must outlive the dialog.
    dialog.action = [&life, number = window.number](std::size_t button,
                                                    bool) -> std::optional<AppMessage> {
        // The index follows the order of `dialog.buttons`, so the two must be changed together; an
        // index past 1 cancels.
        const ClosePromptAnswer answer = button == 0   ? ClosePromptAnswer::Save
                                         : button == 1 ? ClosePromptAnswer::DontSave
                                                       : ClosePromptAnswer::Cancel;
        lifecycle_answer_prompt(life, number, answer);
        return std::nullopt;
    };
    return dialog;
}

void close_prompt_install(Lifecycle& life)
{
    life.show_prompt = [&life](WindowState& window, const ClosePrompt& prompt) {
        dialog_open(window, close_prompt_dialog(life, window, prompt));
    };
    life.prompt_shown = [](const WindowState& window) {
        return window.modal.has_value();
    };
}

} // namespace quorv::app
