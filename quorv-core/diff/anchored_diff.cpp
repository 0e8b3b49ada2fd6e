#include "quorv-core/diff/diff_internal.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

namespace quorv::core::detail {

namespace {

// A stretch of both sequences still to compare; ends are exclusive.
struct Stretch {
    std::size_t old_start = 0;
    std::size_t old_end = 0;
    std::size_t new_start = 0;
    std::size_t new_end = 0;
    // The shortest edit search is known to give up on exactly this stretch.
    bool beyond_search = false;

    std::size_t size() const { return old_end - old_start + new_end - new_start; }
};

// Lines per side of one window when nothing anchors a stretch; together two windows stay within
// the edit distance the search accepts, so only the work bound can stop it.
constexpr std::size_t k_window = 100;

struct Anchor {
    std::size_t old_line = 0;
    std::size_t new_line = 0;
};

enum class AnchorRule {
    // Lines that occur once on each side of the stretch.
    Unique,
    // Lines that occur equally often on both sides, the k-th occurrence paired with the k-th.
    EqualCounts,
};

// The longest run of anchors ascending on both sides; the candidates ascend on the old side.
std::vector<Anchor> longest_ascending_run(const std::vector<Anchor>& candidates)
{
    // Patience sorting: tails[k] is the candidate ending the best run of length k + 1 so far.
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::vector<std::size_t> tails;
    std::vector<std::size_t> previous(candidates.size(), none);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // Most anchors extend the longest run, so look at its end before searching.
        const std::size_t line = candidates[i].new_line;
        const auto it = !tails.empty() && candidates[tails.back()].new_line < line
                            ? tails.end()
                            : std::lower_bound(tails.begin(), tails.end(), line,
                                               [&](std::size_t tail, std::size_t value) {
                                                   return candidates[tail].new_line < value;
                                               });
        if (it != tails.begin())
            previous[i] = *(it - 1);
        if (it == tails.end())
            tails.push_back(i);
        else
            *it = i;
    }
    std::vector<Anchor> run;
    run.reserve(tails.size());
    for (std::size_t i = tails.empty() ? none : tails.back(); i != none; i = previous[i])
        run.push_back(candidates[i]);
    std::reverse(run.begin(), run.end());
    return run;
}

// When the shortest edit search gives up, splits the comparison into stretches between common
// lines that surely correspond and searches the stretches again. Every pass is charged to one
// budget; once it runs out, each stretch left becomes one hunk.
class AnchoredDiff {
public:
    AnchoredDiff(std::span<const std::uint32_t> old_ids, std::span<const std::uint32_t> new_ids)
        : m_old(old_ids)
        , m_new(new_ids)
    {
        std::uint32_t max_id = 0;
        for (std::uint32_t id : old_ids)
            max_id = std::max(max_id, id);
        for (std::uint32_t id : new_ids)
            max_id = std::max(max_id, id);
        const std::size_t ids = old_ids.empty() && new_ids.empty() ? 0 : std::size_t(max_id) + 1;
        m_old_count.assign(ids, 0);
        m_new_count.assign(ids, 0);
        m_first_new.assign(ids, 0);
        m_next_new.assign(new_ids.size(), 0);
    }

    // A lower bound of the edit distance: every surplus of a line on one side is an insertion or
    // a deletion.
    std::uint64_t edit_distance_bound()
    {
        for (std::uint32_t id : m_old)
            ++m_old_count[id];
        for (std::uint32_t id : m_new)
            ++m_new_count[id];
        std::uint64_t bound = 0;
        for (std::size_t id = 0; id < m_old_count.size(); ++id) {
            bound += std::max(m_old_count[id], m_new_count[id]) -
                     std::min(m_old_count[id], m_new_count[id]);
        }
        std::fill(m_old_count.begin(), m_old_count.end(), 0);
        std::fill(m_new_count.begin(), m_new_count.end(), 0);
        return bound;
    }

