/*
 * Each command here asserts that it runs on the event loop, asks the editor's pane functions to
 * change window.docs, and returns early when they report no change. After a change it refreshes
 * the window state and marks a redraw through relayout. Splitting and switching panes also put the
 * focus in the editor, and a split starts the pending tree scans last.
 */
#include "quorv-app/workspace/pane_commands.h"

#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-core/thread.h"
#include "quorv-editor/panes/panes.h"

namespace quorv::app {

namespace {

void relayout(WindowState& window)
{
    refresh_window_state(window);
    mark_redraw(window);
}

} // namespace

bool pane_split_with_active_tab(WindowState& window, std::uint8_t direction)
{
    assert_on_event_loop();
    const std::optional<std::size_t> index = active_tab_index(window);
    if (!index)
        return false;
    const std::uint64_t document = window.docs.docs[*index].id;
    if (!editor::pane_split_with_document(window.docs, direction, false, document,
                                          window.docs.current_pane)
             .first)
        return false;
    window.focus = FocusArea::Editor;
    relayout(window);
    tree_start_pending_scans(window);
    return true;
}

bool pane_move_active_tab_to_split(WindowState& window, std::uint8_t direction)
{
    assert_on_event_loop();
    const std::optional<std::size_t> index = active_tab_index(window);
    if (!index || window.docs.open_count < 2)
        return false;
    const std::uint64_t document = window.docs.docs[*index].id;
    // Read before the split, because the split makes the new pane current and the source pane
    // could not be found through current_pane afterwards.
    const std::uint32_t previous = window.docs.current_pane;
    if (!pane_split_with_active_tab(window, direction))
        return false;
    // The tab leaves its old pane only once the split has succeeded, so a refused split leaves it
    // where it was.
    editor::pane_remove_document(window.docs, previous, document);
    // The split has already laid out the window with the tab in both panes, so the removal needs a
    // second pass.
    relayout(window);
    return true;
}

void panes_join_all(WindowState& window)
{
    assert_on_event_loop();
    if (editor::panes_join_all(window.docs).empty())
        return;
    // The records of the joined panes' editor areas would answer pointer input for panes that
    // are gone.
    std::erase_if(window.frame.editor_panes, [&](const EditorPaneRecord& record) {
        return record.pane != window.docs.current_pane;
    });
    relayout(window);
}

void panes_focus_neighbour(WindowState& window, editor::PaneDirection direction)
{
    assert_on_event_loop();
    const std::optional<std::uint32_t> target = editor::panes_neighbour(window.docs, direction);
    if (!target || !editor::pane_switch_to(window.docs, *target))
        return;
    window.focus = FocusArea::Editor;
    relayout(window);
}

void panes_toggle_expanded(WindowState& window)
{
    assert_on_event_loop();
    if (editor::panes_toggle_expanded(window.docs))
        relayout(window);
}

} // namespace quorv::app
