/*
 * Keeps a document's diagnostics in start order and answers range queries while edits shift their
 * offsets. `set_for_server` merges one server's list with those of the others and rebuilds three
 * trees: starts by position, ends in end order, and a maximum tree of end ranks that links the
 * two. `rebase` then changes only the key trees, leaving stale pairs in lower nodes that
 * `true_child` corrects on the way down. `query` turns offsets into positions and a rank
 * threshold, which `DiagnosticQuery` walks lazily through a pointer to the store, so a query must
 * be finished before the store changes.
 */
#include "quorv-editor/lsp/diagnostics.h"

#include "quorv-core/assert.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <numeric>

namespace quorv::editor {

namespace {

using Pair = std::pair<std::uint64_t, std::uint64_t>;
constexpr std::uint64_t k_max = std::numeric_limits<std::uint64_t>::max();

std::uint64_t add_signed_saturating(std::uint64_t value, std::int64_t delta)
{
    if (delta >= 0) {
        const auto up = static_cast<std::uint64_t>(delta);
        return value > k_max - up ? k_max : value + up;
    }
    // Negating after the cast yields the magnitude even for the smallest int64 value, where
    // negating `delta` itself would overflow.
    const std::uint64_t down = 0 - static_cast<std::uint64_t>(delta);
    return value < down ? 0 : value - down;
}

/// Moves a stored pair by (to - from), saturating.
Pair move_pair(Pair stored, std::uint64_t from, std::uint64_t to)
{
    if (to >= from) {
        const std::uint64_t up = to - from;
        return {stored.first > k_max - up ? k_max : stored.first + up,
                stored.second > k_max - up ? k_max : stored.second + up};
    }
    const std::uint64_t down = from - to;
    return {stored.first < down ? 0 : stored.first - down,
            stored.second < down ? 0 : stored.second - down};
}

/// The true pair of child `child` of a node whose true pair is `parent`.
Pair true_child(const KeyTree& tree, Pair parent, std::size_t node, std::size_t child)
{
    // A node may have collapsed to one value without its children being touched; every key below
    // then equals that value, whatever the children store.
    if (parent.first == parent.second)
        return {parent.first, parent.first};
    // The left child's stored low equalled the parent's low when both were last in step, so the
    // difference is the shift still owed to both children. With a parent at (15, 30) and children
    // stored as (10, 14) and (18, 25), the shift is 5 and the right child is really (23, 30).
    return move_pair(tree.nodes[child], tree.nodes[2 * node].first, parent.first);
}

std::size_t leaf_count_for(std::size_t items)
{
    // A power of two keeps the tree complete, and at least one leaf means the root always exists.
    // Five items get eight leaves.
    return items <= 1 ? 1 : std::bit_ceil(items);
}

KeyTree build_key_tree(const std::vector<std::uint64_t>& keys, std::size_t leaves)
{
    KeyTree tree;
    tree.nodes.assign(2 * leaves, Pair{0, 0});
    // Unused leaves repeat the last key, which keeps the leaves sorted. Counts can therefore
    // include padding, and callers must cap them at the item count.
    const std::uint64_t pad = keys.empty() ? 0 : keys.back();
    for (std::size_t i = 0; i < leaves; ++i) {
        const std::uint64_t key = i < keys.size() ? keys[i] : pad;
        tree.nodes[leaves + i] = {key, key};
    }
    // With a single leaf the loop does not run: node 1 is both root and leaf.
    for (std::size_t k = leaves - 1; k >= 1; --k)
        tree.nodes[k] = {tree.nodes[2 * k].first, tree.nodes[2 * k + 1].second};
    return tree;
}

} // namespace

std::uint64_t key_tree_value(const KeyTree& tree, std::size_t leaf)
{
    const std::size_t leaves = tree.leaf_count();
    QUORV_ASSERT(leaf < leaves, "a key tree leaf lies inside the tree");
    std::size_t node = 1;
    Pair pair = tree.nodes[1];
    // The leaf's bits, highest first, choose the turns. Leaf 5 of 8 is 101, so the path is 1, 3,
    // 6, 13, which is 8 + 5.
    for (std::size_t bit = leaves >> 1; bit > 0; bit >>= 1) {
        if (pair.first == pair.second)
            return pair.first;
        const std::size_t child = 2 * node + ((leaf & bit) != 0 ? 1 : 0);
        pair = true_child(tree, pair, node, child);
        node = child;
    }
    return pair.first;
}

std::size_t key_tree_count_below(const KeyTree& tree, std::uint64_t value, bool inclusive)
{
    // A cleared tree has no nodes, not even a root.
    if (tree.nodes.size() < 2)
        return 0;
    const std::size_t leaves = tree.leaf_count();
    const auto below = [&](std::uint64_t key) {
        return inclusive ? key <= value : key < value;
    };
    Pair pair = tree.nodes[1];
    if (below(pair.second))
        return leaves;
    if (leaves == 1)
        return 0;
    std::size_t node = 1;
    // Each step keeps two facts: all leaves left of `node` are below the value, and the highest
    // key under `node` is not. The leaf reached is thus the first one not below, and its index is
    // the count. For keys 3, 7, 7, 9 and value 7 that is 1, or 3 when inclusive.
    while (node < leaves) {
        const Pair left = true_child(tree, pair, node, 2 * node);
        if (below(left.second)) {
            pair = true_child(tree, pair, node, 2 * node + 1);
            node = 2 * node + 1;
        } else {
            pair = left;
            node = 2 * node;
        }
    }
    return node - leaves;
}

void key_tree_rebase(KeyTree& tree, std::size_t node, std::uint64_t s, std::uint64_t e,
                     std::int64_t d)
{
    // On entry this node must hold its true pair. The root always does, and the descent below
    // brings children up to date before visiting them.
    Pair& pair = tree.nodes[node];
    if (pair.second < s)
        return;
    if (pair.first >= e) {
        // The whole subtree moves through this one pair; its children stay stale until
        // `true_child` reads them. For [10, 20) replaced by 3 chars, `d` is -7 and a key at 20
        // lands on 13.
        pair = {add_signed_saturating(pair.first, d), add_signed_saturating(pair.second, d)};
        return;
    }
    if (pair.first >= s && pair.second < e) {
        pair = {s, s};
        return;
    }
    const std::size_t left = 2 * node;
    const std::size_t right = left + 1;
    QUORV_ASSERT(right < tree.nodes.size(), "a straddling key tree node is not a leaf");
    // Both pairs are worked out before either is stored, because `true_child` measures the shift
    // from the left child's stored low. Storing the left one first would make the right one's
    // shift come out as zero.
    const Pair true_left = true_child(tree, pair, node, left);
    const Pair true_right = true_child(tree, pair, node, right);
    tree.nodes[left] = true_left;
    tree.nodes[right] = true_right;
    key_tree_rebase(tree, left, s, e, d);
    key_tree_rebase(tree, right, s, e, d);
    // Restores the rule that a parent's low equals its left child's low, on which `true_child`
    // depends.
    tree.nodes[node] = {tree.nodes[left].first, tree.nodes[right].second};
}

std::optional<std::size_t> rank_tree_first_at_least(const RankTree& tree, std::size_t node,
                                                    std::size_t leaf_lo, std::size_t leaf_hi,
                                                    std::size_t first, std::size_t end,
                                                    std::uint64_t threshold)
{
    // A subtree is dropped when it lies outside [first, end) or when even its largest rank is too
    // small.
    if (leaf_hi <= first || end <= leaf_lo || tree.nodes[node] < threshold)
        return std::nullopt;
    if (leaf_hi - leaf_lo == 1)
        return leaf_lo;
    const std::size_t mid = leaf_lo + (leaf_hi - leaf_lo) / 2;
    // The maximum may come from a leaf outside the range, so the left half can fail even after
    // passing the check; the right half is then tried.
    if (std::optional<std::size_t> found =
            rank_tree_first_at_least(tree, 2 * node, leaf_lo, mid, first, end, threshold))
        return found;
    return rank_tree_first_at_least(tree, 2 * node + 1, mid, leaf_hi, first, end, threshold);
}

bool DiagnosticStore::set_for_server(std::uint64_t server,
                                     std::vector<ConvertedDiagnostic> diagnostics)
{
    const bool had_any = std::any_of(m_items.begin(), m_items.end(),
                                     [&](const auto& item) { return item.server_id == server; });
    if (diagnostics.empty() && !had_any)
        return false;
    std::vector<ConvertedDiagnostic> items;
    items.reserve(m_items.size() + diagnostics.size());
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].server_id == server)
            continue;
        // Offsets are read from the trees, so earlier edits are included; this must happen before
        // the trees are rebuilt. `end_of` reads `end_rank` from an item already moved from, which
        // works because moving an integer member only copies it.
        items.push_back(ConvertedDiagnostic{std::move(m_items[i]), start_of(i), end_of(i)});
    }
    for (ConvertedDiagnostic& diagnostic : diagnostics) {
        diagnostic.diagnostic.server_id = server;
        items.push_back(std::move(diagnostic));
    }
    // Stability keeps items with equal starts in order: retained ones first, then the new ones as
    // published.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a.start < b.start; });
    std::vector<std::size_t> by_end(items.size());
    std::iota(by_end.begin(), by_end.end(), std::size_t{0});
    // Equal ends may get their ranks in any order, since a query's threshold always falls before
    // or behind the whole group.
    std::sort(by_end.begin(), by_end.end(),
              [&](std::size_t a, std::size_t b) { return items[a].end < items[b].end; });

    const std::size_t leaves = leaf_count_for(items.size());
    std::vector<std::uint64_t> starts;
    std::vector<std::uint64_t> ends;
    starts.reserve(items.size());
    ends.reserve(items.size());
    m_ranks.nodes.assign(2 * leaves, 0);
    // Items (0, 9), (2, 5) and (4, 7) get end ranks 2, 0 and 1. The rank is also the leaf of
    // `m_ends` that holds the item's end.
    for (std::size_t r = 0; r < by_end.size(); ++r) {
        items[by_end[r]].diagnostic.end_rank = r;
        ends.push_back(items[by_end[r]].end);
    }
    m_items.clear();
    for (std::size_t i = 0; i < items.size(); ++i) {
        starts.push_back(items[i].start);
        m_ranks.nodes[leaves + i] = items[i].diagnostic.end_rank;
        m_items.push_back(std::move(items[i].diagnostic));
    }
    for (std::size_t k = leaves - 1; k >= 1; --k)
        m_ranks.nodes[k] = std::max(m_ranks.nodes[2 * k], m_ranks.nodes[2 * k + 1]);
    m_starts = build_key_tree(starts, leaves);
    m_ends = build_key_tree(ends, leaves);
    return true;
}

