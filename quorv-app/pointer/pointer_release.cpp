/*
 * Turns presses on tabs and window controls into actions, some at once and some held back until
 * the button comes up. A held press is kept in `window.frame.press_records` as a document id or a
 * button number. `press_records_release` takes each record out, hit-tests the pointer's last
 * position again and acts only if the same tab or control is there. Cancelling empties the same
 * records, so a later release finds nothing to do.
 */
#include "quorv-app/pointer/pointer_release.h"

#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_request.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/pointer/mouse_target.h"
#include "quorv-app/pointer/pointer_input.h"
#include "quorv-app/tabs/tab_actions.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-editor/panes/panes.h"

#include <utility>

namespace quorv::app {

namespace {

/// What lies under the pointer's last position.
MouseTarget under_pointer(const WindowState& window)
{
    return mouse_target_hit_test(window, window.frame.pointer.x, window.frame.pointer.y);
}

/// The window system's side of the controls is the event loop's: it alone holds the window.
void window_button_act(WindowState& window, std::uint8_t button)
{
    if (!window.requests)
        return;
    // Every value other than 0 and 1 maps to CloseWindow, so callers must pass only 0 to 2.
    const auto kind = button == 0   ? WindowRequest::Kind::Minimise
                      : button == 1 ? WindowRequest::Kind::ToggleMaximised
                                    : WindowRequest::Kind::CloseWindow;
    push_window_request(*window.requests, make_window_request(kind, {}, window.number));
}

/// A press on a pane other than the current one makes that pane current first.
void pane_press_activate(WindowState& window, std::uint32_t pane)
{
    // The switch is tried only for a different pane; if it fails, focus and layout stay as they
    // were.
    if (pane == window.docs.current_pane || !editor::pane_switch_to(window.docs, pane))
        return;
    window.focus = FocusArea::Editor;
    refresh_window_state(window);
    mark_redraw(window);
}

void close_released_tab(WindowState& window, std::uint64_t document)
{
    // The press recorded an id because tab indices can shift before the release; an index at or
    // past `open_count` is not an open tab.
    const std::optional<std::size_t> index = editor::docs_find_id(window.docs, document);
    if (index && *index < window.docs.open_count)
        tab_close_at(window, *index);
}

} // namespace

void tab_strip_press(WindowState& window, const MouseTarget& target, std::uint8_t clicks,
                     const std::optional<TabPressRecord>& last_tab)
{
    const std::uint64_t document = target.w1;
    const auto pane = static_cast<std::uint32_t>(target.w2);
    if (target.b1 == 1) {
        pane_press_activate(window, pane);
        window.frame.press_records.tab_close = document;
        return;
    }
    // One document can have a tab in two panes, so the pane must match too: clicking document 11
    // in pane 1 and then in pane 2 is no double click.
    const bool same_tab = last_tab && last_tab->document == document && last_tab->pane == pane;
    const bool plain = (window.input.modifiers & modifier::chord_mask) == 0;
    if (clicks == 2 && same_tab && plain &&
        window.config->editor_close_tab_on_double_click.value_or(false)) {
        // Closing goes by the active index, which is this tab's only once the activation has
        // succeeded.
        if (tab_activate_in_pane(window, document, pane))
            tab_close_at(window, *window.docs.active);
        return;
    }
    if (tab_activate_in_pane(window, document, pane))
        window.frame.press_records.last_tab = TabPressRecord{document, pane};
}

void tab_middle_press(WindowState& window, const MouseTarget& target)
{
    // The pane becomes current on the press, even if the button later comes up elsewhere and the
    // tab stays open.
    pane_press_activate(window, static_cast<std::uint32_t>(target.w2));
    window.frame.press_records.tab_close = target.w1;
}

void window_button_press(WindowState& window, std::uint8_t button)
{
    window.frame.press_records.window_button = button;
}

void press_records_release(WindowState& window, PointerButton button)
{
    PressRecords& records = window.frame.press_records;
    const bool left = button == PointerButton::Left;
    // Other buttons leave the record in place, so a right release during a middle press does not
    // lose the close.
    if (left || button == PointerButton::Middle) {
        if (const std::optional<std::uint64_t> pressed = std::exchange(records.tab_close, {})) {
            const MouseTarget target = under_pointer(window);
            // `b1` is not compared: a press on the close button still closes the tab when released
            // over its body.
            if (target.kind == MouseKind::TabStripTab && target.w1 == *pressed)
                close_released_tab(window, *pressed);
        }
    }
    if (left) {
        // Tests whether a record exists, not its value, since 0 is a valid button.
        if (const std::optional<std::uint8_t> pressed = std::exchange(records.window_button, {})) {
            const MouseTarget target = under_pointer(window);
            if (target.kind == MouseKind::WindowButton && target.b1 == *pressed)
                window_button_act(window, *pressed);
        }
    }
}

void press_records_cancel(WindowState& window)
{
    window.frame.press_records = PressRecords{};
}

} // namespace quorv::app
