/*
 * Takes tabs out of the current pane and clears what the window keeps under their document ids.
 * tabs_close queues the places for the state file, closes the ids one by one, forgets the
 * documents that really left the set, and then removes an emptied pane and refreshes the window.
 * tab_discard does only the saving, closing and forgetting, for a single tab. Ids are passed
 * around rather than indices, because a close can shift the positions of the other tabs.
 */
#include "quorv-app/tabs/tab_close.h"

#include "quorv-app/app/refresh.h"
#include "quorv-app/app/state_update.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/tabs/tab_row_state.h"
#include "quorv-app/workspace/open_road.h"
#include "quorv-app/workspace/recent_files.h"
#include "quorv-config/state/places.h"
#include "quorv-core/saturating_cast.h"
#include "quorv-core/thread.h"
#include "quorv-editor/layout/folds.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-editor/panes/pane_layout.h"
#include "quorv-editor/panes/panes.h"

#include <algorithm>
#include <cmath>

namespace quorv::app {

namespace {

std::optional<std::size_t> current_pane_index(const WindowState& window, std::uint64_t id)
{
    const std::optional<std::size_t> index = editor::docs_find_id(window.docs, id);
    if (!index || *index >= window.docs.open_count)
        return std::nullopt;
    return index;
}

/// Where the user was in a loaded text tab with a file: caret line and column, first line
/// shown.
std::optional<config::TextPlace> text_place_of(const editor::Document& doc)
{
    // A place needs a path to be stored under and a plain text view to describe. Leaving out a
    // document whose load is pending keeps a tab that was never shown from overwriting the place
    // stored for its file.
    if (!doc.path || doc.load_pending || doc.unsupported || doc.special_title || doc.diff_view ||
        doc.hex_view || doc.log_view || doc.output_view || doc.terminal_tab)
        return std::nullopt;
    const core::LineCol caret = core::text_char_to_line_col(doc.text, doc.selection.head);
    // scroll_top counts display rows with a fraction: 12.7 becomes row 12, and a negative value
    // becomes row 0. The row is then converted, since display rows and text lines need not match.
    const auto row = saturating_cast<std::uint64_t>(std::floor(std::max(0.0, doc.scroll_top)));
    return config::TextPlace{caret.line.value(), caret.column.value(),
                             editor::doc_row_to_line(doc, row)};
}

/// Hands the places of the tabs to the state file in one update.
void save_view_places(WindowState& window, std::span<const std::uint64_t> ids)
{
    std::vector<std::pair<std::string, config::TextPlace>> places;
    for (const std::uint64_t id : ids) {
        const std::optional<std::size_t> index = editor::docs_find_id(window.docs, id);
        // Unlike current_pane_index, this lookup also accepts documents beyond the open tabs.
        if (!index)
            continue;
        const editor::Document& doc = window.docs.docs[*index];
        if (std::optional<config::TextPlace> place = text_place_of(doc))
            places.emplace_back(*doc.path, *place);
    }
    if (places.empty())
        return;
    StateUpdate update;
    // The lambda owns copies of the paths and places, so it still works when the documents have
    // gone before the update runs.
    update.change = [places = std::move(places)](config::StateRecord& record) {
        for (const auto& [path, place] : places)
            config::state_put_place(record, path, config::SetTextPlace{place});
    };
    update.completion = state_write_failure_to_stderr;
    (void)window_queue_state_update(window, std::move(update));
}

/// Stops the document's load; a result still on its way finds no wanted generation.
void cancel_load(WindowState& window, std::uint64_t id)
{
    DocumentLoads& loads = window.loads;
    // The in-flight entry may be missing already; the generation and the active and awaited marks
    // below are cleared in either case.
    if (auto found = loads.in_flight.find(id); found != loads.in_flight.end()) {
        found->second.token.cancel();
        loads.in_flight.erase(found);
    }
    loads.generations.erase(id);
    if (loads.active_tab && loads.active_tab->first == id)
        loads.active_tab.reset();
    if (loads.awaited == id)
        loads.awaited.reset();
}

/// What the window keeps per document once the document has left it.
void forget_document(WindowState& window, std::uint64_t id)
{
    cancel_load(window, id);
    std::erase(window.recent_tabs, id);
    window.save_state.close_when_saved.erase(id);
    // Callbacks waiting for this document are removed rather than called, as its load has just
    // been cancelled.
    std::erase_if(window.loads.waiting,
                  [&](const WaitingCallback& waiting) { return waiting.document == id; });
    if (window.open_road.preview_tab == id)
        window.open_road.preview_tab.reset();
}

// Both stacks count: edits that were all undone leave the undo list empty but the redo list
// filled, and the document is still taken as edited.
bool doc_edited(const editor::Document& doc)
{
    return !doc.history.undo.empty() || !doc.history.redo.empty();
}

} // namespace

std::vector<editor::Document> tabs_close(WindowState& window, std::span<const std::uint64_t> ids,
                                         bool remember)
{
    assert_on_event_loop();
    std::vector<editor::Document> removed;
    // Places are read before the first close, because docs_close_open can take a document, with
    // its caret and scroll, out of the set.
    if (remember)
        save_view_places(window, ids);
    bool matched = false;
    for (const std::uint64_t id : ids) {
        const std::optional<std::size_t> index = current_pane_index(window, id);
        if (!index)
            continue;
        matched = true;
        // This reference holds only until docs_close_open changes the set, so the history entries
        // are written before that call.
        const editor::Document& doc = window.docs.docs[*index];
        const bool preview = window.open_road.preview_tab == id;
        if (remember && doc.path && !doc.special_title && !doc.terminal_tab) {
            closed_tabs_push(window, *doc.path, doc.selection.head.value());
            // A preview only looked at is no recent file; one the user edited is.
            if (preview && doc_edited(doc))
                recent_files_add(window, *doc.path);
        }
        // The preview mark and a pending close belong to the tab and go even when another pane
        // keeps the document. The rest is forgotten only when docs_close_open hands the document
        // back.
        if (preview)
            window.open_road.preview_tab.reset();
        window.save_state.close_when_saved.erase(id);
        std::optional<editor::Document> gone = editor::docs_close_open(window.docs, *index);
        if (gone) {
            forget_document(window, id);
            removed.push_back(std::move(*gone));
        }
    }
    // The test is on matched tabs, not on removed documents: closing a tab whose document stays in
    // another pane removes nothing, yet the row still has to be refreshed.
    if (!matched)
        return removed;
    // The empty pane goes first, so that the pruning sees the layout without it and the refresh
    // sees the result of both.
    pane_close_if_empty(window);
    panes_prune_stale_state(window);
    refresh_window_state(window);
    mark_redraw(window);
    tree_start_pending_scans(window);
    return removed;
}

void tab_discard(WindowState& window, std::uint64_t id)
{
    assert_on_event_loop();
    const std::optional<std::size_t> index = current_pane_index(window, id);
    if (!index)
        return;
    const std::uint64_t ids[] = {id};
    save_view_places(window, ids);
    if (editor::docs_close_open(window.docs, *index))
        forget_document(window, id);
}

void pane_close_if_empty(WindowState& window)
{
    editor::DocumentSet& docs = window.docs;
    if (docs.open_count > 0 || docs.pane_tabs.empty())
        return;
    std::vector<std::uint32_t> leaves;
    editor::pane_tree_leaf_ids(docs.pane_layout, leaves);
    const std::uint32_t closing = docs.current_pane;
    const auto at = std::find(leaves.begin(), leaves.end(), closing);
    const std::size_t p = at == leaves.end() ? 0 : static_cast<std::size_t>(at - leaves.begin());
    // With leaves 4, 7 and 9, closing 7 makes 9 current, while closing 9, which has nothing after
    // it, makes 7 current.
    std::optional<std::uint32_t> neighbour;
    if (p + 1 < leaves.size())
        neighbour = leaves[p + 1];
    else if (p > 0)
        neighbour = leaves[p - 1];
    // The switch has to succeed before anything is removed, since the closing pane is current
    // until then. If it fails, the layout is left untouched.
    if (!neighbour || *neighbour == closing || !editor::pane_switch_to(docs, *neighbour))
        return;
    std::erase_if(docs.pane_tabs,
                  [&](const editor::PaneTabs& tabs) { return tabs.pane == closing; });
    editor::pane_tree_remove_leaf(docs.pane_layout, closing);
    if (docs.pane_tabs.empty())
        docs.split_active = false;
    // Documents can outlive the pane, so each one has its view state for that pane cleared.
    for (editor::Document& doc : docs.docs) {
        std::erase_if(editor::doc_pane_views(doc),
                      [&](const editor::PaneViewState& view) { return view.pane == closing; });
        if (doc.view_pane == closing)
            doc.view_pane.reset();
    }
    // The first part of the map's key is the pane. erase already returns the following entry, so
    // only kept entries are stepped over.
    for (auto it = docs.origin_map.begin(); it != docs.origin_map.end();) {
        it = it->first.first == closing ? docs.origin_map.erase(it) : std::next(it);
    }
    refresh_window_state(window);
}

void panes_prune_stale_state(WindowState& window)
{
    std::vector<std::uint32_t> leaves;
    editor::pane_tree_leaf_ids(window.docs.pane_layout, leaves);
    const auto stale = [&](std::uint32_t pane) {
        return std::find(leaves.begin(), leaves.end(), pane) == leaves.end();
    };
    // A pruned tab row loses its scroll and running animations; tab_row_motion starts a blank
    // record if a pane with that id is painted again.
    std::erase_if(window.frame.editor_panes,
                  [&](const EditorPaneRecord& record) { return stale(record.pane); });
    std::erase_if(window.frame.tab_rows,
                  [&](const TabRowMotion& motion) { return stale(motion.pane); });
}

} // namespace quorv::app