DiagnosticQuery DiagnosticStore::query(std::uint64_t a, std::uint64_t b, bool inclusive) const
{
    if (m_items.empty())
        return {};
    // Starts are sorted, so everything from `limit` on begins behind the range. The cap removes
    // padding leaves from the count.
    const std::size_t limit =
        std::min(m_items.size(), key_tree_count_below(m_starts, b, inclusive));
    const std::size_t first_inside = std::min(limit, key_tree_count_below(m_starts, a, false));
    // Counts the ends at or before `a`, so an item ends after `a` exactly when its rank reaches
    // this number. With the three items above and `a` = 6 it is 1, which admits ranks 2 and 1 but
    // not the item ending at 5.
    const std::uint64_t threshold = key_tree_count_below(m_ends, a, true);
    return DiagnosticQuery(this, first_inside, limit, threshold);
}

void DiagnosticStore::rebase(std::uint64_t s, std::uint64_t e, std::int64_t d)
{
    if (m_items.empty())
        return;
    // `m_ranks` needs no update: as long as the new text's length e - s + d is not negative, the
    // shift never reverses two keys, so ranks and positions stay valid.
    key_tree_rebase(m_starts, 1, s, e, d);
    key_tree_rebase(m_ends, 1, s, e, d);
}

void DiagnosticStore::clear()
{
    m_items.clear();
    m_starts = {};
    m_ends = {};
    m_ranks = {};
}

