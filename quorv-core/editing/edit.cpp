/*
 * Maps positions and edits between texts that differ by a list of edits, counting in chars, not
 * bytes. Selections are carried forward one edit at a time. A ChangeMap instead keeps regions that
 * pair a span of the current text with the base span it replaced, and finds the one for a position
 * by binary search. That search needs the regions sorted with gaps between them, which add_edit
 * preserves by merging whatever an edit touches.
 */
#include "quorv-core/editing/edit.h"

#include <algorithm>
#include <limits>

namespace quorv::core {

namespace {

constexpr std::uint64_t max_u64 = std::numeric_limits<std::uint64_t>::max();

std::uint64_t add_signed(std::uint64_t value, std::int64_t delta)
{
    if (delta >= 0) {
        const auto up = static_cast<std::uint64_t>(delta);
        return value > max_u64 - up ? max_u64 : value + up;
    }
    // Negating after the cast gives the size of delta even for the smallest int64_t, which has no
    // positive counterpart.
    const std::uint64_t down = 0 - static_cast<std::uint64_t>(delta);
    return value < down ? 0 : value - down;
}

std::uint64_t span_len(std::uint64_t start, std::uint64_t end)
{
    return end > start ? end - start : 0;
}

std::int64_t region_delta(const ChangeRegion& r)
{
    return static_cast<std::int64_t>(span_len(r.new_start, r.new_end)) -
           static_cast<std::int64_t>(span_len(r.base_start, r.base_end));
}

std::int64_t edit_delta(const Edit& edit)
{
    return static_cast<std::int64_t>(utf8_char_count(edit.inserted)) -
           static_cast<std::int64_t>(utf8_char_count(edit.removed));
}

} // namespace

SelRange rebase_selection_over_edits(SelRange range, std::span<const Edit> edits)
{
    // The end that keeps inserted text in front of it is fixed by the range as given.
    const bool anchor_is_lower = range.anchor < range.head;
    const bool head_is_lower = range.head < range.anchor;
    std::uint64_t anchor = range.anchor.value();
    std::uint64_t head = range.head.value();
    for (const Edit& edit : edits) {
        const std::uint64_t s = edit.start.value();
        const std::uint64_t r = utf8_char_count(edit.removed);
        const std::uint64_t i = utf8_char_count(edit.inserted);
        auto carry = [&](std::uint64_t& p, bool is_lower) {
            // For a caret neither flag is set, so text inserted at its position moves it along,
            // while the lower end of a range stays. The flags hold through the whole list: 6 to 8
            // inside a deletion starting at 5 collapses to 5, and one char inserted there by a
            // later edit opens it to 5 to 6.
            if (p < s || (p == s && is_lower))
                return;
            if (p < s + r)
                p = s;
            else
                p = p - r + i;
        };
        carry(anchor, anchor_is_lower);
        carry(head, head_is_lower);
    }
    return {CharIndex(anchor), CharIndex(head)};
}

std::int64_t ChangeMap::prefix_delta(std::size_t k) const
{
    // A valid cache holds one more sum than there are regions, beginning with 0, so a cleared
    // cache fails this test even for an empty map.
    if (m_prefix.size() != m_regions.size() + 1) {
        m_prefix.assign(1, 0);
        m_prefix.reserve(m_regions.size() + 1);
        for (const ChangeRegion& region : m_regions)
            m_prefix.push_back(m_prefix.back() + region_delta(region));
    }
    return m_prefix[k];
}

void ChangeMap::add_edit(const Edit& edit)
{
    const std::uint64_t a = edit.start.value();
    const std::uint64_t c = a + utf8_char_count(edit.removed);
    const std::int64_t delta = edit_delta(edit);
    // The first region that ends at or after the edit's start is d, and e is the first that starts
    // past its removed text, so [d, e) is what the edit overlaps or touches. When that is empty, d
    // is still the place to insert the new region.
    const auto d = static_cast<std::size_t>(
        std::partition_point(m_regions.begin(), m_regions.end(),
                             [&](const ChangeRegion& r) { return r.new_end < a; }) -
        m_regions.begin());
    const auto e = static_cast<std::size_t>(
        std::partition_point(m_regions.begin(), m_regions.end(),
                             [&](const ChangeRegion& r) { return r.new_start <= c; }) -
        m_regions.begin());
    const bool overlaps = d < e;
    ChangeRegion merged;
    merged.new_start = overlaps ? std::min(a, m_regions[d].new_start) : a;
    const std::uint64_t end_before = overlaps ? std::max(c, m_regions[e - 1].new_end) : c;
    merged.new_end = add_signed(end_before, delta);
    // Where a swallowed region reaches as far as the edit, its base bound is kept; otherwise the
    // edit's own bound is moved to the base by the deltas before it. With 10..13 over base 10..10,
    // removing 8..11 gives 8..10 over 8..10. These sums must be read before the regions change
    // below.
    merged.base_start = overlaps && m_regions[d].new_start <= a ? m_regions[d].base_start
                                                                : add_signed(a, -prefix_delta(d));
    merged.base_end = overlaps && m_regions[e - 1].new_end >= c ? m_regions[e - 1].base_end
                                                                : add_signed(c, -prefix_delta(e));
    if (overlaps) {
        m_regions.erase(m_regions.begin() + static_cast<std::ptrdiff_t>(d),
                        m_regions.begin() + static_cast<std::ptrdiff_t>(e));
    }
    m_regions.insert(m_regions.begin() + static_cast<std::ptrdiff_t>(d), merged);
    for (std::size_t k = d + 1; k < m_regions.size(); ++k) {
        m_regions[k].new_start = add_signed(m_regions[k].new_start, delta);
        m_regions[k].new_end = add_signed(m_regions[k].new_end, delta);
    }
    // Merging one region into one leaves the count as it was, so the size test in prefix_delta
    // would not notice stale sums.
    drop_prefix();
}

CharIndex ChangeMap::to_base(CharIndex pos) const
{
    const std::uint64_t p = pos.value();
    const auto k = static_cast<std::size_t>(
        std::partition_point(m_regions.begin(), m_regions.end(),
                             [&](const ChangeRegion& r) { return r.new_end < p; }) -
        m_regions.begin());
    if (k < m_regions.size() && m_regions[k].new_start <= p) {
        const ChangeRegion& r = m_regions[k];
        // The offset into the region is capped at the length of the base span: with 10..15 over
        // 10..12, position 13 gives 10 + min(3, 2) = 12.
        return CharIndex(r.base_start +
                         std::min(p - r.new_start, span_len(r.base_start, r.base_end)));
    }
    return CharIndex(add_signed(p, -prefix_delta(k)));
}

std::optional<Edit> ChangeMap::rebase_edit(const Edit& edit)
{
    const std::uint64_t s = edit.start.value();
    const std::uint64_t r = utf8_char_count(edit.removed);
    const auto k = static_cast<std::size_t>(
        std::partition_point(m_regions.begin(), m_regions.end(),
                             [&](const ChangeRegion& region) { return region.new_end < s; }) -
        m_regions.begin());
    if (k < m_regions.size() && m_regions[k].new_start <= s + r)
        return std::nullopt;
    Edit moved = edit;
    moved.start = CharIndex(add_signed(s, -prefix_delta(k)));
    const std::int64_t delta = edit_delta(edit);
    // Unlike in add_edit, the edit goes into both texts, so both sides of the later regions shift:
    // inserting 2 chars at 2 turns 10..13 over 10..10 into 12..15 over 12..12.
    for (std::size_t j = k; j < m_regions.size(); ++j) {
        ChangeRegion& region = m_regions[j];
        region.new_start = add_signed(region.new_start, delta);
        region.new_end = add_signed(region.new_end, delta);
        region.base_start = add_signed(region.base_start, delta);
        region.base_end = add_signed(region.base_end, delta);
    }
    // Region deltas are unchanged, so the prefix sums stay valid.
    return moved;
}

ChangeMap change_map_from_edits(std::span<const Edit> edits)
{
    ChangeMap map;
    bool descending = edits.size() >= 2;
    // The gap must be strict, since touching edits have to merge into one region and the direct
    // route below never merges.
    for (std::size_t k = 1; descending && k < edits.size(); ++k) {
        descending =
            edits[k].start.value() + utf8_char_count(edits[k].removed) < edits[k - 1].start.value();
    }
    if (!descending) {
        for (const Edit& edit : edits)
            map.add_edit(edit);
        return map;
    }
    // Each edit lies before the previous one in both texts: the regions come out in order
    // from the last edit to the first, shifted by the deltas of the edits before them.
    std::int64_t acc = 0;
    std::vector<ChangeRegion> regions;
    regions.reserve(edits.size());
    // Take edits that replace 3 chars by 1 at 40, 0 by 5 at 20 and 2 by 3 at 5. From the last one
    // back they give 5..8 over 5..7, 21..26 over 20..20 and 46..47 over 40..43, with acc at 0, 1
    // and 6.
    for (std::size_t k = edits.size(); k-- > 0;) {
        const Edit& edit = edits[k];
        const std::uint64_t s = edit.start.value();
        const std::uint64_t removed = utf8_char_count(edit.removed);
        const std::uint64_t inserted = utf8_char_count(edit.inserted);
        regions.push_back({add_signed(s, acc), add_signed(s + inserted, acc), s, s + removed});
        acc += static_cast<std::int64_t>(inserted) - static_cast<std::int64_t>(removed);
    }
    map.m_regions = std::move(regions);
    return map;
}

} // namespace quorv::core
