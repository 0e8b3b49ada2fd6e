/*
 * Moves between open tabs by index, by number or by order of use, with every move ending in the
 * same bounds-checked activation in the current pane. The switcher keeps a copy of the tab ids
 * sorted by last use and walks that copy while a modifier is held; releasing it drops the copy and
 * refreshes the window.
 */
#include "quorv-app/workspace/tab_switch.h"

#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/tabs/tab_actions.h"
#include "quorv-core/thread.h"
#include "quorv-editor/panes/document_set.h"

#include <algorithm>

namespace quorv::app {

namespace {

// The open tabs are the first open_count documents; the smaller of the two numbers keeps every
// index below it valid.
std::size_t open_tabs(const WindowState& window)
{
    return std::min(window.docs.open_count, window.docs.docs.size());
}

bool show_tab_at(WindowState& window, std::size_t index)
{
    if (index >= open_tabs(window))
        return false;
    return tab_activate_in_pane(window, window.docs.docs[index].id, window.docs.current_pane);
}

// An id whose document is gone, or lies past the open tabs, shows nothing and gives false.
bool show_tab_id(WindowState& window, std::uint64_t id)
{
    const std::optional<std::size_t> index = editor::docs_find_id(window.docs, id);
    return index && show_tab_at(window, *index);
}

} // namespace

bool tab_step(WindowState& window, bool forward)
{
    assert_on_event_loop();
    const std::size_t n = open_tabs(window);
    if (n == 0)
        return false;
    const std::size_t current = active_tab_index(window).value_or(0) % n;
    // Adding n before subtracting keeps the unsigned value from wrapping below zero: with three
    // tabs, going back from 0 gives (0 + 3 - 1) % 3 = 2.
    return show_tab_at(window, forward ? (current + 1) % n : (current + n - 1) % n);
}

bool tab_go_to_number(WindowState& window, std::size_t number)
{
    assert_on_event_loop();
    // Zero is turned away before the subtraction could wrap.
    return number >= 1 && show_tab_at(window, number - 1);
}

bool tab_switch(WindowState& window, bool forward)
{
    assert_on_event_loop();
    if (window.tab_switcher) {
        TabSwitcher& switcher = *window.tab_switcher;
        // Never zero, since a switcher is only stored with at least one tab, so the remainder is
        // defined.
        const std::size_t n = switcher.ids.size();
        switcher.selected = forward ? (switcher.selected + 1) % n : (switcher.selected + n - 1) % n;
        (void)show_tab_id(window, switcher.ids[switcher.selected]);
        tree_start_pending_scans(window);
        return true;
    }
    // The order of use is brought up to date first, so that the shown tab leads it.
    refresh_window_state(window);
    const std::size_t n = open_tabs(window);
    if (n == 0)
        return false;
    TabSwitcher switcher;
    for (std::size_t i = 0; i < n; ++i)
        switcher.ids.push_back(window.docs.docs[i].id);
    // A tab missing from the order of use ranks after all that are in it, and the stable sort
    // keeps such tabs in tab order. With tabs A, B, C and the order C, A, the list becomes C, A,
    // B.
    const auto rank = [&](std::uint64_t id) {
        const auto found = std::find(window.recent_tabs.begin(), window.recent_tabs.end(), id);
        return static_cast<std::size_t>(found - window.recent_tabs.begin());
    };
    std::stable_sort(switcher.ids.begin(), switcher.ids.end(),
                     [&](std::uint64_t a, std::uint64_t b) { return rank(a) < rank(b); });
    // Index 0 is the shown tab, so forward starts at 1 and backward at the end; a lone tab can
    // only select itself.
    switcher.selected = n == 1 ? 0 : (forward ? 1 : n - 1);
    switcher.modifiers =
        static_cast<std::uint16_t>(window.input.modifiers & modifier::chord_mask & ~modifier::alt);
    // Read now, because the switcher may be moved away before the tab is shown.
    const std::uint64_t shown = switcher.ids[switcher.selected];
    // A switch asked for without a held modifier (the command picker) has nothing to wait for.
    if (switcher.modifiers != 0)
        window.tab_switcher = std::move(switcher);
    (void)show_tab_id(window, shown);
    tree_start_pending_scans(window);
    return true;
}

void tab_switcher_modifiers_changed(WindowState& window, std::uint16_t modifiers)
{
    // One of the opening modifiers still being held is enough to keep the switcher open.
    if (!window.tab_switcher || (window.tab_switcher->modifiers & modifiers) != 0)
        return;
    // Dropped before the refresh, as the order of use stays frozen while a switcher exists.
    window.tab_switcher.reset();
    refresh_window_state(window);
    mark_redraw(window);
}

void tab_new_untitled(WindowState& window)
{
    assert_on_event_loop();
    editor::DocumentSet& docs = window.docs;
    // The counter is raised first, so the new document gets an id not handed out from it before.
    docs.active = editor::docs_insert_open(docs, editor::doc_new(++docs.next_id, {}));
    window.focus = FocusArea::Editor;
    refresh_window_state(window);
    mark_redraw(window);
}

} // namespace quorv::app
