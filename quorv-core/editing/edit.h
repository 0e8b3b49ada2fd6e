#pragma once

#include "quorv-core/editing/selection.h"
#include "quorv-core/text/utf8.h"
#include "quorv-core/units.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::core {

/// One replacement of a span of text: `removed` is taken out at `start` and `inserted` is put
/// in its place. In a list of edits each start counts in the text left by the edits before it,
/// and the list is applied first to last; its inverse runs last to first. Edits own their
/// strings, so a list carries everything needed to apply and to invert it.
struct Edit {
    std::string removed;
    std::string inserted;
    CharIndex start;

    friend bool operator==(const Edit&, const Edit&) = default;
};

inline CharIndex chars_of(std::string_view text)
{
    return CharIndex(utf8_char_count(text));
}

/// Carries one selection range across an edit list. Text inserted at a caret ends up before
/// it; text inserted at either end of a non-empty range ends up inside it; a range inside
/// removed text collapses to the edit's start.
SelRange rebase_selection_over_edits(SelRange range, std::span<const Edit> edits);

/// One changed region of a change map: [new_start, new_end) of the current text replaced
/// [base_start, base_end) of the base text.
struct ChangeRegion {
    std::uint64_t new_start = 0;
    std::uint64_t new_end = 0;
    std::uint64_t base_start = 0;
    std::uint64_t base_end = 0;

    friend bool operator==(const ChangeRegion&, const ChangeRegion&) = default;
};

class ChangeMap;
ChangeMap change_map_from_edits(std::span<const Edit> edits);

/// Relates the current text to an earlier base text through sorted, disjoint, non-touching
/// changed regions; outside them the two texts agree, shifted by the deltas before.
class ChangeMap {
public:
    /// Records that `edit` (in current-text coordinates) was applied to the current text.
    void add_edit(const Edit& edit);
    /// The base-text position of a current-text position.
    CharIndex to_base(CharIndex pos) const;
    /// Moves an edit about to be applied to the current text onto the base text; none when
    /// it overlaps or touches a changed region (the map is then unchanged). On success the map
    /// relates the current text with the edit to the base text with the moved edit.
    std::optional<Edit> rebase_edit(const Edit& edit);

    const std::vector<ChangeRegion>& regions() const { return m_regions; }
    bool empty() const { return m_regions.empty(); }

private:
    friend ChangeMap change_map_from_edits(std::span<const Edit> edits);

    // Sum of the deltas of the first k regions, computed lazily and dropped on every change.
    std::int64_t prefix_delta(std::size_t k) const;
    void drop_prefix() const { m_prefix.clear(); }

    std::vector<ChangeRegion> m_regions;
    mutable std::vector<std::int64_t> m_prefix;
};

/// Builds a change map from an edit list; lists in strictly descending order with gaps are
/// turned into regions directly.
ChangeMap change_map_from_edits(std::span<const Edit> edits);

} // namespace quorv::core
