#include "quorv-app/input/window_input.h"

#include "quorv-app/app/notice.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_request.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/disk_sync/disk_sync.h"
#include "quorv-app/input/key_input.h"
#include "quorv-app/pointer/pane_lookup.h"
#include "quorv-app/pointer/pointer_input.h"
#include "quorv-app/panes/editor_pane.h"
#include "quorv-app/view/frame_hits.h"
#include "quorv-app/cards/notice_cards.h"
#include "quorv-app/panes/panes.h"
#include "quorv-core/editing/rows.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-editor/view/scroll.h"

#include <algorithm>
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
        pointer_dispatch(window, x, y);
        return;
    case TouchPhase::Moved:
        if (!touch || touch->finger != event.finger)
            return;
        touch->x = x;
        touch->y = y;
        if (std::hypot(x - touch->start_x, y - touch->start_y) > k_touch_slop)
            touch->moved = true;
        pointer_dispatch(window, x, y);
        return;
    case TouchPhase::Ended:
        if (!touch || touch->finger != event.finger)
            return;
        if (!touch->moved) {
            pointer_press_dispatch(window, PointerButton::Left, x, y);
            pointer_release(window, PointerButton::Left);
        } else if (window.notices.drag.active) {
            pointer_release(window, PointerButton::Left);
        }
        touch.reset();
        pointer_left(window);
        return;
    case TouchPhase::Cancelled:
        touch.reset();
        pointer_cancel_all(window);
        pointer_left(window);
        return;
    }
}

/// The widest of the lines a pane shows, in chars, as far as a wheel may scroll sideways.
std::uint64_t widest_shown_line(const editor::Document& doc, float view_height, float line_height)
{
    const std::uint64_t lines = core::text_len_lines(doc.text);
    const auto first = std::uint64_t(std::max(doc.scroll_top, 0.0));
    const auto rows = std::uint64_t(std::ceil(view_height / line_height)) + 1;
    std::uint64_t widest = 0;
    for (std::uint64_t line = first; line < std::min(first + rows, lines); ++line)
        widest = std::max<std::uint64_t>(
            widest, core::text_line_len_chars(doc.text, LineIndex(line)).value());
    return widest;
}

/// Scrolls an editor pane by logical pixels; true when its view moved.
bool scroll_editor(editor::Document& doc, const Rect& content, const EditorFontMetrics& font,
                   float dx, float dy)
{
    const float line_height = font.line_height;
    const double top = doc.scroll_top;
    const float left = doc.scroll_x;
    const double largest = editor::editor_max_scroll(
        core::layout_rows_before_line(doc.fold_layout, core::text_len_lines(doc.text)),
        content.height, line_height);
    doc.scroll_top = std::clamp(top + double(dy) / line_height, 0.0, std::max(largest, 0.0));
    if (dx != 0 && !doc.fold_layout.wrap) {
        const float widest =
            float(widest_shown_line(doc, content.height, line_height)) * font.char_width;
        const float room = std::max(0.0F, widest + 4 * font.char_width - content.width);
        doc.scroll_x = std::clamp(left - dx, 0.0F, std::max(room, left));
    }
    return doc.scroll_top != top || doc.scroll_x != left;
}

} // namespace

bool wheel_dispatch(WindowState& window, const WheelInput& wheel)
{
    const bool shift = (wheel.modifiers & modifier::shift) != 0;
    // Control alone zooms what lies under the pointer; with other modifiers, or over nothing
    // that zooms, the wheel scrolls.
    const bool zoom = (wheel.modifiers & modifier::chord_mask) == modifier::control &&
                      std::ranges::any_of(pane_rects(window), [&](const PaneRect& pane) {
                          return rect_contains(pane.content, wheel.x, wheel.y);
                      });
    if (!zoom) {
        window.input.zoom_wheel = 0;
    } else {
        if (wheel.lines_y == 0 || window.bindings == nullptr || !window.bindings->zoom_step)
            return false;
        // A precise wheel's fractions add up to a step; one turn never makes more than one.
        float& gathered = window.input.zoom_wheel;
        gathered += wheel.lines_y;
        if (std::fabs(gathered) < 1)
            return true;
        const bool zoom_in = gathered > 0;
        gathered = 0;
        return window.bindings->zoom_step(window, zoom_in);
    }
    float dx = wheel.lines_x * wheel_line_pixels;
    float dy = -wheel.lines_y * wheel_line_pixels;
    if (shift && dx == 0) {
        // A plain wheel turned with Shift scrolls sideways.
        dx = -dy;
        dy = 0;
    }
    for (const PaneRect& pane : pane_rects(window)) {
        if (!rect_contains(pane.content, wheel.x, wheel.y))
            continue;
        editor::Document* doc = pane_live_document(window, pane.id);
        if (doc == nullptr || doc->load_pending ||
            !scroll_editor(*doc, pane.content, editor_font_metrics(window), dx, dy))
            return false;
        // The wheel's position is where the view goes now: no glide toward an older target.
        if (window.frame.editor_scroll && window.frame.editor_scroll->doc_id == doc->id)
            window.frame.editor_scroll.reset();
        mark_redraw(window);
        return true;
    }
    return false;
}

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

