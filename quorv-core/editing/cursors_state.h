#pragma once

#include "quorv-core/editing/selection.h"
#include "quorv-core/units.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quorv::core {

/// The display column vertical motion aims for; absent until a vertical move sets it.
using GoalColumn = std::optional<DisplayColumn>;

/// One earlier cursor set that cursor undo and redo can bring back.
struct CursorHistoryEntry {
    std::vector<SelRange> ranges;
    std::size_t primary = 0;
    std::uint64_t version = 0;
};

/// The secondary cursors of a view and what is kept beside them. The secondary ranges count
/// only while the owner snapshot matches the current primary range and text version: a primary
/// moved or a text changed by any other route leaves them stale, and stale ranges are treated
/// as if there were none, so nothing has to clear them. The ranges themselves can only be
/// written by the cursor-set operations (`cursors_set` and its callers), which store the owner
/// snapshot with them; a plain write would leave them stale from the start.
class CursorSetState {
public:
    /// The stored secondary ranges in text order, live or stale (`cursors_extra` gives the
    /// live ones).
    const std::vector<SelRange>& stored_extra() const { return m_extra; }

    /// Goal columns of the secondary ranges, parallel to them.
    std::vector<GoalColumn> goals;
    /// Sum of the secondary ranges' lengths in chars.
    std::uint64_t total_chars = 0;
    /// The primary range and version the secondary ranges were stored for; none before the
    /// first store.
    std::optional<SelRange> owner_primary;
    std::uint64_t owner_version = 0;
    /// The occurrence search that made the set looks for whole words.
    bool whole_word = false;
    /// The last replacement was given more ranges than a set keeps.
    bool truncated = false;
    /// Earlier cursor sets, newest last; at most `cursor_history_limit` in the undo list.
    std::vector<CursorHistoryEntry> undo;
    std::vector<CursorHistoryEntry> redo;

private:
    friend struct CursorSetWriter;
    std::vector<SelRange> m_extra;
};

} // namespace quorv::core