    std::vector<DiffHunk> run(std::uint64_t budget)
    {
        m_budget = budget;
        // An explicit stack keeps deep splits off the call stack; pushing the later stretches
        // first makes the hunks come out in ascending order.
        m_stack.push_back({0, m_old.size(), 0, m_new.size(), true});
        while (!m_stack.empty()) {
            const Stretch stretch = m_stack.back();
            m_stack.pop_back();
            compare(stretch);
        }
        return std::move(m_hunks);
    }

private:
    void compare(Stretch s)
    {
        while (s.old_start < s.old_end && s.new_start < s.new_end &&
               m_old[s.old_start] == m_new[s.new_start]) {
            ++s.old_start;
            ++s.new_start;
        }
        while (s.old_start < s.old_end && s.new_start < s.new_end &&
               m_old[s.old_end - 1] == m_new[s.new_end - 1]) {
            --s.old_end;
            --s.new_end;
        }
        if (s.old_start == s.old_end || s.new_start == s.new_end || m_budget == 0) {
            emit(s);
            return;
        }
        // Small enough that only the budget can stop the search.
        if (s.size() <= k_max_edit_distance) {
            if (!search(s))
                emit(s);
            return;
        }
        if (!s.beyond_search && search(s))
            return;
        std::vector<Anchor> anchors = find_anchors(s, AnchorRule::Unique);
        if (anchors.empty())
            anchors = find_anchors(s, AnchorRule::EqualCounts);
        if (anchors.empty())
            align_in_windows(s);
        else
            push_between(s, anchors);
    }

    // Nothing anchors the stretch and it is too far apart for one search: searches windows from
    // its start and keeps each window's alignment up to its middle, where the next window starts,
    // because the end of a window bends the alignment near it.
    void align_in_windows(Stretch s)
    {
        while (s.old_start < s.old_end && s.new_start < s.new_end && m_budget > 0) {
            const std::size_t old_size = std::min(k_window, s.old_end - s.old_start);
            const std::size_t new_size = std::min(k_window, s.new_end - s.new_start);
            const bool last =
                old_size == s.old_end - s.old_start && new_size == s.new_end - s.new_start;
            const auto hunks = charged_search(
                {s.old_start, s.old_start + old_size, s.new_start, s.new_start + new_size});
            if (!hunks)
                break;
            const auto [x, y] = keep_alignment_prefix(
                *hunks, s, old_size, last ? old_size + new_size : (old_size + new_size) / 2);
            s.old_start += x;
            s.new_start += y;
        }
        emit(s);
    }

    // Emits the window's hunks along its alignment path up to the first point whose coordinates
    // add up to `reach`, cutting a hunk there if needed, and returns that point.
    std::pair<std::size_t, std::size_t> keep_alignment_prefix(const std::vector<DiffHunk>& hunks,
                                                              const Stretch& s,
                                                              std::size_t old_size,
                                                              std::size_t reach)
    {
        const auto emit_at = [&](std::size_t x0, std::size_t x1, std::size_t y0, std::size_t y1) {
            emit({s.old_start + x0, s.old_start + x1, s.new_start + y0, s.new_start + y1});
        };
        std::size_t x = 0;
        std::size_t y = 0;
        for (const DiffHunk& hunk : hunks) {
            // The equal run up to the hunk, then its deletions, then its insertions.
            if (hunk.old_start + hunk.new_start >= reach) {
                const std::size_t step = (reach - x - y + 1) / 2;
                return {x + step, y + step};
            }
            x = hunk.old_start;
            y = hunk.new_start;
            if (hunk.old_end + y >= reach) {
                emit_at(x, reach - y, y, y);
                return {reach - y, y};
            }
            if (hunk.old_end + hunk.new_end >= reach) {
                emit_at(x, hunk.old_end, y, reach - hunk.old_end);
                return {hunk.old_end, reach - hunk.old_end};
            }
            emit_at(x, hunk.old_end, y, hunk.new_end);
            x = hunk.old_end;
            y = hunk.new_end;
        }
        const std::size_t step = std::min(old_size - x, (reach - x - y + 1) / 2);
        return {x + step, y + step};
    }

    // The shortest edit search over the stretch, paid from the budget; hunks count from its start.
    std::optional<std::vector<DiffHunk>> charged_search(const Stretch& s)
    {
        EditSearch result =
            search_shortest_edits(m_old.subspan(s.old_start, s.old_end - s.old_start),
                                  m_new.subspan(s.new_start, s.new_end - s.new_start), m_budget);
        m_budget -= std::min(m_budget, result.work);
        return std::move(result.hunks);
    }

