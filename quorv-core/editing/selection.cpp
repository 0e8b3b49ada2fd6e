/*
 * Turns ranges in whatever order into a sorted selection without overlaps. A tag marks the primary
 * range through the sort and the merge, where a range is compared with the last merged one alone,
 * because the sort leaves no earlier one that reaches further. The tags then give the new primary
 * index.
 */
#include "quorv-core/editing/selection.h"

#include <algorithm>

namespace quorv::core {

Selection selection_normalize(std::vector<SelRange> ranges, std::size_t primary)
{
    struct Tagged {
        SelRange range;
        bool primary;
    };
    std::vector<Tagged> tagged;
    tagged.reserve(ranges.size());
    for (std::size_t i = 0; i < ranges.size(); ++i)
        tagged.push_back({ranges[i], i == primary});
    std::stable_sort(tagged.begin(), tagged.end(), [](const Tagged& a, const Tagged& b) {
        if (a.range.lower() != b.range.lower())
            return a.range.lower() < b.range.lower();
        return a.range.upper() < b.range.upper();
    });
    std::vector<Tagged> merged;
    merged.reserve(tagged.size());
    for (const Tagged& r : tagged) {
        if (!merged.empty()) {
            Tagged& m = merged.back();
            const CharIndex lo = r.range.lower();
            const CharIndex m_max = m.range.upper();
            // Ranges 2..5 and 5..8 stay apart, but a caret at 5 joins 2..5.
            if (lo < m_max || (lo == m_max && (m.range.is_caret() || r.range.is_caret()))) {
                const CharIndex start = m.range.lower();
                const CharIndex end = std::max(r.range.upper(), m_max);
                bool reversed;
                // The direction follows whichever side is primary; otherwise the earlier range
                // keeps its own.
                if (r.primary && !m.primary) {
                    reversed = r.range.head < r.range.anchor;
                    m.primary = true;
                } else {
                    reversed = m.range.head < m.range.anchor;
                    m.primary = m.primary || r.primary;
                }
                m.range = reversed ? SelRange{end, start} : SelRange{start, end};
                continue;
            }
        }
        merged.push_back(r);
    }
    Selection out;
    out.ranges.reserve(merged.size());
    for (std::size_t i = 0; i < merged.size(); ++i) {
        // Index 0 stands for a primary in the first range and for an index past the input.
        if (merged[i].primary && out.primary == 0 && !merged[0].primary)
            out.primary = i;
        out.ranges.push_back(merged[i].range);
    }
    return out;
}

} // namespace quorv::core
