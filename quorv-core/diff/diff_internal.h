#pragma once

#include "quorv-core/diff/line_diff.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quorv::core::detail {

/// The shortest edit script gives up beyond this edit distance.
constexpr std::uint64_t k_max_edit_distance = 1000;

/// The work bound of the shortest edit search, and again of the anchored diff that takes over
/// when that search gives up.
constexpr std::uint64_t k_work_limit = 20'000'001;

/// The outcome of one bounded shortest edit search, with the steps of work it took.
struct EditSearch {
    std::optional<std::vector<DiffHunk>> hunks;
    std::uint64_t work = 0;
};

/// The shortest edit script, or no hunks when the edit distance exceeds `k_max_edit_distance` or
/// the work reaches `work_limit`.
EditSearch search_shortest_edits(std::span<const std::uint32_t> old_ids,
                                 std::span<const std::uint32_t> new_ids, std::uint64_t work_limit);

/// Hunks close to the real changes in bounded work: the shortest edit script when its search
/// succeeds, otherwise an anchored diff (common lines that occur once on each side split the
/// problem, and the search runs again on the pieces). A piece stays one hunk only when nothing in
/// it can anchor or the work runs out. The anchored part gets its own `work_limit`.
std::vector<DiffHunk> diff_ids_bounded(std::span<const std::uint32_t> old_ids,
                                       std::span<const std::uint32_t> new_ids,
                                       std::uint64_t work_limit = k_work_limit);

} // namespace quorv::core::detail
