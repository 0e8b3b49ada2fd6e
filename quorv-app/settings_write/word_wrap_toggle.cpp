/*
 * Switches a window's soft wrap and lays its active document out again in the same step. The
 * toggle stores the flipped value first, since the layout reads its options from the window's
 * config; the notice and any pending tree scans come after.
 */
#include "quorv-app/settings_write/word_wrap_toggle.h"

#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/editor_commands/caret.h"
#include "quorv-app/editor_commands/caret_hint.h"
#include "quorv-app/pointer/pane_lookup.h"
#include "quorv-app/settings_write/settings_writer.h"
#include "quorv-app/panes/editor_pane.h"
#include "quorv-app/panes/wrap_sync_window.h"

namespace quorv::app {

void word_wrap_apply(WindowState& window)
{
    editor::Document* doc = editor_text_document(window);
    if (doc == nullptr)
        return;
    const EditorPaneRecord* record = find_editor_pane_record(window, window.docs.current_pane);
    // The record tells what the pane last showed. If that was another document, the wrap is left
    // to the next frame and only the reveal and the redraw happen here.
    if (record != nullptr && record->doc_id == doc->id) {
        // The rows change now rather than at the next frame, so that the reveal below sees
        // where the caret's row went.
        editor::TextAreaRects rects;
        rects.text = record->geometry.text;
        editor::EditorMetrics metrics;
        metrics.line_height = record->geometry.line_height;
        metrics.char_width = record->geometry.char_width;
        window_sync_wrap(window, *doc, rects, metrics, editor_view_options_of(*window.config));
    }
    editor_reveal_caret(window);
    mark_redraw(window);
}

void word_wrap_toggle(WindowState& window)
{
    // An unset value counts as off, so the first toggle then turns wrapping on.
    const bool on = !window.config->editor_word_wrap.value_or(false);
    settings_change_from_keys(window, "editor.wordWrap",
                              [on](config::Config& config) { config.editor_word_wrap = on; });
    word_wrap_apply(window);
    word_wrap_report(window);
    tree_start_pending_scans(window);
}

} // namespace quorv::app