    bool search(const Stretch& s)
    {
        const auto hunks = charged_search(s);
        if (!hunks)
            return false;
        for (const DiffHunk& hunk : *hunks) {
            emit({hunk.old_start + s.old_start, hunk.old_end + s.old_start,
                  hunk.new_start + s.new_start, hunk.new_end + s.new_start});
        }
        return true;
    }

    std::vector<Anchor> find_anchors(const Stretch& s, AnchorRule rule)
    {
        m_budget -= std::min<std::uint64_t>(m_budget, s.size());
        for (std::size_t i = s.old_start; i < s.old_end; ++i)
            ++m_old_count[m_old[i]];
        // Backwards, so that each line's first occurrence ends up in m_first_new and the later
        // ones chain through m_next_new.
        for (std::size_t j = s.new_end; j-- > s.new_start;) {
            const std::uint32_t id = m_new[j];
            m_next_new[j] = m_first_new[id];
            m_first_new[id] = static_cast<std::uint32_t>(j);
            ++m_new_count[id];
        }
        std::vector<Anchor> candidates;
        candidates.reserve(std::min(s.old_end - s.old_start, s.new_end - s.new_start));
        for (std::size_t i = s.old_start; i < s.old_end; ++i) {
            const std::uint32_t id = m_old[i];
            const std::uint32_t count = m_old_count[id];
            if (count != m_new_count[id] || (rule == AnchorRule::Unique && count != 1))
                continue;
            const std::size_t j = m_first_new[id];
            m_first_new[id] = m_next_new[j];
            candidates.push_back({i, j});
        }
        for (std::size_t i = s.old_start; i < s.old_end; ++i)
            m_old_count[m_old[i]] = 0;
        for (std::size_t j = s.new_start; j < s.new_end; ++j)
            m_new_count[m_new[j]] = 0;
        return longest_ascending_run(candidates);
    }

    void push_between(const Stretch& s, const std::vector<Anchor>& anchors)
    {
        std::size_t old_end = s.old_end;
        std::size_t new_end = s.new_end;
        for (auto it = anchors.rbegin(); it != anchors.rend(); ++it) {
            push({it->old_line + 1, old_end, it->new_line + 1, new_end});
            old_end = it->old_line;
            new_end = it->new_line;
        }
        push({s.old_start, old_end, s.new_start, new_end});
    }

    void push(const Stretch& s)
    {
        if (s.size() != 0)
            m_stack.push_back(s);
    }

    // Adds a hunk, joined to the one before when they touch (windows cut hunks apart).
    void emit(const Stretch& s)
    {
        if (s.size() == 0)
            return;
        if (!m_hunks.empty() && m_hunks.back().old_end == s.old_start &&
            m_hunks.back().new_end == s.new_start) {
            m_hunks.back().old_end = s.old_end;
            m_hunks.back().new_end = s.new_end;
            return;
        }
        m_hunks.push_back({s.old_start, s.old_end, s.new_start, s.new_end});
    }

    std::span<const std::uint32_t> m_old;
    std::span<const std::uint32_t> m_new;
    std::uint64_t m_budget = 0;
    // Scratch indexed by line id, left zeroed after each pass over a stretch.
    std::vector<std::uint32_t> m_old_count;
    std::vector<std::uint32_t> m_new_count;
    std::vector<std::uint32_t> m_first_new;
    std::vector<std::uint32_t> m_next_new;
    std::vector<Stretch> m_stack;
    std::vector<DiffHunk> m_hunks;
};

} // namespace

std::vector<DiffHunk> diff_ids_bounded(std::span<const std::uint32_t> old_ids,
                                       std::span<const std::uint32_t> new_ids,
                                       std::uint64_t work_limit)
{
    // Small comparisons skip the scratch arrays; large ones skip a search that cannot succeed,
    // which is the usual case of many scattered changes.
    const bool small = old_ids.size() + new_ids.size() <= k_max_edit_distance;
    std::optional<AnchoredDiff> anchored;
    if (!small)
        anchored.emplace(old_ids, new_ids);
    if (small || anchored->edit_distance_bound() <= k_max_edit_distance) {
        EditSearch search = search_shortest_edits(old_ids, new_ids, work_limit);
        if (search.hunks)
            return std::move(*search.hunks);
    }
    if (!anchored)
        anchored.emplace(old_ids, new_ids);
    // A fresh budget: a search that spent all of its own would otherwise leave one hunk.
    return anchored->run(work_limit);
}

} // namespace quorv::core::detail
