/*
 * One idle step works in a fixed order: caret recording, then the find, then the hint card. While
 * the find has upkeep left the step returns early, so an expired card stays up until a later step
 * gets past the find.
 */
#include "quorv-app/editor_commands/editor_idle.h"

#include "quorv-app/view/frame_timing.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/find_bar/find_bar.h"
#include "quorv-app/editor_commands/nav_history.h"
#include "quorv-editor/find/find_scan.h"

namespace quorv::app {

std::optional<core::MonoTime> editor_commands_idle(WindowState& window, core::MonoTime now)
{
    nav_history_record(window);
    // While the find waits for its workers, looking again at once would only spin.
    if (find_bar_upkeep(window))
        return find_bar_find(window).awaiting_workers
                   ? mono_after(now, std::chrono::milliseconds(2))
                   : now;
    std::optional<CaretHint>& hint = window.editing.caret_hint;
    if (!hint)
        return std::nullopt;
    // A card whose expiry equals `now` counts as expired.
    if (now < hint->expiry)
        return hint->expiry;
    hint.reset();
    mark_redraw(window);
    return std::nullopt;
}

} // namespace quorv::app
