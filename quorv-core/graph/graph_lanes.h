#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::core {

/// The colour of one branch line of the commit graph: a unique id and one of eight palette
/// entries.
struct BranchColour {
    std::uint32_t id = 0;
    std::uint8_t palette = 0;

    friend bool operator==(const BranchColour&, const BranchColour&) = default;
};

/// One lane column: the commit it waits for (none when free) and its colour.
struct LaneSlot {
    std::optional<std::string> waiting_for;
    BranchColour colour;
};

/// The open lanes carried from one row of the commit list to the next. One per laid-out list;
/// a refreshed list starts a new state, so colours restart at id 0.
struct GraphLanes {
    std::vector<LaneSlot> slots;
    std::uint32_t next_colour_id = 0;
    std::uint8_t next_palette = 0;
};

/// A line of the graph between two lane columns.
struct GraphSegment {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    BranchColour colour;

    friend bool operator==(const GraphSegment&, const GraphSegment&) = default;
};

/// The graph cell of one commit row: segments from the row's top edge to the node's height
/// (upper) and from there to the bottom edge (lower), the node's lane and colour, and the number
/// of lane columns the row needs.
struct GraphRow {
    std::vector<GraphSegment> upper;
    std::vector<GraphSegment> lower;
    std::uint64_t node_lane = 0;
    std::uint64_t width = 0;
    BranchColour node_colour;
};

/// Lays out the row of `commit` (with its parents, first parent first) and advances the lanes.
/// Call once per commit in display order, newest first.
GraphRow graph_layout_row(GraphLanes& lanes, std::string_view commit,
                          std::span<const std::string> parents);

/// What the commit list needs to tell whether a commit lies in the history of the checked-out
/// head: each row's commit, its parents, and whether it carries the head (the checked-out branch
/// or a detached head).
struct CommitRowView {
    std::string_view commit;
    std::span<const std::string> parents;
    bool carries_head = false;
};

enum class Reachability {
    NotReachable = 0,
    Reachable = 1,
    Unknown = 2,
};

/// Whether `commit` is reachable from the head as far as the loaded rows show. A filtered list
/// or one without a head row cannot tell.
Reachability commit_reachable_from_head(std::span<const CommitRowView> rows, bool list_filtered,
                                        std::string_view commit);

} // namespace quorv::core
