/*
 * Lays out a commit graph one row at a time and tells whether a commit can be reached from the
 * head. The lanes carry the state between rows: a slot holds the commit it waits for, and when
 * that commit's row comes, its slot passes to the first parent. Rows must therefore be laid out in
 * display order, children first, with the same lanes object. The reachability check uses the same
 * order but reads only the finished rows.
 */
#include "quorv-core/graph/graph_lanes.h"

#include <algorithm>
#include <unordered_map>

namespace quorv::core {

namespace {

// The palette index runs from 0 to 7 and starts again, while the id keeps counting, so two
// branches with the same palette entry still differ.
BranchColour take_colour(GraphLanes& lanes)
{
    const BranchColour colour{lanes.next_colour_id, lanes.next_palette};
    ++lanes.next_colour_id;
    lanes.next_palette = static_cast<std::uint8_t>((lanes.next_palette + 1) % 8);
    return colour;
}

// With no free slot this gives the index just past the end, so ensure_slot must run before the
// slot is used.
std::size_t first_free_slot(const GraphLanes& lanes)
{
    for (std::size_t i = 0; i < lanes.slots.size(); ++i) {
        if (!lanes.slots[i].waiting_for)
            return i;
    }
    return lanes.slots.size();
}

void ensure_slot(GraphLanes& lanes, std::size_t index)
{
    if (index >= lanes.slots.size())
        lanes.slots.resize(index + 1);
}

} // namespace

GraphRow graph_layout_row(GraphLanes& lanes, std::string_view commit,
                          std::span<const std::string> parents)
{
    GraphRow row;
    // Several children can wait for the same commit. If slots 0 and 2 do, the node takes lane 0
    // and the line from lane 2 bends into it.
    std::vector<std::size_t> waiting;
    for (std::size_t i = 0; i < lanes.slots.size(); ++i) {
        if (lanes.slots[i].waiting_for && *lanes.slots[i].waiting_for == commit)
            waiting.push_back(i);
    }
    std::size_t node = 0;
    if (!waiting.empty()) {
        node = waiting.front();
        row.node_colour = lanes.slots[node].colour;
    } else {
        row.node_colour = take_colour(lanes);
        node = first_free_slot(lanes);
    }
    row.node_lane = node;

    // The upper half shows the lanes as they enter the row, so it is recorded before any slot
    // changes.
    for (std::size_t i = 0; i < lanes.slots.size(); ++i) {
        const LaneSlot& slot = lanes.slots[i];
        if (!slot.waiting_for)
            continue;
        const bool ends_here = *slot.waiting_for == commit;
        row.upper.push_back({i, ends_here ? node : i, slot.colour});
    }
    // Freed here, these lanes can be taken by the further parents of this same commit.
    for (std::size_t k = 1; k < waiting.size(); ++k)
        lanes.slots[waiting[k]].waiting_for.reset();

    ensure_slot(lanes, node);
    if (parents.empty()) {
        lanes.slots[node].waiting_for.reset();
    } else {
        lanes.slots[node].waiting_for = parents.front();
        lanes.slots[node].colour = row.node_colour;
    }

    std::vector<GraphSegment> targets;
    if (!parents.empty())
        targets.push_back({node, node, row.node_colour});
    // A further parent that a lane already waits for is joined to that lane in its colour;
    // otherwise it gets the leftmost free lane and a new colour.
    for (std::size_t p = 1; p < parents.size(); ++p) {
        auto found =
            std::find_if(lanes.slots.begin(), lanes.slots.end(), [&](const LaneSlot& slot) {
                return slot.waiting_for && *slot.waiting_for == parents[p];
            });
        if (found != lanes.slots.end()) {
            targets.push_back(
                {node, static_cast<std::uint64_t>(found - lanes.slots.begin()), found->colour});
            continue;
        }
        const BranchColour colour = take_colour(lanes);
        const std::size_t lane = first_free_slot(lanes);
        ensure_slot(lanes, lane);
        lanes.slots[lane].waiting_for = parents[p];
        lanes.slots[lane].colour = colour;
        targets.push_back({node, lane, colour});
    }

    // Only lanes that pass straight by continue here. The node's own lines come from the targets,
    // so its lane is left out to avoid drawing it twice.
    for (const GraphSegment& segment : row.upper) {
        if (segment.from == segment.to && segment.from != node)
            row.lower.push_back(segment);
    }
    row.lower.insert(row.lower.end(), targets.begin(), targets.end());

    // Only free slots at the right end are dropped, since removing one in the middle would shift
    // the lanes after it.
    while (!lanes.slots.empty() && !lanes.slots.back().waiting_for)
        lanes.slots.pop_back();

    row.width = node + 1;
    for (const auto* list : {&row.upper, &row.lower}) {
        for (const GraphSegment& segment : *list)
            row.width = std::max(row.width, std::max(segment.from, segment.to) + 1);
    }
    return row;
}

Reachability commit_reachable_from_head(std::span<const CommitRowView> rows, bool list_filtered,
                                        std::string_view commit)
{
    if (list_filtered || rows.empty())
        return Reachability::Unknown;
    auto head = std::find_if(rows.begin(), rows.end(),
                             [](const CommitRowView& row) { return row.carries_head; });
    if (head == rows.end())
        return Reachability::Unknown;
    auto target = std::find_if(rows.begin(), rows.end(),
                               [&](const CommitRowView& row) { return row.commit == commit; });
    if (target == rows.end())
        return Reachability::Unknown;
    // Ancestors are listed after their descendants, so a commit above the head cannot be one of
    // its ancestors.
    if (target < head)
        return Reachability::NotReachable;

    // The range includes both ends, so the head itself is a range of one marked row and counts as
    // reachable.
    const std::span<const CommitRowView> range(head, target + 1);
    std::unordered_map<std::string_view, std::size_t> position;
    for (std::size_t i = 0; i < range.size(); ++i)
        position.try_emplace(range[i].commit, i);
    std::vector<bool> marked(range.size(), false);
    marked[0] = true;
    // Display order lists children before parents, so one forward pass marks every ancestor.
    for (std::size_t i = 0; i < range.size(); ++i) {
        if (!marked[i])
            continue;
        // A parent outside the range is skipped: it is listed after the target and so cannot lead
        // back to it.
        for (const std::string& parent : range[i].parents) {
            auto it = position.find(parent);
            if (it != position.end())
                marked[it->second] = true;
        }
    }
    return marked.back() ? Reachability::Reachable : Reachability::NotReachable;
}

} // namespace quorv::core
