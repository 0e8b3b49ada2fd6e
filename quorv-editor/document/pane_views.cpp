/*
 * Keeps the saved views of a document in step with its edits. They live in one carrier attached to
 * the document, which asks for change data only while it holds a view. After a change it moves
 * positions and scroll first and then updates the wrap layouts against the new text. The mutable
 * accessor attaches the carrier on first use; the const one only looks it up.
 */
#include "quorv-editor/document/pane_views.h"

#include "quorv-core/text/doc_text.h"

#include <algorithm>

namespace quorv::editor {

core::CarrierNeeds PaneViews::needs(const core::Document&) const
{
    if (views.empty())
        return core::CarrierNeeds::None;
    return core::CarrierNeeds::Carry | core::CarrierNeeds::Seam | core::CarrierNeeds::Lines;
}

void PaneViews::after_change(core::Document& doc, const core::CarriedChange& change)
{
    const auto first_line = static_cast<double>(change.lines.first);
    for (PaneViewState& view : views) {
        view.selection.anchor = CharIndex(change.carry(view.selection.anchor.value()));
        view.selection.head = CharIndex(change.carry(view.selection.head.value()));
        // Extra cursors of another pane do not survive an edit.
        view.cursor_state = {};
        view.expand_stack.clear();
        if (view.scroll_top > first_line)
            view.scroll_top =
                std::max(view.scroll_top + static_cast<double>(change.line_delta), first_line);
    }
    const core::InlineHints* hints = core::doc_find_inline_hints(doc);
    for (PaneViewState& view : views) {
        if (view.wrap)
            core::wrap_layout_update(*view.wrap, doc.text, change.lines.first, change.lines.last,
                                     change.new_last_line(), doc.long_lines, hints);
    }
}

std::vector<PaneViewState>& doc_pane_views(core::Document& doc)
{
    return doc.carriers.find_or_add<PaneViews>().views;
}

// The span points into the carrier's vector, so adding or removing views can leave it dangling.
std::span<const PaneViewState> doc_pane_views(const core::Document& doc)
{
    const PaneViews* found = doc.carriers.find<PaneViews>();
    if (found == nullptr)
        return {};
    return found->views;
}

} // namespace quorv::editor
