#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-app/theme/theme.h"
#include "quorv-app/view/animation.h"
#include "quorv-app/view/ui_target.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::render {
struct Canvas;
class FontSystem;
} // namespace vorn::render

namespace quorv::app {

/// The hit id of a status item that cannot be clicked.
inline constexpr std::uint8_t status_no_hit = 255;
/// The kind of the update item, drawn as a pill with an icon.
inline constexpr std::uint8_t status_update_kind = 15;
/// Markers inside a status text that become the error and the warning icon.
inline constexpr std::string_view status_error_marker = "\xEE\x80\x80";
inline constexpr std::string_view status_warning_marker = "\xEE\x80\x81";

/// One text item of a status bar group as its painter offers it this frame.
struct StatusItem {
    std::string text;
    std::uint8_t kind = 0;
    std::uint8_t hit = status_no_hit;
};

/// A status item with its measured width and the width it keeps while only digits change.
struct StatusMeasured {
    std::string text;
    float width = 0;
    float stable_width = 0;
    std::uint8_t kind = 0;
    std::uint8_t hit = status_no_hit;
};

/// The text an item showed before its last change, fading out under the new one.
struct StatusOldText {
    std::string text;
    Transition transition;
    float width = 0;
    float start_alpha = 1;
};

enum class StatusItemPhase : std::uint8_t {
    Steady = 0,
    Entering = 1,
    Leaving = 2,
};

/// An item kind's animated record, kept by the window between frames: at most one per kind.
struct StatusItemRecord {
    std::string text;
    float width = 0;
    std::optional<StatusOldText> old;
    StatusItemPhase phase = StatusItemPhase::Steady;
    /// The visible width when leaving began.
    float captured_width = 0;
    std::optional<Transition> transition;
    SpringAnim spring;
    /// The spring's last target, and the width while it is idle.
    float resting = 0;
    std::uint8_t kind = 0;
    std::uint8_t hit = status_no_hit;
};

/// How one record reads at one instant.
struct StatusDrawRecord {
    std::string_view text;
    float width = 0;
    std::optional<std::string_view> old_text;
    float old_width = 0;
    float old_alpha = 0;
    /// The current text's opacity.
    float alpha = 1;
    /// The room the item takes now.
    float shown_width = 0;
    /// How far the item has appeared: scales the gap after it.
    float appear = 1;
    std::uint8_t kind = 0;
    /// `status_no_hit` until the item has settled.
    std::uint8_t hit = status_no_hit;
};

/// A clickable status item's box this frame.
struct StatusHit {
    Rect rect;
    std::uint8_t id = status_no_hit;
};

/// The update item's state: mode 0 available, 1 downloading, 2 ready, 3 failed.
struct StatusUpdateBadge {
    std::uint8_t mode = 0;
    float percent = 0;
};

/// What painting a group reads besides the records.
struct StatusStripStyle {
    const Theme* theme = nullptr;
    UiTarget hovered;
    /// The item whose menu or picker is open.
    std::optional<std::uint8_t> active_hit;
    float group_alpha = 1;
    /// The small UI font size.
    float size = 12;
    std::optional<StatusUpdateBadge> update;
};

/// The width of a status text at `size`: every marker counts 22 px, the rest is measured.
float status_text_width(vorn::render::FontSystem& fonts, std::string_view text, float size);

/// The items with their real widths and their stable widths, where every digit measures as the
/// widest one (and a percentage of the update item as three of them), plus room for the icons
/// of the git items and the update item.
std::vector<StatusMeasured> status_strip_measure(vorn::render::FontSystem& fonts,
                                                 std::span<const StatusItem> items, float size);

/// Points a width spring at a new target with no threshold: without `animate` it becomes idle
/// at the target; a running spring keeps its value and velocity; an idle one starts still from
/// `resting`. `resting` becomes the target.
void spring_retarget_now(AnimationContext& context, SpringAnim& spring, float& resting,
                         bool animate, float new_target);

/// How visible an old text still is: its start alpha fading out over the first 30 % of its
/// transition.
float status_old_text_alpha(const AnimationContext& context, const StatusOldText& old);

/// Brings the records of the group's kinds in line with this frame's items: vanished kinds
/// leave (or go at once without animation), new ones enter, a kind coming back while leaving
/// grows from its visible width, and a changed width retargets the spring and cross-fades the
/// text. Records end sorted by kind.
void status_strip_reconcile(AnimationContext& context, std::vector<StatusItemRecord>& records,
                            bool animate, std::span<const std::uint8_t> group_kinds,
                            std::span<const StatusMeasured> items);

/// The group's records as they read now, kinds ascending.
std::vector<StatusDrawRecord> status_strip_draw_records(const AnimationContext& context,
                                                        std::span<const StatusItemRecord> records,
                                                        std::span<const std::uint8_t> group_kinds);

/// The window's step between paints: finished entries settle, finished leavers go, settled
/// springs idle and finished cross-fades drop their old text. True while something animates.
bool status_strip_tick(const AnimationContext& context, std::vector<StatusItemRecord>& records);

/// Reconciles and paints one group right to left from `right`, appending the hit boxes of
/// settled clickable items; returns the group's left end.
float status_strip_paint_group(vorn::render::Canvas& canvas, AnimationContext& context,
                               const StatusStripStyle& style,
                               std::vector<StatusItemRecord>& records, bool animate,
                               std::span<const std::uint8_t> group_kinds,
                               std::span<const StatusItem> items, const Rect& bar, float right,
                               std::vector<StatusHit>& hits);

/// Paints one item's text at `x`: the git items with their icon and chevron (the branch's
/// ahead and behind counts coloured), the update item after its icon, other texts with their
/// markers drawn as icons.
void paint_status_item_text(vorn::render::Canvas& canvas, const StatusStripStyle& style,
                            const Rect& bar, const Rect& clip, std::string_view text, float x,
                            float alpha, std::uint8_t kind);

} // namespace quorv::app
