/*
 * Changes a window's split panes by editing the DocumentSet directly: joining them, finding a
 * neighbour, toggling expansion and closing documents everywhere. The functions rely on the order
 * of docs, where indexes below open_count are the current pane's tabs and the rest are parked.
 * Because closing and unparking move documents, they work from ids and look up the index afresh
 * for each.
 */
#include "quorv-editor/panes/pane_commands.h"

#include "quorv-editor/document/pane_views.h"
#include "quorv-editor/panes/panes.h"

#include <algorithm>
#include <utility>

namespace quorv::editor {

std::vector<std::uint32_t> panes_join_all(DocumentSet& set)
{
    std::vector<PaneTabs> taken = std::exchange(set.pane_tabs, {});
    std::vector<std::uint32_t> joined;
    for (const PaneTabs& tabs : taken) {
        joined.push_back(tabs.pane);
        for (const std::uint64_t id : tabs.ids) {
            const std::optional<std::size_t> index = docs_find_id(set, id);
            // A document already among the open tabs is skipped, so one listed by several panes is
            // unparked once.
            if (index && *index >= set.open_count)
                docs_unpark(set, *index, false, 0);
        }
    }
    const auto is_joined = [&](std::uint32_t pane) {
        return std::find(joined.begin(), joined.end(), pane) != joined.end();
    };
    for (Document& doc : set.docs) {
        if (doc.view_pane && is_joined(*doc.view_pane))
            doc.view_pane.reset();
        if (doc_pane_views(std::as_const(doc)).empty())
            continue;
        std::vector<PaneViewState>& views = doc_pane_views(doc);
        std::erase_if(views, [&](const PaneViewState& view) { return is_joined(view.pane); });
    }
    // Origins recorded for the current pane stay valid; those of other panes would refer to panes
    // that no longer exist.
    std::erase_if(set.origin_map,
                  [&](const auto& entry) { return entry.first.first != set.current_pane; });
    set.pane_layout = PaneNode::leaf(set.current_pane);
    set.split_active = false;
    return joined;
}

std::optional<std::uint32_t> panes_neighbour(const DocumentSet& set, PaneDirection direction)
{
    std::vector<std::uint32_t> leaves;
    pane_tree_leaf_ids(set.pane_layout, leaves);
    const auto at = std::find(leaves.begin(), leaves.end(), set.current_pane);
    if (at == leaves.end() || leaves.size() < 2)
        return std::nullopt;
    const std::size_t n = leaves.size();
    const auto i = static_cast<std::size_t>(at - leaves.begin());
    // Adding n before subtracting keeps the unsigned index from underflowing: with three leaves,
    // previous from 0 gives (0 + 3 - 1) % 3 = 2.
    return leaves[direction == PaneDirection::Next ? (i + 1) % n : (i + n - 1) % n];
}

bool panes_toggle_expanded(DocumentSet& set)
{
    if (set.pane_tabs.empty())
        return false;
    set.split_active = !set.split_active;
    return true;
}

std::vector<Document> tabs_close_ids(DocumentSet& set, std::span<const std::uint64_t> ids)
{
    std::vector<Document> closed;
    for (const std::uint64_t id : ids) {
        // Every other pane must let go first, since docs_close_open returns none while a pane
        // still holds the document.
        while (const std::optional<std::uint32_t> pane = pane_holding(set, id))
            pane_remove_document(set, *pane, id);
        const std::optional<std::size_t> index = docs_find_id(set, id);
        if (!index)
            continue;
        if (*index < set.open_count) {
            if (std::optional<Document> doc = docs_close_open(set, *index))
                closed.push_back(std::move(*doc));
        } else {
            closed.push_back(docs_remove_at(set, *index));
        }
    }
    return closed;
}

} // namespace quorv::editor
