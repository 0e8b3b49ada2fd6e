/*
 * Keeps a document's set of cursors: the primary is `doc.selection`, the secondaries sit in
 * `doc.cursor_state`, stamped with the primary and the text version they belong to. Readers check
 * that stamp first, so moving the primary or changing the text elsewhere retires the secondaries
 * without a call here. Operations that change the set build one list with the primary in it and
 * pass it to `cursors_set`, which clamps, normalizes, splits and stamps it again. The undo and
 * redo stacks hold whole sets, restored only at the text version they were taken at.
 */
#include "quorv-core/editing/cursors.h"

#include "quorv-core/assert.h"

#include <algorithm>
#include <utility>

namespace quorv::core {

// The one place that writes the stored secondary ranges.
struct CursorSetWriter {
    // Code that writes here must also keep `goals` parallel to the ranges and `total_chars` equal
    // to their summed lengths.
    static std::vector<SelRange>& extra(Document& doc) { return doc.cursor_state.m_extra; }
};

namespace {

// Ignores direction: a range from 2 to 5 and one from 5 to 2 compare as equivalent.
bool range_less(const SelRange& a, const SelRange& b)
{
    if (a.lower() != b.lower())
        return a.lower() < b.lower();
    return a.upper() < b.upper();
}

// (range, goal) pairs sorted by the range's ends, for finding the goal of a range that came
// through normalisation unchanged.
class GoalTable {
public:
    // `goals` may be shorter than `ranges`; ranges past its end get no entry. If no goal is set
    // the table stays empty, which spares the sort and makes `find` return at once.
    GoalTable(const std::vector<SelRange>& ranges, const std::vector<GoalColumn>& goals)
    {
        const std::size_t n = std::min(ranges.size(), goals.size());
        if (std::none_of(goals.begin(), goals.begin() + static_cast<std::ptrdiff_t>(n),
                         [](const GoalColumn& goal) { return goal.has_value(); }))
            return;
        m_entries.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            m_entries.emplace_back(ranges[i], goals[i]);
        // The stable sort keeps input order among ranges with equal ends, so the first of several
        // duplicates supplies the goal.
        if (!std::is_sorted(m_entries.begin(), m_entries.end(), entry_less))
            std::stable_sort(m_entries.begin(), m_entries.end(), entry_less);
    }

    GoalColumn find(const SelRange& range) const
    {
        if (m_entries.empty())
            return std::nullopt;
        auto it = std::lower_bound(m_entries.begin(), m_entries.end(), range,
                                   [](const Entry& entry, const SelRange& value) {
                                       return range_less(entry.first, value);
                                   });
        // Entries with the same ends can differ in direction, so the search walks through them
        // until anchor and head match too. A range whose ends changed in normalization matches
        // nothing and loses its goal.
        for (; it != m_entries.end() && it->first.lower() == range.lower() &&
               it->first.upper() == range.upper();
             ++it) {
            if (it->first == range)
                return it->second;
        }
        return std::nullopt;
    }

private:
    using Entry = std::pair<SelRange, GoalColumn>;
    static bool entry_less(const Entry& a, const Entry& b) { return range_less(a.first, b.first); }

