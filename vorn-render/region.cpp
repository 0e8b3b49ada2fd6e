/*
 * Keeps a small set of damaged rectangles per frame and works out what must be repainted in a
 * buffer that is several frames old. damage_region_add keeps the stored rectangles free of overlap
 * by merging, which the area sum depends on. damage_with_history combines the current damage with
 * that of the frames the buffer missed, newest first, moving old damage along with later
 * scrolling. Where one shift cannot describe the change, it falls back to repainting the scrolled
 * rectangles or the whole frame.
 */
#include "vorn-render/region.h"

#include <algorithm>
#include <cstdlib>

namespace vorn::render {

// Disjoint inputs give crossed edges: 0..5 and 8..10 yield x0 = 8 and x1 = 5. Callers must test
// empty() before using the result as an area.
DeviceRect rect_intersect(const DeviceRect& a, const DeviceRect& b)
{
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

DeviceRect rect_bounding_box(const DeviceRect& a, const DeviceRect& b)
{
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

bool rect_overlaps(const DeviceRect& a, const DeviceRect& b)
{
    return !rect_intersect(a, b).empty();
}

// The edges are widened to 64 bits before subtracting, since the difference of two 32-bit values
// may not fit in 32 bits. Crossed edges count as 0.
std::uint64_t rect_area(const DeviceRect& rect)
{
    std::int64_t w = std::max<std::int64_t>(std::int64_t(rect.x1) - rect.x0, 0);
    std::int64_t h = std::max<std::int64_t>(std::int64_t(rect.y1) - rect.y0, 0);
    return std::uint64_t(w) * std::uint64_t(h);
}

namespace {

// Closes the gap and keeps the order; `index` must be below the count.
void remove_at(DamageRegion& region, std::size_t index)
{
    for (std::size_t i = index; i + 1 < region.count; ++i)
        region.rects[i] = region.rects[i + 1];
    --region.count;
}

} // namespace

void damage_region_add(DamageRegion& region, DeviceRect rect)
{
    // Each round either stores the rectangle or removes one stored rectangle, so this ends.
    while (!rect.empty()) {
        bool merged = false;
        for (std::size_t i = 0; i < region.count; ++i) {
            if (rect_overlaps(rect, region.rects[i])) {
                rect = rect_bounding_box(rect, region.rects[i]);
                remove_at(region, i);
                merged = true;
                break;
            }
        }
        // The grown box may now overlap rectangles that were passed over before, so the search
        // starts again.
        if (merged)
            continue;
        if (region.count < region.rects.size()) {
            region.rects[region.count++] = rect;
            return;
        }
        // No slot is free, so the rectangle joins the stored one whose box grows least in area.
        std::uint64_t growth[3];
        for (std::size_t i = 0; i < 3; ++i) {
            growth[i] =
                rect_area(rect_bounding_box(region.rects[i], rect)) - rect_area(region.rects[i]);
        }
        // On a tie the lowest index wins: growths of 40, 10 and 10 choose index 1.
        std::size_t chosen = 0;
        if (growth[2] < growth[0] && growth[2] < growth[1])
            chosen = 2;
        else if (growth[1] < growth[0])
            chosen = 1;
        // The union is not stored at once but goes round again, because it may overlap one of the
        // remaining rectangles.
        rect = rect_bounding_box(region.rects[chosen], rect);
        remove_at(region, chosen);
    }
}

std::uint64_t damage_region_area(const DamageRegion& region)
{
    std::uint64_t total = 0;
    for (const DeviceRect& rect : region.view())
        total += rect_area(rect);
    return total;
}

// Clips to the window and leaves out what falls outside: columns -5..20 become x = 0 with width
// 20. A null region and one wholly outside both give 0, so the caller has to tell these cases
// apart.
std::size_t damage_region_rects(const DamageRegion* region, std::uint32_t width,
                                std::uint32_t height, std::array<PresentRect, 3>& out)
{
    if (region == nullptr)
        return 0;
    std::size_t written = 0;
    for (const DeviceRect& rect : region->view()) {
        std::int64_t x0 = std::max<std::int64_t>(rect.x0, 0);
        std::int64_t y0 = std::max<std::int64_t>(rect.y0, 0);
        std::int64_t x1 = std::min<std::int64_t>(rect.x1, width);
        std::int64_t y1 = std::min<std::int64_t>(rect.y1, height);
        if (x0 < x1 && y0 < y1) {
            out[written++] = {std::uint32_t(x1 - x0), std::uint32_t(y1 - y0), std::uint32_t(x0),
                              std::uint32_t(y0)};
        }
    }
    return written;
}

namespace {

FrameDamage whole_frame()
{
    return FrameDamage{};
}

// Adds the damage rectangles of scrolled entries but not their scroll rectangles, which the caller
// must handle.
void add_all_rects(DamageRegion& region, std::span<const FrameDamage> entries)
{
    for (const FrameDamage& entry : entries) {
        if (entry.kind == DamageKind::Whole)
            continue;
        for (const DeviceRect& rect : entry.region.view())
            damage_region_add(region, rect);
    }
}

bool contains(const DeviceRect& outer, const DeviceRect& inner)
{
    return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 &&
           inner.y1 <= outer.y1;
}

} // namespace

// `history` starts with the newest past frame. A buffer of age 1 missed nothing, and one of age 3
// missed history[0] and history[1]. The answer is what to repaint, plus at most one shift of old
// pixels.
FrameDamage damage_with_history(const DamageRegion& current,
                                const std::optional<ScrollShift>& scroll, bool age_known,
                                std::uint32_t age, WallpaperShown wallpaper, DeviceRect window,
                                std::span<const FrameDamage> history)
{
    // Age 0 is ruled out before age - 1 is computed, which would otherwise wrap around.
    if (!age_known || age == 0 || age >= 6 || age - 1 > history.size())
        return whole_frame();
    std::span<const FrameDamage> missed = history.first(age - 1);
    for (const FrameDamage& entry : missed) {
        if (entry.kind == DamageKind::Whole)
            return whole_frame();
    }

    FrameDamage answer;
    answer.kind = DamageKind::Damage;
    answer.region = current;

    DeviceRect followed;
    std::span<const FrameDamage> compared;
    if (scroll) {
        followed = scroll->rect;
        compared = missed;
    } else {
        // The current frame does not scroll, so the newest scrolled entry names the rectangle to
        // follow, and only entries older than it are compared.
        auto first_scrolled = std::find_if(missed.begin(), missed.end(), [](const auto& entry) {
            return entry.kind == DamageKind::Scrolled;
        });
        if (first_scrolled == missed.end()) {
            add_all_rects(answer.region, missed);
            return answer;
        }
        followed = first_scrolled->scroll_rect;
        compared = missed.subspan(std::size_t(first_scrolled - missed.begin()) + 1);
    }

    bool other_scroll = std::any_of(compared.begin(), compared.end(), [&](const auto& entry) {
        return entry.kind == DamageKind::Scrolled && entry.scroll_rect != followed;
    });
    // Shifts of different rectangles cannot be summed into one, and a shown wallpaper rules out
    // shifting too. The scrolled rectangles are then repainted in full.
    if (wallpaper == WallpaperShown::Yes || other_scroll) {
        if (scroll)
            damage_region_add(answer.region, scroll->rect);
        for (const FrameDamage& entry : missed) {
            if (entry.kind == DamageKind::Scrolled)
                damage_region_add(answer.region, entry.scroll_rect);
        }
        add_all_rects(answer.region, missed);
        return answer;
    }

    followed = rect_intersect(followed, window);
    if (followed.empty()) {
        add_all_rects(answer.region, missed);
        return answer;
    }

    // The shift carries an old rectangle to its place in the current frame. With a current dy of
    // -10, damage at rows 50..60 of the newest entry moves to 40..50; if that entry scrolled by -5
    // itself, the next older one moves by -15.
    std::int64_t dx = scroll ? scroll->dx : 0;
    std::int64_t dy = scroll ? scroll->dy : 0;
    for (const FrameDamage& entry : missed) {
        for (const DeviceRect& rect : entry.region.view()) {
            // A rectangle reaching outside the followed area is also added unmoved, since pixels
            // out there did not scroll.
            if (!contains(followed, rect))
                damage_region_add(answer.region, rect);
            auto moved = [](std::int64_t edge, std::int64_t shift, std::int64_t low,
                            std::int64_t high) {
                return std::int32_t(std::clamp(edge + shift, low, high));
            };
            // If the rectangle misses the followed area, the edges are crossed here. Clamping
            // keeps their order, so the result stays empty and adding it changes nothing.
            DeviceRect part = rect_intersect(rect, followed);
            DeviceRect shifted{moved(part.x0, dx, followed.x0, followed.x1),
                               moved(part.y0, dy, followed.y0, followed.y1),
                               moved(part.x1, dx, followed.x0, followed.x1),
                               moved(part.y1, dy, followed.y0, followed.y1)};
            damage_region_add(answer.region, shifted);
        }
        // Added after the entry's own rectangles, which were recorded with its scroll already
        // applied; only older entries need it.
        if (entry.kind == DamageKind::Scrolled) {
            dx += entry.dx;
            dy += entry.dy;
        }
    }

    std::int64_t width = std::int64_t(followed.x1) - followed.x0;
    std::int64_t height = std::int64_t(followed.y1) - followed.y0;
    // Old pixels are worth moving only while some stay inside. Two scrolls of 60 in a rectangle
    // 100 high make 120, so it is repainted whole below.
    if (std::llabs(dx) < width && std::llabs(dy) < height) {
        // Shifts that cancel out leave plain damage, with nothing to move.
        if (dx != 0 || dy != 0) {
            answer.kind = DamageKind::Scrolled;
            answer.scroll_rect = followed;
            answer.dx = std::int32_t(dx);
            answer.dy = std::int32_t(dy);
        }
        return answer;
    }
    damage_region_add(answer.region, followed);
    return answer;
}

} // namespace vorn::render
