/*
 * Changes the sidebar's width and visibility in `window.layout_inputs`, then refreshes the window
 * from them. A press stores the pointer's x and the starting width in `window.frame.drag`, and
 * each motion works from those two values, not from the motion before it. Motions change only the
 * window's own state; storing the width is a separate step, which a double click takes at once.
 */
#include "quorv-app/pointer/sidebar_drag.h"

#include "quorv-app/app/refresh.h"
#include "quorv-app/app/state_update.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/pointer/drag_state.h"
#include "quorv-config/state/state_record.h"

#include <algorithm>
#include <cmath>

namespace quorv::app {

namespace {

float widest_sidebar(const WindowState& window)
{
    // Leaves 320 px for the rest of the window, but never drops below the minimum, because
    // `std::clamp` needs ordered bounds: a 500 px window gives 230, not 180.
    return std::max(window.layout_inputs.width - 320, sidebar_min_width);
}

bool focus_in_sidebar(FocusArea focus)
{
    switch (focus) {
    case FocusArea::FileTree:
    case FocusArea::SearchQueryField:
    case FocusArea::SearchReplaceField:
    case FocusArea::SearchIncludeField:
    case FocusArea::SearchExcludeField:
    case FocusArea::SearchResults:
    case FocusArea::CommitPanel:
    case FocusArea::ChangesList:
        return true;
    default:
        return false;
    }
}

void set_shown(WindowState& window, bool shown)
{
    window.layout_inputs.sidebar_shown = shown;
    window.layout_inputs.sidebar_spring.reset();
    // Keyboard focus must not stay in a field that is no longer shown.
    if (!shown && focus_in_sidebar(window.focus))
        window.focus = FocusArea::Editor;
}

} // namespace

void sidebar_resize_press(WindowState& window, std::uint8_t clicks, float x)
{
    LayoutInputs& in = window.layout_inputs;
    if (clicks == 2) {
        in.sidebar_setting = sidebar_default_width;
        refresh_window_state(window);
        sidebar_width_persist(window);
        mark_redraw(window);
        return;
    }
    PointerDrag drag;
    drag.kind = DragKind::SidebarWidth;
    drag.a = x;
    // The setting may exceed the room: with 600 set in an 800 px window the drag starts from 480,
    // so the first pixels leftward already count.
    drag.b = std::min(in.sidebar_setting, widest_sidebar(window));
    window.frame.drag = drag;
}

void sidebar_width_drag(WindowState& window, const PointerDrag& drag, float x)
{
    LayoutInputs& in = window.layout_inputs;
    // Pressed at x 350 with width 300: x 200 asks for 150 and gets the 230 minimum, while x 150
    // asks for 100 and hides the sidebar.
    const float width = drag.b + (x - drag.a);
    if (width < sidebar_collapse_width) {
        if (!in.sidebar_shown)
            return;
        // Puts back the width from before the drag, so showing the sidebar again does not open it
        // at the minimum.
        in.sidebar_setting = drag.b;
        set_shown(window, false);
    } else {
        in.sidebar_setting = std::clamp(width, sidebar_min_width, widest_sidebar(window));
        if (!in.sidebar_shown)
            set_shown(window, true);
    }
    refresh_window_state(window);
    mark_redraw(window);
}

void sidebar_toggle(WindowState& window)
{
    set_shown(window, !window.layout_inputs.sidebar_shown);
    refresh_window_state(window);
    mark_redraw(window);
}

void sidebar_width_persist(WindowState& window)
{
    const float width = std::round(window.layout_inputs.sidebar_setting);
    StateUpdate update;
    // Captures the number rather than the window, so the change does not depend on the window when
    // it runs.
    update.change = [width](config::StateRecord& record) {
        record.panel_width = width;
    };
    update.completion = state_write_failure_to_stderr;
    static_cast<void>(window_queue_state_update(window, std::move(update)));
}

} // namespace quorv::app
