#include "quorv-app/input/timers.h"

#include "quorv-app/app/frame_timing.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/input/line_damage.h"
#include "quorv-app/view/window_queries.h"

namespace quorv::app {

namespace {

/// The focused area takes typed text, so its caret may blink.
bool focus_takes_text(FocusArea area)
{
    switch (area) {
    case FocusArea::Editor:
    case FocusArea::FindField:
    case FocusArea::ReplaceField:
    case FocusArea::Prompt:
    case FocusArea::PickerQuery:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<core::MonoTime> caret_blink_step(WindowState& window, core::MonoTime now,
                                               bool blinking)
{
    InputState& input = window.input;
    bool on = input.has_focus;
    std::optional<core::MonoTime> due;
    if (blinking && input.has_focus && focus_takes_text(window.focus) &&
        input.preedit_doc.empty()) {
        // A blink start after the step's reading of now counts as just now.
        const std::chrono::nanoseconds elapsed = input.blink_start > now
                                                     ? std::chrono::nanoseconds(0)
                                                     : mono_since(now, input.blink_start);
        if (elapsed < caret_blink_duration) {
            const std::int64_t n = elapsed / caret_blink_period;
            on = n % 2 == 0;
            due = mono_after(input.blink_start, caret_blink_period * (n + 1));
        }
    }
    if (on != input.caret_on) {
        input.caret_on = on;
        caret_blink_redraw(window);
    }
    return due;
}

std::optional<core::MonoTime> hover_card_step(WindowState& window, core::MonoTime now)
{
    HoverCardState& card = window.input.hover_card;
    const UiTarget& hovered = window.frame.pointer.hovered;
    if (!ui_target_eq(card.target, hovered)) {
        card = HoverCardState{};
        card.target = hovered;
        card.hover_start = now;
    }
    if (card.shown || card.suppressed || !ui_target_has_tooltip(hovered))
        return std::nullopt;
    const core::MonoTime show_at =
        card.hover_start ? mono_after(*card.hover_start, hover_card_delay) : now;
    if (now < show_at)
        return show_at;
    card.shown = true;
    mark_redraw(window);
    return std::nullopt;
}

} // namespace quorv::app
