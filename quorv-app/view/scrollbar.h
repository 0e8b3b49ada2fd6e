#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-app/theme/theme.h"
#include "quorv-app/view/animation.h"
#include "vorn-render/draw/canvas.h"

#include <array>
#include <cstdint>
#include <optional>

namespace quorv::app {

/// Scrollbars are named by a small id; the window keeps one fade state per id.
inline constexpr std::uint8_t scrollbar_count = 29;
/// The near-bar id when the pointer is near none.
inline constexpr std::uint8_t scrollbar_none = 255;

/// A thumb along its bar: start and length in logical pixels.
struct ScrollThumb {
    bool shown = false;
    float start = 0;
    float length = 0;
};

/// One bar's fade between frames. A new owner (another document or list) resets it, so that new
/// content never inherits the old content's fade.
struct ScrollbarFade {
    bool has_state = false;
    std::uint64_t owner = 0;
    float last_offset = 0;
    /// When the offset last changed, or when the pointer last left the bar.
    std::optional<core::MonoTime> last_change;
    AnimValue opacity;
    AnimValue hover;
    /// The track of the last paint; none when it showed no thumb.
    std::optional<Rect> hover_area;
    bool near_or_hovered = false;
};

/// The window's fade states and the bar the pointer is near.
struct ScrollbarFades {
    std::array<ScrollbarFade, scrollbar_count> bars{};
    std::uint8_t near = scrollbar_none;
    /// The earliest time a bar painted since the window last took it changes by itself (a
    /// fade runs, or a bar shown after a scroll is due to fade out): the window wants a frame
    /// then.
    std::optional<core::MonoTime> wake;
};

/// What a bar shows this frame.
struct ScrollbarLook {
    float opacity = 0;
    float hover = 0;
};

/// Ids 1, 2, 3, 5, 14, 19 and 24 run along x at the bottom of their area; the others along y at
/// its right edge.
bool scrollbar_is_horizontal(std::uint8_t id);

/// The sub-id of the bar's hover target (and of its pressed target while dragged); none for ids
/// 24 to 28, which have no hover target, and for unknown ids.
std::optional<std::uint8_t> scrollbar_hover_sub_id(std::uint8_t id);

/// The thumb of a track: none when the track is empty or the content fits. A 6-px margin stays
/// free at both ends; the thumb is proportional but at least 24 px (less only when the track
/// has no room for that).
ScrollThumb scrollbar_thumb_geometry(float track_start, float track_length, float offset,
                                     float content_length);

/// The bar the pointer at (x, y) is near: inside a bar's last hover area and within 12 px of its
/// right edge (vertical bars) or bottom edge (horizontal ones); the lowest id wins.
std::uint8_t scrollbar_near_id(const ScrollbarFades& fades, float x, float y);

/// Advances bar `id`'s fade for this frame and returns what it shows. `hovered` says whether
/// the pointer hovers or drags the bar. The bar is shown while the pointer is near or on it and
/// for 800 ms after the last scroll or after the pointer left; it fades in over 150 ms and out
/// over 300 ms; without a hover area (no thumb) it fades out. Sets `fades.wake` while the bar
/// will change without another event.
ScrollbarLook scrollbar_fade_state(ScrollbarFades& fades, AnimationContext& context,
                                   std::uint8_t id, std::uint64_t owner,
                                   const std::optional<Rect>& hover_area, float offset,
                                   bool hovered);

/// The thumb as a 3-px rounded rectangle in the thumb colour moved toward the hover colour by
/// `hover`, at `opacity`; nothing at opacity 0.
void paint_scrollbar_thumb(vorn::render::Canvas& canvas, const Theme& theme, const Rect& thumb,
                           float opacity, float hover);

/// A vertical bar in one call: thumb geometry along the track, fade state with the track as its
/// hover area (none without a thumb), a 6-px thumb 1 px inside the track's right edge. Returns
/// the opacity.
float paint_scrollbar(vorn::render::Canvas& canvas, const Theme& theme, ScrollbarFades& fades,
                      AnimationContext& context, std::uint8_t id, std::uint64_t owner,
                      const Rect& track, float offset, float content_length, bool hovered);

} // namespace quorv::app
