/*
 * Tidies a batch of window system events in place, before they are interpreted. One pass folds
 * text into the key press or text just before it; another marks key events that surround a focus
 * change as synthetic, using the symbol-to-modifier mapping. Both look only at neighbouring events
 * of the same window, so the batch must still be in arrival order.
 */
#include "quorv-app/app/window_system.h"

#include <utility>

namespace quorv::app {

void pair_key_text(std::vector<ShellEvent>& events)
{
    using Kind = ShellEvent::Kind;
    std::vector<ShellEvent> paired;
    paired.reserve(events.size());
    for (ShellEvent& event : events) {
        if (event.kind == Kind::Text && !paired.empty() && paired.back().window == event.window) {
            ShellEvent& last = paired.back();
            // A press followed by texts `a` and `b` ends up as one key event with text `ab`. Text
            // after a release does not join it and stays an event of its own.
            if (last.kind == Kind::Key && last.key.pressed) {
                last.key.text += event.text;
                continue;
            }
            if (last.kind == Kind::Text) {
                last.text += event.text;
                continue;
            }
        }
        paired.push_back(std::move(event));
    }
    // Kept events were moved out of the old list, so it must be replaced as a whole.
    events = std::move(paired);
}

std::uint16_t modifier_key_bit(std::int32_t symbol)
{
    switch (symbol) {
    case key::control_left:
    case key::control_right:
        return modifier::control;
    case key::shift_left:
    case key::shift_right:
        return modifier::shift;
    case key::alt_left:
    case key::alt_right:
        return modifier::alt;
    case key::super_left:
    case key::super_right:
        return modifier::super;
    default:
        return 0;
    }
}

void mark_synthetic_keys(std::vector<ShellEvent>& events)
{
    using Kind = ShellEvent::Kind;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const ShellEvent& focus = events[i];
        if (focus.kind == Kind::FocusLost) {
            // The window system lets go of every held key before it reports the loss.
            for (std::size_t j = i; j > 0; --j) {
                ShellEvent& before = events[j - 1];
                // Walks back from the loss and stops at the first event that is not a release in
                // this window, so earlier releases stay real.
                if (before.kind != Kind::Key || before.key.pressed || before.window != focus.window)
                    break;
                before.key.synthetic = true;
            }
        } else if (focus.kind == Kind::FocusGained) {
            // ... and replays the modifiers still held when it comes back.
            for (std::size_t j = i + 1; j < events.size(); ++j) {
                ShellEvent& after = events[j];
                // An ordinary key ends the run: after a focus gain, Control then A marks only
                // Control, and A still counts as typed.
                if (after.kind != Kind::Key || !after.key.pressed || after.window != focus.window ||
                    modifier_key_bit(after.key.key) == 0)
                    break;
                after.key.synthetic = true;
            }
        }
    }
}

} // namespace quorv::app
