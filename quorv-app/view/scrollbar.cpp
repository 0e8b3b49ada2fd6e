/*
 * Computes where a scrollbar thumb lies, when it shows and how it is painted. scrollbar_fade_state
 * does the work between frames: it compares the bar's stored state with this frame's offset, owner
 * and pointer, then steers two animated values. It stores the hover area that scrollbar_near_id
 * later tests, and it reads fades.near, which the caller has to set beforehand. paint_scrollbar
 * joins geometry, fade and painting for vertical bars.
 */
#include "quorv-app/view/scrollbar.h"

#include "quorv-app/view/frame_timing.h"
#include "quorv-app/view/frame_hits.h"
#include "quorv-app/view/shapes.h"

#include <algorithm>
#include <cmath>

namespace quorv::app {

namespace {

using std::chrono::milliseconds;

constexpr float k_margin = 6;
constexpr float k_min_thumb = 24;
constexpr float k_near_distance = 12;
constexpr float k_thumb_width = 6;
// Counted from the last change, so it includes the fade-in: 150 ms of rising, then 650 ms in full.
constexpr milliseconds k_linger{800};
constexpr milliseconds k_fade_in{150};
constexpr milliseconds k_fade_out{300};

/// Hover sub-ids of ids 0..23; ids 24 and up have none.
constexpr std::array<std::uint8_t, 24> k_hover_sub_ids{
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 10, 13, 22, 23, 14, 15, 16, 17, 18, 19, 20, 21,
};

Rgba mix(const Rgba& a, const Rgba& b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

} // namespace

bool scrollbar_is_horizontal(std::uint8_t id)
{
    switch (id) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 14:
    case 19:
    case 24:
        return true;
    default:
        return false;
    }
}

std::optional<std::uint8_t> scrollbar_hover_sub_id(std::uint8_t id)
{
    // Checked against the table's size, not scrollbar_count, since ids 24 to 28 are valid bars
    // without an entry.
    if (id >= k_hover_sub_ids.size())
        return std::nullopt;
    return k_hover_sub_ids[id];
}

ScrollThumb scrollbar_thumb_geometry(float track_start, float track_length, float offset,
                                     float content_length)
{
    // Written as negated comparisons so that NaN lengths also give no thumb.
    if (!(track_length > 0) || !(content_length > track_length))
        return {};
    const float usable = std::max(track_length - 2 * k_margin, 0.0F);
    // Never above usable, which keeps the bounds of the clamp below in order on short tracks.
    const float minimum = std::min(usable, k_min_thumb);
    const float length = std::clamp(track_length * usable / content_length, minimum, usable);
    // With track 100, content 1000 and offset 450, usable is 88, the length rises from 8.8 to 24
    // and the ratio is 0.5, so the thumb starts 6 + 64 * 0.5 = 38 into the track.
    float ratio = offset / (content_length - track_length);
    // std::clamp would pass NaN through, so it is caught first.
    ratio = std::isnan(ratio) ? 0.0F : std::clamp(ratio, 0.0F, 1.0F);
    return {true, track_start + k_margin + (usable - length) * ratio, length};
}

std::uint8_t scrollbar_near_id(const ScrollbarFades& fades, float x, float y)
{
    for (std::uint8_t id = 0; id < scrollbar_count; ++id) {
        const std::optional<Rect>& area = fades.bars[id].hover_area;
        if (!area || !rect_contains(*area, x, y))
            continue;
        const bool near = scrollbar_is_horizontal(id)
                              ? area->y + area->height - y <= k_near_distance
                              : area->x + area->width - x <= k_near_distance;
        if (near)
            return id;
    }
    return scrollbar_none;
}

ScrollbarLook scrollbar_fade_state(ScrollbarFades& fades, AnimationContext& context,
                                   std::uint8_t id, std::uint64_t owner,
                                   const std::optional<Rect>& hover_area, float offset,
                                   bool hovered)
{
    if (id >= scrollbar_count)
        return {};
    ScrollbarFade& bar = fades.bars[id];
    hovered = hovered && scrollbar_hover_sub_id(id).has_value();
    const bool near = fades.near == id;
    const core::MonoTime now = context.clock->now();
    // The stored offset and pointer state are still last frame's here; they must be compared
    // before the assignments below replace them.
    if (bar.has_state && bar.owner == owner) {
        if (offset != bar.last_offset || std::isnan(offset))
            bar.last_change = now;
        else if (!near && !hovered && bar.near_or_hovered)
            bar.last_change = now;
    } else if (bar.has_state) {
        // The fresh offset of a new owner is not a scroll, so clearing last_change keeps the bar
        // hidden.
        bar.opacity = AnimValue{};
        bar.hover = AnimValue{};
        bar.last_change.reset();
    }
    bar.has_state = true;
    bar.owner = owner;
    bar.last_offset = offset;
    bar.near_or_hovered = near || hovered;
    bar.hover_area = hover_area;

    // At exactly 800 ms this is false, so the frame requested through wake below is the one that
    // starts the fade-out.
    const bool recent = bar.last_change && anim_elapsed(context, *bar.last_change) < k_linger;
    const bool visible = hover_area && (near || hovered || recent);
    anim_value_retarget(context, bar.opacity, visible ? 1.0F : 0.0F,
                        visible ? k_fade_in : k_fade_out);
    anim_value_retarget(context, bar.hover, hovered ? 1.0F : 0.0F, k_fade_in);
    const ScrollbarLook look{anim_value_shown(context, bar.opacity),
                             anim_value_shown(context, bar.hover)};
    std::optional<core::MonoTime> due;
    // A value short of its target needs another frame at once; a bar waiting to fade needs one
    // when the linger ends.
    if (look.opacity != bar.opacity.to || look.hover != bar.hover.to)
        due = now;
    else if (visible && !near && !hovered && recent)
        due = mono_after(*bar.last_change, k_linger);
    // Only ever moved earlier, so that bars painted in one frame share the soonest time.
    if (due && (!fades.wake || *due < *fades.wake))
        fades.wake = due;
    return look;
}

void paint_scrollbar_thumb(vorn::render::Canvas& canvas, const Theme& theme, const Rect& thumb,
                           float opacity, float hover)
{
    if (!(opacity > 0))
        return;
    Rgba colour = mix(theme.scrollbar_thumb, theme.scrollbar_thumb_hover, hover);
    colour.a *= opacity;
    fill_rounded(canvas, thumb, colour, 3);
}

float paint_scrollbar(vorn::render::Canvas& canvas, const Theme& theme, ScrollbarFades& fades,
                      AnimationContext& context, std::uint8_t id, std::uint64_t owner,
                      const Rect& track, float offset, float content_length, bool hovered)
{
    const ScrollThumb thumb =
        scrollbar_thumb_geometry(track.y, track.height, offset, content_length);
    // The fade still runs without a thumb, which also clears the hover area and so stops
    // scrollbar_near_id from finding the bar.
    if (!thumb.shown)
        return scrollbar_fade_state(fades, context, id, owner, std::nullopt, offset, hovered)
            .opacity;
    const ScrollbarLook look =
        scrollbar_fade_state(fades, context, id, owner, track, offset, hovered);
    const Rect rect{track.x + track.width - 1 - k_thumb_width, thumb.start, k_thumb_width,
                    thumb.length};
    paint_scrollbar_thumb(canvas, theme, rect, look.opacity, look.hover);
    return look.opacity;
}

} // namespace quorv::app
