/*
 * Answers read-only questions about a window: which document can take edits, what the pointer is
 * over, and which elements show a tooltip. The pointer queries combine the current pointer
 * position with the hit regions recorded in the frame state, so their answers are as fresh as
 * those records. The tooltip rule is a fixed table over the raw tag and payload values of a
 * target. None of the functions changes the window.
 */
#include "quorv-app/app/window_queries.h"

#include "quorv-app/app/window_state.h"

#include <algorithm>
#include <iterator>

namespace quorv::app {

std::optional<EditableDoc> active_editable_doc(const WindowState& window)
{
    const editor::DocumentSet& docs = window.docs;
    // The active index must lie below both the open count and the list size before it is used to
    // index the list.
    if (!docs.active || *docs.active >= docs.open_count || *docs.active >= docs.docs.size())
        return std::nullopt;
    if (window.focus != FocusArea::Editor)
        return std::nullopt;
    const editor::Document& doc = docs.docs[*docs.active];
    // A message here means that the document refuses edits, so the presence of the text is the
    // test, not its wording.
    if (editor::doc_read_only_message(doc))
        return std::nullopt;
    return EditableDoc{doc.id, doc.selection, doc.version};
}

// Plain text is what remains when none of the special views applies; a new kind of view has to be
// added here or it will count as text.
bool tab_is_plain_text(const editor::Document& doc)
{
    return !doc.diff_view && !doc.log_view && !doc.hex_view && !doc.table_view &&
           !doc.image_preview && !doc.output_view && !doc.unsupported && !doc.terminal_tab;
}

bool pointer_in_tooltip_card(const WindowState& window)
{
    const FrameState& frame = window.frame;
    // The card is optional, so its presence is tested before the rectangle is read.
    return frame.hits.hover_card &&
           rect_contains(*frame.hits.hover_card, frame.pointer.x, frame.pointer.y);
}

bool pointer_over_card_kind(const WindowState& window, std::uint8_t kind)
{
    const FrameState& frame = window.frame;
    // A selection in a card of this kind counts wherever the pointer is, as long as it is
    // non-empty or still being dragged. A collapsed selection at rest falls through to the pointer
    // test.
    if (frame.selection && frame.selection->kind == kind &&
        (frame.selection->anchor != frame.selection->head || frame.selection->dragging))
        return true;
    return std::any_of(
        frame.hits.cards.begin(), frame.hits.cards.end(), [&](const CardRegion& card) {
            return card.kind == kind && rect_contains(card.rect, frame.pointer.x, frame.pointer.y);
        });
}

namespace {

template <std::size_t N>
bool one_of(std::uint64_t value, const std::uint8_t (&set)[N])
{
    return std::find(std::begin(set), std::end(set), value) != std::end(set);
}

/// The rule of a media control's second byte; another element reuses it.
bool media_control_has_tooltip(std::uint8_t second)
{
    return second < 5 || second == 7 || second == 9 || second == 10;
}

} // namespace

// The cases compare numeric tags, and the payload fields mean different things under each tag, so
// renumbering the tags or their sub-values requires changing this table too. An unlisted tag has
// no tooltip.
bool ui_target_has_tooltip(const UiTarget& target)
{
    const std::uint8_t sub = target.b1;
    switch (static_cast<std::uint8_t>(target.tag)) {
    case 11:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 20:
    case 22:
    case 27:
    case 28:
    case 29:
    case 31:
    case 33:
    case 48:
    case 49:
    case 50:
    case 51:
    case 53:
    case 56:
    case 69:
    case 71:
    case 73:
    case 74:
        return true;
    case 1:
        return target.w1 == 3;
    case 5:
        return one_of(sub, {2, 3, 8});
    case 7:
        // Sub-value 6 depends on a further field: it has a tooltip with `w1` equal to 1 and none
        // otherwise.
        return one_of(sub, {1, 2, 4, 7}) || (sub == 6 && target.w1 == 1);
    case 8:
        return sub == 7;
    case 9:
        return one_of(sub, {1, 2, 3, 8});
    case 23:
        return target.w1 == 2;
    case 25:
        return media_control_has_tooltip(target.b2);
    case 36:
        return one_of(sub, {2, 3, 4, 7});
    case 43:
        return one_of(sub, {1, 2, 3, 4, 6, 7, 8, 9});
    case 44:
        return one_of(sub, {6, 7, 10, 12, 13, 14, 15, 16, 17, 18});
    case 47:
        return sub == 6 || sub == 7;
    case 55:
        return one_of(sub, {0, 5, 8, 9, 10, 11, 12, 13, 16, 17});
    case 67:
        // Sub-values 0 to 8 all qualify, then single ones; 37 is decided by `b2` through the media
        // rule, so 37 with `b2` = 7 is true and with 6 false.
        return sub <= 8 || one_of(sub, {12, 15, 16, 18, 21, 23, 24, 25, 26, 27, 30}) ||
               (sub == 37 && media_control_has_tooltip(target.b2));
    case 68:
        // Sub-value 30 qualifies just for `w1` from 1 to 7, so 0 and 8 give false.
        return sub <= 7 ||
               one_of(sub, {16, 26, 29, 32, 39, 41, 45, 47, 48, 49, 50, 51, 52, 53, 54, 56, 57,
                            58}) ||
               (sub == 30 && target.w1 >= 1 && target.w1 <= 7);
    case 72:
        return one_of(sub, {0, 1, 2, 5, 6, 7, 8, 16, 19, 22, 26});
    default:
        return false;
    }
}

} // namespace quorv::app