std::optional<std::size_t> DiagnosticQuery::next_position()
{
    if (m_store == nullptr)
        return std::nullopt;
    // Items starting before the range count only if they end after its start, so the rank tree
    // jumps between those and skips the rest.
    if (m_position < m_first_inside) {
        const std::size_t leaves = m_store->m_ranks.nodes.size() / 2;
        std::optional<std::size_t> found = rank_tree_first_at_least(
            m_store->m_ranks, 1, 0, leaves, m_position, m_first_inside, m_threshold);
        if (found) {
            m_position = *found + 1;
            return *found;
        }
        // No earlier item is left. Moving on to the first inside position keeps later calls from
        // repeating the failed search.
        m_position = m_first_inside;
    }
    if (m_position < m_limit)
        return m_position++;
    return std::nullopt;
}

std::optional<DiagnosticHit> DiagnosticQuery::next()
{
    std::optional<std::size_t> position = next_position();
    if (!position)
        return std::nullopt;
    // The hit points into the store's item list and is valid only until that list changes.
    return DiagnosticHit{m_store->start_of(*position), m_store->end_of(*position),
                         &m_store->item(*position)};
}

void DiagnosticQuery::skip(std::size_t n)
{
    // `i < n` is tested first, so no extra position is consumed. The optional is tested for
    // presence, so position 0 does not end the loop.
    for (std::size_t i = 0; i < n && next_position(); ++i) {
    }
}

