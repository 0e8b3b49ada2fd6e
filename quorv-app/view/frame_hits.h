#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-app/view/ui_target.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quorv::app {

/// One clickable element recorded while painting. `order` grows through the frame, so the entry
/// with the highest order at a point is the one painted on top.
struct HitEntry {
    Rect rect;
    UiTarget target;
    std::uint64_t order = 0;
};

/// A text area whose text the pointer can select: notice texts, hover cards, dialogs.
struct SelectableTextRegion {
    Rect rect;
    std::uint64_t id = 0;
    /// 0..4.
    std::uint8_t kind = 0;
};

/// A floating card the pointer may rest on, by kind.
struct CardRegion {
    Rect rect;
    std::uint8_t kind = 0;
};

/// The hit records one frame leaves for hit testing and the tooltip pass. Every full frame
/// empties them first (`frame_hits_reset`) and the painters refill them.
struct FrameHitLists {
    /// Every element recorded by the window-wide painters.
    std::vector<HitEntry> targets;
    /// What the active pane's own painters record; emptied before each pane paints.
    std::vector<HitEntry> pane_local;
    /// The git log panel's header buttons, tabs and tab close buttons.
    std::vector<HitEntry> log_panel;
    std::vector<SelectableTextRegion> selectable_text;
    std::vector<CardRegion> cards;
    /// The hover card the tooltip pass drew.
    std::optional<Rect> hover_card;
    std::uint64_t next_order = 0;
};

/// Empties every list and slot.
void frame_hits_reset(FrameHitLists& hits);

/// Records an element in `list`, cut to `clip` (the area its element is drawn in); nothing when
/// the cut is empty.
void record_hit(FrameHitLists& hits, std::vector<HitEntry>& list, const Rect& rect,
                const Rect& clip, const UiTarget& target);

/// The intersection of two rectangles; a zero-sized rectangle at the overlap's corner when they
/// do not meet.
Rect rect_intersect(const Rect& a, const Rect& b);

/// Positive width and height.
inline bool rect_has_area(const Rect& rect)
{
    return rect.width > 0 && rect.height > 0;
}

/// Half-open containment: x <= px < x + w and y <= py < y + h.
bool rect_contains(const Rect& rect, float px, float py);

/// The topmost recorded entry at a point, from every list.
const HitEntry* frame_hits_at(const FrameHitLists& hits, float x, float y);

/// The first recorded rectangle of an element (equal by `ui_target_eq`).
std::optional<Rect> frame_hits_rect_of(const FrameHitLists& hits, const UiTarget& target);

} // namespace quorv::app
