/*
 * Carries out the buttons of the placeholder card on the active tab. The entry points first fetch
 * the active document and do nothing when it has no path. Actions that load again go through
 * reload_active, which swaps in a fresh document and starts its load, while Enter passes the
 * card's first button to editor_card_action.
 */
#include "quorv-app/workspace/card_actions.h"

#include "quorv-app/app/document_load.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/workspace/desktop_open.h"
#include "quorv-backend/target.h"
#include "quorv-core/thread.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-i18n/localization.h"

namespace quorv::app {

namespace {

/// The active tab's document when it has a file path.
editor::Document* active_file_document(WindowState& window)
{
    const std::optional<std::size_t> index = active_tab_index(window);
    if (!index)
        return nullptr;
    editor::Document& doc = window.docs.docs[*index];
    return doc.path ? &doc : nullptr;
}

/// A fresh document for the same path takes the tab's place and starts loading.
void reload_active(WindowState& window, bool force, bool hex)
{
    const std::optional<std::size_t> index = active_tab_index(window);
    if (!index)
        return;
    // The path is dereferenced without a test, so callers must first have got a document from
    // active_file_document.
    editor::Document& doc = window.docs.docs[*index];
    // The new document keeps the old id and slot. Its load flags are set before the swap, and the
    // load starts last, when the fresh document is in place.
    editor::Document fresh = editor::doc_new_for_path(doc.id, *doc.path);
    fresh.load_force = force;
    fresh.load_hex = hex;
    editor::doc_replace(doc, std::move(fresh));
    window.focus = FocusArea::Editor;
    start_document_load(window, *index);
}

} // namespace

void editor_card_action(WindowState& window, editor::PlaceholderAction action)
{
    assert_on_event_loop();
    editor::Document* doc = active_file_document(window);
    if (doc == nullptr)
        return;
    using A = editor::PlaceholderAction;
    switch (action) {
    case A::OpenAnyway:
        reload_active(window, true, false);
        break;
    case A::ShowHex:
        reopen_active_as_hex(window);
        break;
    case A::Retry:
        reload_active(window, false, false);
        break;
    case A::OpenWithDefaultApp:
    case A::RevealInFolder:
        // Both actions hand the path to the desktop, so they do nothing for a remote file; the
        // last argument selects revealing over opening.
        if (!backend::path_is_remote(*doc->path))
            desktop_open_in_background(window, *doc->path, action == A::RevealInFolder);
        break;
    case A::ShowSource:
        doc->previewing = false;
        break;
    case A::OpenInBrowser:
    case A::InstallFfmpeg:
        break;
    }
    // Runs after each action, even when reopen_active_as_hex only showed its notice.
    refresh_window_state(window);
    mark_redraw(window);
    tree_start_pending_scans(window);
}

bool editor_card_enter(WindowState& window)
{
    const editor::Document* doc = active_file_document(window);
    // A tab that is still loading or already in the hex view has no card for Enter to act on.
    if (doc == nullptr || doc->load_pending || doc->hex_view || !doc->unsupported)
        return false;
    const std::vector<editor::PlaceholderAction> buttons =
        editor::unsupported_buttons(*doc->unsupported, !backend::path_is_remote(*doc->path));
    if (buttons.empty())
        return false;
    editor_card_action(window, buttons.front());
    return true;
}

void reopen_active_as_hex(WindowState& window)
{
    editor::Document* doc = active_file_document(window);
    if (doc == nullptr || doc->hex_view || doc->diff_view || doc->log_view)
        return;
    // Reloading replaces the document and would drop its edits, so a modified one gets a notice
    // and stays as it is.
    if (core::doc_is_modified(*doc)) {
        show_notice(window, i18n::format_localized_message_current("workspace-reopen-dirty"));
        return;
    }
    reload_active(window, false, true);
}

} // namespace quorv::app
