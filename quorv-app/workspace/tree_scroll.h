#pragma once

#include <cstdint>

// Keeping a file-tree row in view. Rows are 24 px high.
namespace quorv::app {

inline constexpr float tree_row_height = 24.0F;

/// The tree's scroll offset that shows the row `shown_row` (counted as displayed) with up to
/// seven of its `depth` ancestor rows above it, never more than 40 % of the `visible` height:
/// unchanged when that is in view already; with `center` the row's top at the middle;
/// otherwise the least movement that brings it in. Never negative.
float tree_scroll_row_into_view(float visible, float scroll, std::uint64_t shown_row,
                                std::uint64_t depth, bool center);

} // namespace quorv::app