    std::vector<Entry> m_entries;
};

} // namespace

// Leaves the primary, its `motion_column`, the truncation flag and the history untouched.
void cursors_clear_secondaries(Document& doc)
{
    CursorSetState& state = doc.cursor_state;
    CursorSetWriter::extra(doc).clear();
    state.goals.clear();
    state.total_chars = 0;
    state.owner_primary.reset();
    state.owner_version = 0;
    state.whole_word = false;
}

// A stale set stays stored until it is cleared or replaced, so code that reads `stored_extra()` or
// `total_chars` has to ask here first.
bool cursors_live(const Document& doc)
{
    const CursorSetState& state = doc.cursor_state;
    return !state.stored_extra().empty() && state.owner_primary == doc.selection &&
           state.owner_version == doc.version;
}

// The span views the stored vector, so it must not be kept across a call that sets or clears the
// cursors.
std::span<const SelRange> cursors_extra(const Document& doc)
{
    if (!cursors_live(doc))
        return {};
    return doc.cursor_state.stored_extra();
}

Selection cursor_collect_selections(const Document& doc)
{
    Selection out;
    if (!cursors_live(doc)) {
        out.ranges.push_back(doc.selection);
        return out;
    }
    const std::vector<SelRange>& extra = doc.cursor_state.stored_extra();
    // The secondaries are sorted, so the primary's place is found by its lower end. With
    // secondaries at 2 and 10 and the primary at 5, the result is 2, 5, 10 with primary index 1.
    const auto at = std::lower_bound(
        extra.begin(), extra.end(), doc.selection.lower(),
        [](const SelRange& range, CharIndex value) { return range.lower() < value; });
    out.primary = static_cast<std::size_t>(at - extra.begin());
    out.ranges.reserve(extra.size() + 1);
    out.ranges.insert(out.ranges.end(), extra.begin(), at);
    out.ranges.push_back(doc.selection);
    out.ranges.insert(out.ranges.end(), at, extra.end());
    return out;
}

// `primary` must be the index that `cursor_collect_selections` gives for the same state, so that
// goals and ranges line up. Without live secondaries only 0 passes the assert.
std::vector<GoalColumn> cursor_goal_columns(const Document& doc, std::size_t primary)
{
    std::vector<GoalColumn> goals;
    if (cursors_live(doc)) {
        goals = doc.cursor_state.goals;
        goals.resize(doc.cursor_state.stored_extra().size());
    }
    QUORV_ASSERT(primary <= goals.size(), "primary cursor index within the cursor set");
    goals.insert(goals.begin() + static_cast<std::ptrdiff_t>(primary), doc.motion_column);
    return goals;
}

// Accepts ranges unsorted, overlapping or past the end of the text. `goals` runs parallel to
// `ranges` by index and may be short or empty; an empty `ranges` changes nothing.
void cursors_set(Document& doc, std::vector<SelRange> ranges, std::vector<GoalColumn> goals,
                 std::size_t primary)
{
    if (ranges.empty())
        return;
    CursorSetState& state = doc.cursor_state;
    primary = std::min(primary, ranges.size() - 1);
    state.truncated = ranges.size() > max_cursors;
    if (state.truncated) {
        // Keep the window of cursors that ends at the primary, or the first ones.
        const std::size_t start = primary >= max_cursors - 1 ? primary - (max_cursors - 1) : 0;
        // With a limit of 4 and primary 6 of 8 ranges, start is 3: ranges 3 to 6 stay and the
        // primary becomes index 3. The goals lose the same prefix to stay parallel.
        ranges.erase(ranges.begin(), ranges.begin() + static_cast<std::ptrdiff_t>(start));
        ranges.resize(max_cursors);
        if (goals.size() > start) {
            goals.erase(goals.begin(), goals.begin() + static_cast<std::ptrdiff_t>(start));
            goals.resize(std::min(goals.size(), max_cursors));
        } else {
            goals.clear();
        }
        primary -= start;
    }
    const CharIndex length = text_len_chars(doc.text);
    for (SelRange& range : ranges)
        range = {std::min(range.anchor, length), std::min(range.head, length)};
    // Built after clamping, so that its keys equal the ranges normalization receives, and before
    // `ranges` is moved away.
    const GoalTable table(ranges, goals);
    goals.clear();

    // Must be read before `doc.selection` is overwritten below, because the stamp still names the
    // old primary.
    const bool keep_whole_word = state.whole_word && state.owner_primary == doc.selection &&
                                 state.owner_version == doc.version;
    Selection normal = selection_normalize(std::move(ranges), primary);

    doc.selection = normal.ranges[normal.primary];
    doc.motion_column = table.find(doc.selection);
    std::vector<SelRange>& extra = CursorSetWriter::extra(doc);
    extra.clear();
    state.goals.clear();
    state.total_chars = 0;
    extra.reserve(normal.ranges.size() - 1);
    state.goals.reserve(normal.ranges.size() - 1);
    for (std::size_t i = 0; i < normal.ranges.size(); ++i) {
        if (i == normal.primary)
            continue;
        const SelRange& range = normal.ranges[i];
        extra.push_back(range);
        state.goals.push_back(table.find(range));
        // Counts the secondaries alone; `cursors_all_carets` relies on zero meaning that none of
        // them selects text.
        state.total_chars += range.upper().value() - range.lower().value();
    }
    state.owner_primary = doc.selection;
    state.owner_version = doc.version;
    state.whole_word = keep_whole_word;
}

// Passing no goals also resets `doc.motion_column`, so the next vertical motion starts without a
// remembered column.
void cursors_set_from_positions(Document& doc, std::vector<SelRange> ranges, std::size_t primary)
{
    cursors_set(doc, std::move(ranges), {}, primary);
}

// Live secondaries are kept, and the new primary may overlap them, since `cursors_set` normalizes
// the list again.
void cursors_set_primary(Document& doc, CharIndex anchor, CharIndex head)
{
    Selection selection = cursor_collect_selections(doc);
    QUORV_ASSERT(selection.primary < selection.ranges.size(), "primary cursor in the set");
    selection.ranges[selection.primary] = {anchor, head};
    cursors_set(doc, std::move(selection.ranges), {}, selection.primary);
}

// `extra` must be sorted by lower end, as the binary search for the primary's place depends on it.
void cursors_restore_extra(Document& doc, std::vector<SelRange> extra)
{
    if (extra.empty()) {
        cursors_clear_secondaries(doc);
        return;
    }
    const auto at = std::lower_bound(
        extra.begin(), extra.end(), doc.selection.lower(),
        [](const SelRange& range, CharIndex value) { return range.lower() < value; });
    const auto primary = static_cast<std::size_t>(at - extra.begin());
    extra.insert(at, doc.selection);
    cursors_set_from_positions(doc, std::move(extra), primary);
}

// The history entry has to be pushed before clearing, or it would record the primary alone.
bool cursor_finish_pending_selection(Document& doc)
{
    const bool live = cursors_live(doc);
    if (live)
        cursor_history_push(doc);
    cursors_clear_secondaries(doc);
    return live;
}

void cursor_history_push(Document& doc)
{
    Selection current = cursor_collect_selections(doc);
    CursorSetState& state = doc.cursor_state;
    // Pushing the set that is already on top does nothing, which also leaves the redo stack
    // intact.
    if (!state.undo.empty()) {
        const CursorHistoryEntry& top = state.undo.back();
        if (top.version == doc.version && top.primary == current.primary &&
            top.ranges == current.ranges)
            return;
    }
    if (state.undo.size() >= cursor_history_limit)
        state.undo.erase(state.undo.begin());
    state.undo.push_back({std::move(current.ranges), current.primary, doc.version});
    state.redo.clear();
}

bool cursor_history_step(Document& doc, CursorStep step)
{
    CursorSetState& state = doc.cursor_state;
    std::vector<CursorHistoryEntry>& source = step == CursorStep::Undo ? state.undo : state.redo;
    std::vector<CursorHistoryEntry>& target = step == CursorStep::Undo ? state.redo : state.undo;
    Selection current = cursor_collect_selections(doc);
    while (!source.empty()) {
        CursorHistoryEntry entry = std::move(source.back());
        source.pop_back();
        // Entries from another text version or equal to the current set are dropped for good, so
        // one step goes on to the next entry that visibly changes something. False can therefore
        // still mean that the stack was emptied.
        if (entry.version != doc.version ||
            (entry.primary == current.primary && entry.ranges == current.ranges))
            continue;
        target.push_back({std::move(current.ranges), current.primary, doc.version});
        cursors_set_from_positions(doc, std::move(entry.ranges), entry.primary);
        return true;
    }
    return false;
}

void cursor_toggle_at(Document& doc, CharIndex position)
{
    cursor_history_push(doc);
    position = std::min(position, text_len_chars(doc.text));
    Selection selection = cursor_collect_selections(doc);
    std::vector<SelRange>& ranges = selection.ranges;
    // The set is disjoint and sorted, so upper ends are sorted too.
    const auto it = std::lower_bound(
        ranges.begin(), ranges.end(), position,
        [](const SelRange& range, CharIndex value) { return range.upper() < value; });
    // Both ends count as a hit: position 8 removes a range from 4 to 8. The last remaining cursor
    // is kept.
    if (it != ranges.end() && it->lower() <= position) {
        if (ranges.size() == 1)
            return;
        const auto index = static_cast<std::size_t>(it - ranges.begin());
        ranges.erase(it);
        std::size_t primary = selection.primary;
        // Removing a cursor before the primary shifts its index down. Removing the primary itself
        // hands the role to the previous cursor, or to the next one when it was first.
        if (index < primary || (index == primary && index != 0))
            --primary;
        primary = std::min(primary, ranges.size() - 1);
        cursors_set_from_positions(doc, std::move(ranges), primary);
        return;
    }
    // The new caret becomes the primary; appending it out of order is fine because `cursors_set`
    // sorts.
    ranges.push_back(SelRange::caret(position));
    const std::size_t primary = ranges.size() - 1;
    cursors_set_from_positions(doc, std::move(ranges), primary);
}

bool cursors_all_carets(const Document& doc)
{
    return doc.selection.is_caret() && (!cursors_live(doc) || doc.cursor_state.total_chars == 0);
}

bool cursors_take_truncated(Document& doc)
{
    // Reading resets the flag, so one truncation is reported once.
    return std::exchange(doc.cursor_state.truncated, false);
}

} // namespace quorv::core
