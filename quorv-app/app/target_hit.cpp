/*
 * Decides which interface element the pointer is over and keeps the hover state and the repaint
 * area in step with it. A pointer move stores the position, runs hit_test_ui_target on the frame's
 * hit records and passes the result to set_hover_target; leaving the window passes an empty target
 * instead.
 */
#include "quorv-app/app/target_hit.h"

#include "quorv-app/app/window_state.h"

#include <algorithm>
#include <array>

namespace quorv::app {

namespace {

constexpr std::uint8_t k_card_text_kind = 2;

bool over_card_text(const FrameState& frame, float x, float y)
{
    // An existing selection of this kind counts wherever the pointer is, so the hover holds even
    // when the pointer is outside the text.
    if (frame.selection && frame.selection->kind == k_card_text_kind)
        return true;
    return std::any_of(frame.hits.selectable_text.begin(), frame.hits.selectable_text.end(),
                       [&](const SelectableTextRegion& region) {
                           return region.kind == k_card_text_kind &&
                                  rect_contains(region.rect, x, y);
                       });
}

} // namespace

UiTarget hit_test_ui_target(const WindowState& window, float x, float y)
{
    const FrameState& frame = window.frame;
    if (frame.modal_open || frame.context_menu_open)
        return {};
    // Text in the hovered entry's card stays selectable without the hover moving away.
    if (frame.pointer.hovered.tag == UiTag::LeftColumnEntry && over_card_text(frame, x, y))
        return frame.pointer.hovered;
    // A press fixes the answer before positions are looked at: the splitter or scrollbar stays the
    // target even when the pointer slides off it.
    switch (frame.press.kind) {
    case PressState::Kind::GitSectionSplitter:
        return ui_target(UiTag::GitSectionSplitter);
    case PressState::Kind::Captured:
        return {};
    case PressState::Kind::Scrollbar:
        return ui_target_byte(UiTag::Scrollbar, static_cast<std::uint8_t>(frame.press.value));
    default:
        break;
    }
    if (frame.tree_drag || frame.panes.tab_drag)
        return {};
    const HitEntry* entry = frame_hits_at(frame.hits, x, y);
    return entry != nullptr ? entry->target : UiTarget{};
}

void set_hover_target(WindowState& window, const UiTarget& target)
{
    FrameState& frame = window.frame;
    const UiTarget next = frame.modal_open || frame.context_menu_open ? UiTarget{} : target;
    // Moving within one target stops here, so hover_since keeps the time the hover began and
    // nothing is repainted.
    if (ui_target_eq(frame.pointer.hovered, next))
        return;
    // Both the element that loses the hover and the one that gains it need repainting. The first
    // pointer refers to the live state, so the rectangles must be collected before `hovered` is
    // overwritten.
    const std::array<const UiTarget*, 2> changed{&frame.pointer.hovered, &next};
    for (const UiTarget* element : changed) {
        if (const std::optional<Rect> rect = frame_hits_rect_of(frame.hits, *element))
            frame.damage.rects.push_back(*rect);
    }
    frame.pointer.hovered = next;
    frame.pointer.hover_since = window.clock->now();
    // Something hovered that the records do not place repaints everything.
    if (frame.damage.rects.empty())
        frame.damage.whole = true;
}

void frame_pointer_moved(WindowState& window, float x, float y)
{
    PointerState& pointer = window.frame.pointer;
    pointer.x = x;
    pointer.y = y;
    pointer.inside = true;
    set_hover_target(window, hit_test_ui_target(window, x, y));
}

void frame_pointer_left(WindowState& window)
{
    window.frame.pointer.inside = false;
    // No hit test here: x and y still hold the last position inside and could find an element
    // there.
    set_hover_target(window, UiTarget{});
}

} // namespace quorv::app
