/*
 * Keeps one short message per window as a card tied to a document and a char, and words the report
 * on word wrap. editor_show_caret_message picks between card and notice, caret_hint_show stores
 * the card with its expiry, and caret_hint_current decides at paint time whether it still applies.
 * Expiry and tab changes only hide the card; it stays stored until it is cleared or replaced.
 */
#include "quorv-app/editor_commands/caret_hint.h"

#include "quorv-app/view/frame_timing.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/editor_commands/caret.h"
#include "quorv-app/app/window_queries.h"
#include "quorv-editor/editing/cursor_commands.h"
#include "quorv-editor/layout/view_geometry.h"
#include "quorv-editor/navigation/word_range.h"
#include "quorv-i18n/localization.h"

#include <chrono>

namespace quorv::app {

void editor_show_caret_message(WindowState& window, std::string text)
{
    const editor::Document* doc = editor_active_document(window);
    if (doc == nullptr || doc->diff_view != nullptr) {
        show_notice(window, std::move(text));
        return;
    }
    const core::SelRange sel = doc->selection;
    // A selection made backwards has its head first, so the lower end is taken rather than the
    // anchor.
    const std::uint64_t anchor = sel.is_caret()
                                     ? editor::doc_word_range_at(doc->text, sel.head).start.value()
                                     : sel.lower().value();
    caret_hint_show(window, anchor, std::move(text));
}

void caret_hint_show(WindowState& window, std::uint64_t anchor, std::string text)
{
    const editor::Document* doc = editor_active_document(window);
    if (doc == nullptr)
        return;
    const core::MonoTime now = window.clock->now();
    // Assigning the whole card replaces an earlier one and starts the time again. The document's
    // id is stored with it, so that the card can be matched against the active tab later.
    window.editing.caret_hint =
        CaretHint{std::move(text), doc->id, anchor, now,
                  mono_after(now, std::chrono::milliseconds(k_caret_hint_millis))};
    mark_redraw(window);
    tree_start_pending_scans(window);
}

void caret_hint_clear(WindowState& window)
{
    // Without a card there is nothing to repaint, so callers may clear at any time.
    if (window.editing.caret_hint) {
        window.editing.caret_hint.reset();
        mark_redraw(window);
    }
}

// The returned pointer refers to the window's own state and is good only until the card is
// replaced or cleared.
const CaretHint* caret_hint_current(const WindowState& window, core::MonoTime now)
{
    const std::optional<CaretHint>& hint = window.editing.caret_hint;
    // The expiry itself is already too late: a card shown at 0 ms is there at 2,999 and gone at
    // 3,000.
    if (!hint || now >= hint->expiry)
        return nullptr;
    const std::optional<std::size_t> active = active_tab_index(window);
    if (!active || window.docs.docs[*active].id != hint->document_id)
        return nullptr;
    return &*hint;
}

void word_wrap_report(WindowState& window)
{
    refresh_window_state(window);
    const char* id = "editor-word-wrap-on";
    // An option that is not set counts as off.
    if (!window.config->editor_word_wrap.value_or(false)) {
        id = "editor-word-wrap-off";
    } else if (const editor::Document* doc = editor_active_document(window);
               doc != nullptr && doc->diff_view == nullptr) {
        // Size is tested first, so a large file with aligned columns gets the message for large
        // files. A diff view, or no document at all, gets the plain message.
        if (doc->text.is_large())
            id = "editor-word-wrap-on-pending";
        else if (doc->align_columns &&
                 editor::csv_layout_peek(*doc, editor::doc_tab_width(*doc, 4)) != nullptr)
            id = "editor-word-wrap-on-table";
    }
    show_notice(window, i18n::format_localized_message_current(id));
}

} // namespace quorv::app
