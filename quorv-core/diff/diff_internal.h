#pragma once

#include "quorv-core/diff/line_diff.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quorv::core::detail {

/// `diff_id_sequences`, or one hunk over both sequences when the search gives up.
std::vector<DiffHunk> diff_ids_or_whole(std::span<const std::uint32_t> old_ids,
                                        std::span<const std::uint32_t> new_ids);

} // namespace quorv::core::detail
