/*
 * Runs a window's input timers by polling: the caller passes the time, whatever has come due is
 * applied to the window, and the result says when to call again, or is empty when no change is
 * pending. The caret's phase is computed from the blink's start instead of being toggled, so a
 * late or skipped step still lands on the right phase.
 */
#include "quorv-app/input/timers.h"

#include "quorv-app/view/frame_timing.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/input/line_damage.h"
#include "quorv-app/cards/tooltip_layer.h"
#include "quorv-app/app/window_queries.h"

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
    // The steady state, kept when blinking is off, the focus takes no text, a composition is open
    // or the blink duration has run out.
    bool on = input.has_focus;
    std::optional<core::MonoTime> due;
    if (blinking && input.has_focus && focus_takes_text(window.focus) &&
        input.preedit_doc.empty()) {
        // A blink start after the step's reading of now counts as just now.
        const std::chrono::nanoseconds elapsed = input.blink_start > now
                                                     ? std::chrono::nanoseconds(0)
                                                     : mono_since(now, input.blink_start);
        if (elapsed < caret_blink_duration) {
            // Even periods show the caret. At 1200 ms n is 2, so it is on and the next change is
            // due at 3 * 530 = 1590 ms.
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
    return tooltip_update(window, now);
}

} // namespace quorv::app
