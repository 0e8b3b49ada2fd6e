/*
 * Switches tabs and per-document views between the panes of a split editor. The current pane's
 * documents stand first in set.docs, open_count of them, and parked ones follow; other panes keep
 * their tabs as id lists in set.pane_tabs. A document's own fields hold the view of the pane named
 * by view_pane, while its views for other panes wait in a list. Switching panes swaps the target's
 * record for a snapshot of the current pane, reorders the documents and then switches the view of
 * each open one.
 */
#include "quorv-editor/panes/panes.h"

#include <algorithm>

namespace quorv::editor {

namespace {

// Moves the heavier state out and copies selection and scroll. The document is left without its
// wrap, so the caller has to rebuild the fold rows.
PaneViewState take_live_view(Document& doc, std::uint32_t pane)
{
    PaneViewState view;
    view.pane = pane;
    // The exchange leaves the optional empty; a plain move would leave it engaged.
    view.motion_column = std::exchange(doc.motion_column, std::nullopt);
    view.cursor_state = std::exchange(doc.cursor_state, {});
    view.expand_stack = std::exchange(doc.expand_stack, {});
    view.wrap = std::exchange(doc.fold_layout.wrap, std::nullopt);
    view.selection = doc.selection;
    view.scroll_top = doc.scroll_top;
    view.scroll_x = doc.scroll_x;
    return view;
}

void install_view(Document& doc, PaneViewState view)
{
    const CharIndex length = core::text_len_chars(doc.text);
    const auto last_line = static_cast<double>(core::text_len_lines(doc.text) - 1);
    doc.motion_column = view.motion_column;
    // The record travels whole: its owner snapshot still names the view's primary, so the
    // secondary cursors stay live unless the clamp below moved it.
    doc.cursor_state = std::move(view.cursor_state);
    doc.expand_stack = std::move(view.expand_stack);
    doc.fold_layout.wrap = std::move(view.wrap);
    // The text may be shorter than when the view was saved, so positions are cut to its end: an
    // anchor of 50 in a text of 30 characters becomes 30.
    doc.selection = {std::min(view.selection.anchor, length),
                     std::min(view.selection.head, length)};
    // The limit is the index of the last line: with 10 lines, a saved scroll of 14.5 becomes 9.
    doc.scroll_top = std::clamp(view.scroll_top, 0.0, last_line);
    doc.scroll_x = view.scroll_x;
}

std::vector<PaneViewState>::iterator find_view(std::vector<PaneViewState>& views,
                                              std::uint32_t pane)
{
    return std::find_if(views.begin(), views.end(),
                        [&](const PaneViewState& view) { return view.pane == pane; });
}

} // namespace

void doc_switch_pane_view(Document& doc, std::uint32_t pane, bool from_source,
                          std::uint32_t source_pane)
{
    if (doc.view_pane == pane)
        return;
    std::vector<PaneViewState>& views = doc_pane_views(doc);
    bool saved = false;
    if (doc.view_pane) {
        PaneViewState view = take_live_view(doc, *doc.view_pane);
        // An older saved view for the same pane is dropped first, which keeps one view per pane in
        // the list.
        if (auto it = find_view(views, *doc.view_pane); it != views.end())
            views.erase(it);
        views.push_back(std::move(view));
        doc.fold_layout.wrap_pending = false;
        core::fold_rows_rebuild(doc.fold_layout);
        saved = true;
    }
    // This lookup has to follow the save above, because erasing and appending invalidate iterators
    // into the list.
    if (auto it = find_view(views, pane); it != views.end()) {
        PaneViewState view = std::move(*it);
        views.erase(it);
        install_view(doc, std::move(view));
    } else if (auto source = find_view(views, source_pane); from_source && source != views.end()) {
        // Only the position is copied and the source keeps its view. Cursor state, expand stack
        // and wrap start empty, as they are not shared between panes.
        PaneViewState view;
        view.motion_column = source->motion_column;
        view.selection = source->selection;
        view.scroll_top = source->scroll_top;
        view.scroll_x = source->scroll_x;
        install_view(doc, std::move(view));
    } else if (saved) {
        // Without this the new pane would inherit the selection and scroll of the pane just saved.
        // When nothing was saved, the live fields stay and simply become this pane's view.
        install_view(doc, PaneViewState{});
    }
    // The installed view may have brought a different wrap, so the rows are computed again.
    core::fold_rows_rebuild(doc.fold_layout);
    doc.view_pane = pane;
}

// Looks up and erases in one step, so a second call for the same pane and id returns nothing.
std::optional<std::uint64_t> origin_take(DocumentSet& set, std::uint32_t pane, std::uint64_t id)
{
    const auto it = set.origin_map.find({pane, id});
    if (it == set.origin_map.end())
        return std::nullopt;
    const std::uint64_t origin = it->second;
    set.origin_map.erase(it);
    return origin;
}

std::optional<std::uint32_t> pane_holding(const DocumentSet& set, std::uint64_t id)
{
    for (const PaneTabs& tabs : set.pane_tabs) {
        if (std::find(tabs.ids.begin(), tabs.ids.end(), id) != tabs.ids.end())
            return tabs.pane;
    }
    return std::nullopt;
}

PaneTabs pane_tabs_snapshot(const DocumentSet& set, std::uint32_t pane)
{
    PaneTabs out;
    out.pane = pane;
    if (pane == set.current_pane) {
        for (std::size_t k = 0; k < set.open_count; ++k)
            out.ids.push_back(set.docs[k].id);
        // An active index at or past open_count points at a parked document and counts as no
        // active tab.
        if (set.active && *set.active < set.open_count)
            out.active = set.docs[*set.active].id;
        return out;
    }
    for (const PaneTabs& tabs : set.pane_tabs) {
        if (tabs.pane == pane)
            return tabs;
    }
    return out;
}

// Rebuilds set.docs in the order of tabs.ids, then appends the rest in their old order. Documents
// 1, 2, 3 with tabs 3, 1 become 3, 1, 2 with open_count 2.
std::optional<std::size_t> pane_load_tabs(DocumentSet& set, PaneTabs tabs)
{
    std::vector<Document> all = std::move(set.docs);
    set.docs.clear();
    std::vector<bool> taken(all.size(), false);
    for (const std::uint64_t id : tabs.ids) {
        for (std::size_t k = 0; k < all.size(); ++k) {
            // The taken flag stops a repeated id from picking a document that was already moved
            // out; an id without a document is skipped.
            if (!taken[k] && all[k].id == id) {
                taken[k] = true;
                set.docs.push_back(std::move(all[k]));
                break;
            }
        }
    }
    set.open_count = set.docs.size();
    for (std::size_t k = 0; k < all.size(); ++k) {
        if (!taken[k])
            set.docs.push_back(std::move(all[k]));
    }
    set.current_pane = tabs.pane;
    for (std::size_t k = 0; k < set.open_count; ++k)
        doc_switch_pane_view(set.docs[k], tabs.pane, false, 0);
    set.active.reset();
    if (set.open_count > 0) {
        // The first tab is the fallback when the record names no active id or one that is not
        // among the open tabs.
        set.active = 0;
        for (std::size_t k = 0; k < set.open_count && tabs.active; ++k) {
            if (set.docs[k].id == *tabs.active)
                set.active = k;
        }
    }
    return set.active;
}

bool pane_switch_to(DocumentSet& set, std::uint32_t pane)
{
    const auto it = std::find_if(set.pane_tabs.begin(), set.pane_tabs.end(),
                                 [&](const PaneTabs& tabs) { return tabs.pane == pane; });
    if (it == set.pane_tabs.end())
        return false;
    // The snapshot is built before the load reorders the documents. The current pane takes over
    // the target's slot, so the current pane itself has no record, and switching to it returns
    // false.
    PaneTabs target = std::exchange(*it, pane_tabs_snapshot(set, set.current_pane));
    pane_load_tabs(set, std::move(target));
    return true;
}

std::pair<bool, std::uint32_t> pane_split_with_document(DocumentSet& set, std::uint8_t orientation,
                                                        bool new_first, std::uint64_t id,
                                                        std::uint32_t source_pane)
{
    const std::optional<std::size_t> index = docs_find_id(set, id);
    if (!index)
        return {false, 0};
    // The id is checked first, so an unknown document uses up no pane number.
    const std::uint32_t new_pane = set.next_pane_id++;
    pane_tree_split_leaf(set.pane_layout, set.current_pane, orientation, new_pane, new_first);
    Document& doc = set.docs[*index];
    PaneViewState copy;
    copy.pane = new_pane;
    std::vector<PaneViewState>& views = doc_pane_views(doc);
    auto saved = find_view(views, source_pane);
    // The saved view counts only while the source pane is not the live one; otherwise the
    // document's own fields hold the newer position.
    if (doc.view_pane != source_pane && saved != views.end()) {
        copy.motion_column = saved->motion_column;
        copy.selection = saved->selection;
        copy.scroll_top = saved->scroll_top;
        copy.scroll_x = saved->scroll_x;
    } else {
        copy.motion_column = doc.motion_column;
        copy.selection = doc.selection;
        copy.scroll_top = doc.scroll_top;
        copy.scroll_x = doc.scroll_x;
    }
    if (auto old = find_view(views, new_pane); old != views.end())
        views.erase(old);
    views.push_back(std::move(copy));
    // The record exists just so that the switch can find the new pane. The switch replaces it with
    // the old pane's tabs, and the load then installs the view copied above.
    set.pane_tabs.push_back(PaneTabs{id, {id}, new_pane});
    pane_switch_to(set, new_pane);
    return {true, new_pane};
}

void pane_remove_document(DocumentSet& set, std::uint32_t pane, std::uint64_t id)
{
    const auto record = std::find_if(set.pane_tabs.begin(), set.pane_tabs.end(),
                                     [&](const PaneTabs& tabs) { return tabs.pane == pane; });
    if (record == set.pane_tabs.end())
        return;
    const auto position = std::find(record->ids.begin(), record->ids.end(), id);
    if (position == record->ids.end())
        return;
    const auto j = static_cast<std::size_t>(position - record->ids.begin());
    // The origin entry is taken even when the tab is not active, so none outlives the tab.
    const std::optional<std::uint64_t> origin = origin_take(set, pane, id);
    record->ids.erase(position);
    if (record->active == id) {
        if (origin)
            record->active = origin;
        else if (record->ids.empty())
            record->active.reset();
        else
            record->active = record->ids[std::min(j, record->ids.size() - 1)];
    }
    if (record->ids.empty()) {
        set.pane_tabs.erase(record);
        pane_tree_remove_leaf(set.pane_layout, pane);
        // With no saved pane left, only the current one remains.
        if (set.pane_tabs.empty())
            set.split_active = false;
    }
    if (const std::optional<std::size_t> index = docs_find_id(set, id)) {
        Document& doc = set.docs[*index];
        std::vector<PaneViewState>& views = doc_pane_views(doc);
        if (auto view = find_view(views, pane); view != views.end())
            views.erase(view);
        // The live fields now belong to no pane, so the next switch will not save them under the
        // removed one.
        if (doc.view_pane == pane)
            doc.view_pane.reset();
    }
}

std::size_t docs_unpark(DocumentSet& set, std::size_t index, bool found, std::uint32_t source_pane)
{
    if (index < set.open_count)
        return index;
    // Removal happens at or behind open_count and insertion exactly there, so open tabs keep their
    // indices. With A, B, C, D and open_count 2, unparking index 3 gives A, B, D, C and returns 2.
    Document doc = std::move(set.docs[index]);
    set.docs.erase(set.docs.begin() + static_cast<std::ptrdiff_t>(index));
    doc_switch_pane_view(doc, set.current_pane, found, source_pane);
    const std::size_t at = set.open_count;
    set.docs.insert(set.docs.begin() + static_cast<std::ptrdiff_t>(at), std::move(doc));
    ++set.open_count;
    return at;
}

} // namespace quorv::editor
