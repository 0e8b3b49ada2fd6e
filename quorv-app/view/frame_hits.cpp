/*
 * Keeps the rectangles painters record during a frame and answers which element lies under a
 * point. A reset starts the frame, then record_hit appends clipped entries numbered from one
 * counter shared by the lists. The lookups search three of the lists, by highest number for a
 * point and by first match for an element.
 */
#include "quorv-app/view/frame_hits.h"

#include <algorithm>

namespace quorv::app {

void frame_hits_reset(FrameHitLists& hits)
{
    hits.targets.clear();
    hits.pane_local.clear();
    hits.log_panel.clear();
    hits.selectable_text.clear();
    hits.cards.clear();
    hits.hover_card.reset();
    hits.next_order = 0;
}

Rect rect_intersect(const Rect& a, const Rect& b)
{
    const float left = std::max(a.x, b.x);
    const float top = std::max(a.y, b.y);
    const float right = std::min(a.right(), b.right());
    const float bottom = std::min(a.bottom(), b.bottom());
    return {left, top, std::max(right - left, 0.0F), std::max(bottom - top, 0.0F)};
}

bool rect_contains(const Rect& rect, float px, float py)
{
    return rect.x <= px && px < rect.right() && rect.y <= py && py < rect.bottom();
}

void record_hit(FrameHitLists& hits, std::vector<HitEntry>& list, const Rect& rect,
                const Rect& clip, const UiTarget& target)
{
    const Rect cut = rect_intersect(rect, clip);
    // The negated comparisons also drop a NaN size, and a dropped entry uses up no order number.
    if (!(cut.width > 0) || !(cut.height > 0))
        return;
    list.push_back({cut, target, hits.next_order++});
}

// The result points into one of the vectors, so recording another hit or resetting the lists can
// leave it dangling; null means nothing lies there.
const HitEntry* frame_hits_at(const FrameHitLists& hits, float x, float y)
{
    const HitEntry* best = nullptr;
    for (const std::vector<HitEntry>* list : {&hits.targets, &hits.pane_local, &hits.log_panel}) {
        for (const HitEntry& entry : *list) {
            if (rect_contains(entry.rect, x, y) && (best == nullptr || entry.order > best->order))
                best = &entry;
        }
    }
    return best;
}

std::optional<Rect> frame_hits_rect_of(const FrameHitLists& hits, const UiTarget& target)
{
    for (const std::vector<HitEntry>* list : {&hits.targets, &hits.pane_local, &hits.log_panel}) {
        for (const HitEntry& entry : *list) {
            if (ui_target_eq(entry.target, target))
                return entry.rect;
        }
    }
    return std::nullopt;
}

} // namespace quorv::app