namespace {

std::string in_bracketed_paste(const std::string& text)
{
    return "\x1b[200~" + text + "\x1b[201~";
}

} // namespace

std::optional<std::string> terminal_drop_text(const std::string& path, bool bracketed_paste)
{
    std::string quoted = "'";
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto byte = static_cast<unsigned char>(path[i]);
        // C0 controls, DEL, and the C1 controls as UTF-8 (C2 80 to C2 9F), which terminals may
        // act on as well.
        const bool c1 = byte == 0xC2 && i + 1 < path.size() &&
                        static_cast<unsigned char>(path[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(path[i + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F || c1)
            return std::nullopt;
        if (path[i] == '\'')
            quoted += "'\\''";
        else
            quoted += path[i];
    }
    quoted += '\'';
    return bracketed_paste ? in_bracketed_paste(quoted) : quoted;
}

std::optional<std::string> terminal_drop_input(const std::vector<std::string>& paths,
                                               bool bracketed_paste)
{
    std::string typed;
    for (const std::string& path : paths) {
        const std::optional<std::string> quoted = terminal_drop_text(path, false);
        if (!quoted)
            continue;
        if (!typed.empty())
            typed += ' ';
        typed += *quoted;
    }
    if (typed.empty())
        return std::nullopt;
    return bracketed_paste ? in_bracketed_paste(typed) : typed;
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
        window_text_event(window, event.text, event.timestamp_ms);
        return;
    case Kind::Preedit:
        window_preedit(window, event.text, event.x, event.y);
        return;
    case Kind::FocusGained:
    case Kind::FocusLost:
        // A press whose release goes to another window never completes here.
        if (event.kind == Kind::FocusLost)
            pointer_cancel_all(window);
        window_focus_changed(window, event.kind == Kind::FocusGained, event.key.modifiers);
        // Files changed by other programs while the user was away are looked at on return.
        if (event.kind == Kind::FocusGained)
            disk_check_open_documents(window);
        return;
    case Kind::PointerMoved:
        if (!window.input.touch)
            pointer_dispatch(window, x, y);
        return;
    case Kind::PointerLeft:
        if (!window.input.touch)
            pointer_left(window);
        return;
    case Kind::PointerButton:
        if (window.input.touch || event.detail < 1 || event.detail > 5)
            return;
        if (event.pressed) {
            // The press happens where the button went down, also when no motion came before.
            pointer_press_dispatch(window, PointerButton(event.detail), x, y);
        } else {
            pointer_release(window, PointerButton(event.detail));
        }
        return;
    case Kind::Wheel:
        if (!window.input.touch)
            (void)wheel_dispatch(window, WheelInput{float(event.x) / 100, float(event.y) / 100,
                                                    window.frame.pointer.x, window.frame.pointer.y,
                                                    window.input.modifiers});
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
        if (window.input.dropped.empty())
            return;
        if (window.input.terminal != nullptr && window.input.terminal->write &&
            rect_contains(window.layout.tool_panels[1], x, y)) {
            // A drop on the terminal types the paths for the shell instead of opening them.
            const TerminalInput& terminal = *window.input.terminal;
            const bool bracketed = terminal.bracketed_paste && terminal.bracketed_paste(window);
            if (const std::optional<std::string> typed =
                    terminal_drop_input(std::exchange(window.input.dropped, {}), bracketed))
                terminal.write(window, *typed);
            return;
        }
        if (window.requests != nullptr) {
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
