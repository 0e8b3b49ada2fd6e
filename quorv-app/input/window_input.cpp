#include "quorv-app/input/window_input.h"

#include "quorv-app/app/modal_dialog.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_request.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/input/key_input.h"
#include "quorv-app/view/breadcrumbs.h"
#include "quorv-app/view/conflict_buttons.h"
#include "quorv-app/view/minimap_pointer.h"
#include "quorv-app/view/prompt_painter.h"
#include "quorv-app/view/target_hit.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace quorv::app {

namespace {

using Kind = ShellEvent::Kind;

/// A finger that moves further than this is a drag, not a tap.
constexpr float k_touch_slop = 8;

float window_scale(const WindowState& window)
{
    return window.layout_inputs.scale > 0 ? window.layout_inputs.scale : 1;
}

void pointer_moved(WindowState& window, float x, float y)
{
    NoticeDrag& drag = window.notices.drag;
    if (drag.active) {
        const core::MonoTime now = window.clock->now();
        const double seconds = double(now.seconds) - double(drag.last_at.seconds) +
                               (double(now.nanos) - double(drag.last_at.nanos)) / 1e9;
        if (seconds > 0)
            drag.speed = float((x - drag.last_x) / seconds);
        drag.last_x = x;
        drag.last_at = now;
        drag.offset = x - drag.press_x;
        for (Notice& notice : window.notices.stack) {
            if (notice.id == drag.id && !notice.dismissed_at)
                notice.slide = std::max(drag.offset, 0.0F);
        }
        mark_redraw(window);
    }
    (void)minimap_pointer_drag(window, y);
    (void)prompt_pointer_drag(window, x);
    frame_pointer_moved(window, x, y);
    notice_hover_update(window);
}

void pointer_left(WindowState& window)
{
    frame_pointer_left(window);
    notice_hover_update(window);
}

/// A press (button 1, or a tap): on a notice it starts a swipe, on a notice's button it takes
/// the notice off the stack.
void pointer_pressed(WindowState& window, float x, float y)
{
    window.input.hover_card.suppressed = true;
    // An open dialog takes every press; the prompt takes those on its own box.
    if (window.modal) {
        dialog_pointer_press(window, x, y);
        return;
    }
    if (prompt_pointer_press(window, x, y))
        return;
    frame_pointer_moved(window, x, y);
    const UiTarget target = window.frame.pointer.hovered;
    if (target.tag == UiTag::Notice) {
        window.notices.drag = NoticeDrag{true, target.w1, x, 0, x, window.clock->now(), 0};
        notice_hover_update(window);
    } else if (target.tag == UiTag::NoticeFirstButton || target.tag == UiTag::NoticeSecondButton) {
        notice_stack_remove_by_id(window, target.w1);
        notice_hover_update(window);
    } else if (target.tag == UiTag::ConflictButton) {
        (void)conflict_button_press(window, target);
    } else if (target.tag == UiTag::Minimap) {
        (void)minimap_pointer_press(window, target, y);
    } else if (target.tag == UiTag::Breadcrumb) {
        breadcrumb_open_dropdown(window, target.w1, target.w2);
        return;
    }
    // A press anywhere else closes an open crumb dropdown.
    if (window.frame.breadcrumbs.dropdown) {
        window.frame.breadcrumbs.dropdown.reset();
        mark_redraw(window);
    }
}

void pointer_released(WindowState& window)
{
    prompt_pointer_release(window);
    minimap_pointer_release(window);
    const NoticeDrag drag = window.notices.drag;
    if (drag.active)
        notice_swipe_release(window, drag.id, drag.speed);
}

/// A finger stands in for the pointer: it moves the hover, a tap presses and releases, and
/// when the last finger lifts nothing is hovered any more.
void touch_event(WindowState& window, const ShellEvent& event, float x, float y)
{
    std::optional<TouchState>& touch = window.input.touch;
    switch (event.phase) {
    case TouchPhase::Started:
        if (touch) {
            // A second finger makes the touch a gesture: no tap comes of it.
            touch->moved = true;
            return;
        }
        touch = TouchState{event.finger, x, y, x, y, false};
        window.input.hover_card.suppressed = true;
        pointer_moved(window, x, y);
        return;
    case TouchPhase::Moved:
        if (!touch || touch->finger != event.finger)
            return;
        touch->x = x;
        touch->y = y;
        if (std::hypot(x - touch->start_x, y - touch->start_y) > k_touch_slop)
            touch->moved = true;
        pointer_moved(window, x, y);
        return;
    case TouchPhase::Ended:
        if (!touch || touch->finger != event.finger)
            return;
        if (!touch->moved) {
            pointer_pressed(window, x, y);
            pointer_released(window);
        } else if (window.notices.drag.active) {
            pointer_released(window);
        }
        touch.reset();
        pointer_left(window);
        return;
    case TouchPhase::Cancelled:
        touch.reset();
        window.notices.drag = NoticeDrag{};
        pointer_left(window);
        return;
    }
}

} // namespace

std::optional<bool> pinch_accumulate(float& gathered, float delta)
{
    if (!std::isfinite(delta))
        return std::nullopt;
    gathered += delta;
    if (std::fabs(gathered) < pinch_zoom_step)
        return std::nullopt;
    const bool zoom_in = gathered > 0;
    gathered = 0;
    return zoom_in;
}

std::optional<std::string> terminal_drop_text(const std::string& path, bool bracketed_paste)
{
    std::string quoted = "'";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return std::nullopt;
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    if (bracketed_paste)
        return "\x1b[200~" + quoted + "\x1b[201~";
    return quoted;
}

void window_input_event(WindowState& window, const ShellEvent& event)
{
    const float scale = window_scale(window);
    const float x = float(event.x) / scale;
    const float y = float(event.y) / scale;
    switch (event.kind) {
    case Kind::Key:
        window_key(window, event.key, event.timestamp_ms);
        return;
    case Kind::Text:
        window_commit_text(window, event.text);
        return;
    case Kind::Preedit:
        window_preedit(window, event.text, event.x, event.y);
        return;
    case Kind::FocusGained:
    case Kind::FocusLost:
        window_focus_changed(window, event.kind == Kind::FocusGained, event.key.modifiers);
        return;
    case Kind::PointerMoved:
        if (!window.input.touch)
            pointer_moved(window, x, y);
        return;
    case Kind::PointerLeft:
        if (!window.input.touch)
            pointer_left(window);
        return;
    case Kind::PointerButton:
        if (window.input.touch || event.detail != 1)
            return;
        if (event.pressed)
            pointer_pressed(window, x, y);
        else
            pointer_released(window);
        return;
    case Kind::Touch:
        touch_event(window, event, x, y);
        return;
    case Kind::Pinch:
        // Nothing on screen zooms yet: the pinch only gathers toward its steps.
        (void)pinch_accumulate(window.input.pinch, event.delta);
        return;
    case Kind::DropBegin:
        window.input.dropped.clear();
        return;
    case Kind::DropFile:
        if (!event.text.empty())
            window.input.dropped.push_back(event.text);
        return;
    case Kind::DropComplete:
        if (!window.input.dropped.empty() && window.requests != nullptr) {
            // Opened by the step after this event, as a drop from another window is.
            push_window_request(*window.requests,
                                make_window_request(WindowRequest::Kind::Drop,
                                                    std::exchange(window.input.dropped, {}),
                                                    window.number));
        }
        return;
    default:
        return;
    }
}

} // namespace quorv::app
