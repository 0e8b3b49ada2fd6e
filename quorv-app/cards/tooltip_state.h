#pragma once

#include "quorv-app/command_id.h"
#include "quorv-app/layout/window_layout.h"
#include "quorv-app/view/animation.h"
#include "quorv-app/view/ui_target.h"
#include "quorv-core/editing/history.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::render {
struct Canvas;
class FontSystem;
} // namespace vorn::render

namespace quorv::app {

struct WindowState;

/// How a tooltip box sits against its anchor: centred below it (above when there is no room
/// below), beside it (left, else right), or below starting 10 px left of the pointer.
enum class TooltipPlacement : std::uint8_t {
    Below = 0,
    Beside = 1,
    AtPointer = 2,
};

/// A short text shown next to a hovered element. The text may hold one tab: what follows it
/// is a key shortcut shown right-aligned on the first row; "\n" starts a paragraph drawn
/// dimmer than the first.
struct Tooltip {
    std::string text;
    Rect anchor;
    TooltipPlacement placement = TooltipPlacement::Below;
};

/// How long the pointer rests on an element before its tooltip shows, how long the tooltip
/// then fades in, how long tooltips stay warm after one was left, and its fade-out.
inline constexpr std::chrono::milliseconds tooltip_delay{500};
inline constexpr std::chrono::milliseconds tooltip_fade_in_time{120};
inline constexpr std::chrono::milliseconds tooltip_warm_time{300};
inline constexpr std::chrono::milliseconds tooltip_fade_out_time{120};

/// The tooltip layer's state between frames, beside the hover card timing of
/// `InputState::hover_card` (hovered element, hover start, shown, suppressed).
struct TooltipState {
    /// The pointer x when the hover started; `AtPointer` tooltips hang from it.
    float pointer_x = 0;
    /// The tooltip shows at once and fully opaque: the element was reached within the warm
    /// time of leaving a shown tooltip.
    bool warm = false;
    std::optional<core::MonoTime> warm_until;
    /// The tooltip painted last, and a copy fading out after its element was left.
    std::optional<Tooltip> last_shown;
    std::optional<Tooltip> fading;
    std::optional<Transition> fade;
};

} // namespace quorv::app