std::vector<DiagnosticHit> DiagnosticQuery::collect()
{
    std::vector<DiagnosticHit> hits;
    while (std::optional<DiagnosticHit> hit = next())
        hits.push_back(*hit);
    return hits;
}

std::vector<ConvertedDiagnostic>
diagnostics_from_protocol(const LspPositionToOffset& to_offset,
                          const std::vector<LspDiagnostic>& diagnostics, std::uint64_t server)
{
    std::vector<ConvertedDiagnostic> out;
    for (const LspDiagnostic& d : diagnostics) {
        std::optional<std::uint64_t> start = to_offset(d.start_line, d.start_character);
        if (!start)
            continue;
        std::optional<std::uint64_t> end = to_offset(d.end_line, d.end_character);
        if (!end)
            continue;
        // Both orders are checked, because reversed protocol positions could convert to the same
        // offset and pass the second test alone. Empty ranges are kept.
        if (std::pair(d.end_line, d.end_character) < std::pair(d.start_line, d.start_character) ||
            *end < *start)
            continue;
        StoredDiagnostic stored;
        stored.message = d.message;
        stored.source = d.source;
        stored.code = d.code;
        stored.protocol_range[0] = d.start_line;
        stored.protocol_range[1] = d.start_character;
        stored.protocol_range[2] = d.end_line;
        stored.protocol_range[3] = d.end_character;
        stored.unnecessary = d.unnecessary;
        stored.deprecated = d.deprecated;
        stored.severity = d.severity;
        stored.server_id = server;
        out.push_back(ConvertedDiagnostic{std::move(stored), *start, *end});
    }
    return out;
}

DiagnosticQuery diagnostics_on_lines(const DiagnosticStore& store, const core::DocText& text,
                                     std::uint64_t first, std::uint64_t end)
{
    const std::uint64_t lines = core::text_len_lines(text);
    // A default query has no store and yields nothing.
    if (text.is_large() || first >= lines || first >= end)
        return {};
    const std::uint64_t a = core::text_line_to_char(text, LineIndex(first)).value();
    // The inclusive end admits a diagnostic that starts exactly at the end of the text. For
    // earlier lines that offset is the start of line `end`, which lies outside the request, so the
    // bound is exclusive.
    if (end >= lines)
        return store.query(a, core::text_len_chars(text).value(), true);
    return store.query(a, core::text_line_to_char(text, LineIndex(end)).value(), false);
}

} // namespace quorv::editor
