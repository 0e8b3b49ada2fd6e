/*
 * Answers read-only questions about a window: which document can be edited now, whether a tab
 * holds plain text, and whether the pointer is on the tooltip or a card. The pointer tests compare
 * the position and the hit rectangles stored in the frame, so they are only as current as those.
 */
#include "quorv-app/view/window_queries.h"

#include "quorv-app/app/window_state.h"

#include <algorithm>

namespace quorv::app {

std::optional<EditableDoc> active_editable_doc(const WindowState& window)
{
    const editor::DocumentSet& docs = window.docs;
    // The index must be below both open_count and the vector's size before the document is read.
    if (!docs.active || *docs.active >= docs.open_count || *docs.active >= docs.docs.size())
        return std::nullopt;
    if (window.focus != FocusArea::Editor)
        return std::nullopt;
    const editor::Document& doc = docs.docs[*docs.active];
    if (editor::doc_read_only_message(doc))
        return std::nullopt;
    return EditableDoc{doc.id, doc.selection, doc.version};
}

bool tab_is_plain_text(const editor::Document& doc)
{
    return !doc.diff_view && !doc.log_view && !doc.hex_view && !doc.table_view &&
           !doc.image_preview && !doc.output_view && !doc.unsupported && !doc.terminal_tab;
}

bool pointer_in_tooltip_card(const WindowState& window)
{
    const FrameState& frame = window.frame;
    return frame.hits.hover_card &&
           rect_contains(*frame.hits.hover_card, frame.pointer.x, frame.pointer.y);
}

bool pointer_over_card_kind(const WindowState& window, std::uint8_t kind)
{
    const FrameState& frame = window.frame;
    // A non-empty selection or a running drag in this kind of card counts even when the pointer
    // has left its rectangle. An empty selection with no drag falls through to the rectangle test.
    if (frame.selection && frame.selection->kind == kind &&
        (frame.selection->anchor != frame.selection->head || frame.selection->dragging))
        return true;
    return std::any_of(
        frame.hits.cards.begin(), frame.hits.cards.end(), [&](const CardRegion& card) {
            return card.kind == kind && rect_contains(card.rect, frame.pointer.x, frame.pointer.y);
        });
}

} // namespace quorv::app
