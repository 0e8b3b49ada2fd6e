/*
 * Computes the scroll offset by trying cases in order: row already in view, centring, row too
 * high, row too low.
 */
#include "quorv-app/workspace/tree_scroll.h"

#include "quorv-core/saturating_cast.h"

#include <algorithm>
#include <cmath>

namespace quorv::app {

float tree_scroll_row_into_view(float visible, float scroll, std::uint64_t shown_row,
                                std::uint64_t depth, bool center)
{
    const float y = static_cast<float>(shown_row) * tree_row_height;
    // Rounds down, so a height of 100 leaves room for one ancestor (40 / 24); a NaN height gives
    // none.
    const auto fitting = saturating_cast<std::uint64_t>(std::floor(0.4F * visible / tree_row_height));
    const std::uint64_t ancestors = std::min<std::uint64_t>({fitting, depth, 7});
    const float margin = static_cast<float>(ancestors) * tree_row_height;
    if (y >= scroll + margin && scroll + visible >= y + tree_row_height)
        return scroll;
    if (center)
        return std::max(0.0F, y - 0.5F * visible);
    if (scroll > y - margin)
        return std::max(0.0F, y - margin);
    if (y + tree_row_height > scroll + visible)
        return std::max(0.0F, y + tree_row_height - visible);
    // Reached with a NaN height, where comparisons fail, unless the row lies above the offset.
    return std::max(0.0F, scroll);
}

} // namespace quorv::app
