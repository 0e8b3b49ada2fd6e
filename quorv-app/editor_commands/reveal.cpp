/*
 * Puts the active document's caret on a requested position and scrolls it into view, either now or
 * when a pending load has finished. The deferred form wraps the direct one in an action that first
 * makes the document active.
 */
#include "quorv-app/editor_commands/reveal.h"

#include "quorv-app/app/document_load.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/cli/start_targets.h"
#include "quorv-app/editor_commands/caret.h"
#include "quorv-core/editing/cursors.h"
#include "quorv-core/editing/rows.h"
#include "quorv-editor/panes/document_set.h"

#include <algorithm>
#include <cmath>

namespace quorv::app {

void reveal_location_in_active_tab(WindowState& window, const GotoPosition& position)
{
    if (!window.docs.active || *window.docs.active >= window.docs.docs.size())
        return;
    editor::Document& doc = window.docs.docs[*window.docs.active];
    const CharIndex at = position_to_char_index(position, doc.text);
    // Secondary cursors and the remembered motion column belong to the old place and would
    // otherwise carry over to the new one.
    core::cursors_clear_secondaries(doc);
    doc.selection = core::SelRange::caret(at);
    doc.motion_column.reset();
    const std::uint64_t line = core::text_char_to_line(doc.text, at).value();
    const auto rows = static_cast<double>(editor_view_rows(window));
    const double row = static_cast<double>(core::layout_rows_before_line(doc.fold_layout, line));
    // Scrolling counts layout rows, not lines, as the fold layout can make them differ. The
    // maximum keeps places near the top from giving a negative scroll.
    doc.scroll_top = std::max(0.0, row - std::floor(rows / 3));
    window.redraw = true;
}

void reveal_after_load(WindowState& window, std::uint64_t document_id, GotoPosition position)
{
    // Holds the id rather than an index and looks it up again when run, since the tab may have
    // moved or closed by then.
    auto reveal = [document_id, position](WindowState& target) {
        const std::optional<std::size_t> index = editor::docs_find_id(target.docs, document_id);
        if (!index || *index >= target.docs.open_count)
            return;
        target.docs.active = index;
        reveal_location_in_active_tab(target, position);
    };
    const std::optional<std::size_t> index = editor::docs_find_id(window.docs, document_id);
    if (index && !window.docs.docs[*index].load_pending) {
        reveal(window);
        return;
    }
    window.loads.waiting.push_back({document_id, make_window_action(std::move(reveal))});
}

} // namespace quorv::app
