/*
 * Turns requests to activate or close a tab into changes to the window's document set. A tab is
 * named by its document id and looked up again at each step, because its index may have changed in
 * between. tab_close_at leads straight to tab_close_now for an unmodified document; otherwise it
 * opens a question whose answer runs later as an action on the window. The Save answer notes the
 * id in close_when_saved, and tab_close_after_save completes the close once the text is written.
 */
#include "quorv-app/tabs/tab_actions.h"

#include "quorv-app/app/document_load.h"
#include "quorv-app/app/modal_dialog.h"
#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/save/save_document.h"
#include "quorv-app/tabs/tab_close.h"
#include "quorv-core/thread.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-editor/panes/pane_commands.h"
#include "quorv-editor/panes/panes.h"
#include "quorv-i18n/localization.h"

#include <algorithm>

namespace quorv::app {

namespace {

// Documents from open_count on are in the set but are not tabs of the current pane, so an id found
// there counts as not open.
std::optional<std::size_t> open_index(const WindowState& window, std::uint64_t document)
{
    const std::optional<std::size_t> index = editor::docs_find_id(window.docs, document);
    if (!index || *index >= window.docs.open_count)
        return std::nullopt;
    return index;
}

void relayout_tabs(WindowState& window)
{
    refresh_window_state(window);
    mark_redraw(window);
}

/// "Save": a document with a file is written and its tab closes once the write succeeded. An
/// untitled one asks for a name and stays open: the prompt may be dismissed, and a close
/// still waiting then would take the tab away at some later save.
void save_then_close(WindowState& window, std::uint64_t document)
{
    const std::optional<std::size_t> index = open_index(window, document);
    if (!index)
        return;
    if (!window.docs.docs[*index].path) {
        // The prompt is handed only the window, not the document, so the tab is made active before
        // it opens.
        window.docs.active = *index;
        relayout_tabs(window);
        save_as_prompt_open(window);
        return;
    }
    // The id goes in before the save starts, so that a save finishing at once already finds it. A
    // save that did not start takes it out again, or some later save would close the tab.
    window.save_state.close_when_saved.insert(document);
    if (!save_document(window, document, SaveRequest{}))
        window.save_state.close_when_saved.erase(document);
}

ModalDialog close_question(const editor::Document& doc)
{
    ModalDialog dialog;
    dialog.title = i18n::format_localized_message_current("workspace-save-prompt-title");
    dialog.text = i18n::format_localized_message_current(
        "workspace-save-prompt-detail",
        {{"names", i18n::format_localized_message_current("workspace-quoted-name",
                                                          {{"name", editor::doc_title(doc)}})},
         {"count", std::int64_t(1)}});
    dialog.buttons = {
        {i18n::format_localized_message_current("workspace-save-prompt-save"), dialog_role_plain},
        {i18n::format_localized_message_current("workspace-save-prompt-dont-save"), 'd'},
        {i18n::format_localized_message_current("common-cancel"), dialog_role_cancel},
    };
    // The answer comes back as an action on the window, which looks the tab up again by its
    // id: it may have closed or moved while the question was open.
    dialog.action = [id = doc.id](std::size_t button, bool) -> std::optional<AppMessage> {
        // Buttons are numbered in the order listed above: 0 saves, 1 closes without saving, and 2,
        // Cancel, sends no message, so the tab stays.
        if (button > 1)
            return std::nullopt;
        return AppMessage(AppMessageKind::RunOnWindow,
                          AppPayload(make_window_action([id, button](WindowState& window) {
                              if (button == 0)
                                  save_then_close(window, id);
                              else
                                  tab_close_now(window, id);
                          })));
    };
    return dialog;
}

} // namespace

bool tab_activate_in_pane(WindowState& window, std::uint64_t document, std::uint32_t pane)
{
    assert_on_event_loop();
    editor::DocumentSet& docs = window.docs;
    // The switch comes before the lookup because open_index accepts only tabs of the current pane.
    if (pane != docs.current_pane && !editor::pane_switch_to(docs, pane))
        return false;
    const std::optional<std::size_t> index = open_index(window, document);
    if (!index)
        return false;
    docs.active = *index;
    window.focus = FocusArea::Editor;
    // A tab can be open before its text is loaded. Activating it starts the load, unless one is
    // already in flight for this document.
    if (docs.docs[*index].load_pending && !window.loads.in_flight.contains(document))
        start_document_load(window, *index);
    relayout_tabs(window);
    return true;
}

void tab_close_at(WindowState& window, std::size_t index)
{
    assert_on_event_loop();
    if (index >= window.docs.open_count || index >= window.docs.docs.size())
        return;
    const editor::Document& doc = window.docs.docs[index];
    if (!core::doc_is_modified(doc)) {
        tab_close_now(window, doc.id);
        return;
    }
    (void)notify_dialog_blocked(window, dialog_try_open(window, close_question(doc)));
}

void tab_close_now(WindowState& window, std::uint64_t document)
{
    assert_on_event_loop();
    const std::optional<std::size_t> index = open_index(window, document);
    if (!index)
        return;
    const std::uint64_t ids[] = {document};
    (void)tabs_close(window, ids, true);
}

void tab_close_after_save(WindowState& window, std::uint64_t document)
{
    const std::optional<std::size_t> index = open_index(window, document);
    if (index && !core::doc_is_modified(window.docs.docs[*index]) &&
        !window.saving.contains(document))
        tab_close_now(window, document);
}

} // namespace quorv::app
