#pragma once

#include "quorv-core/editing/edit.h"
#include "quorv-core/editing/selection.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace quorv::core {

/// A point on the monotonic clock.
struct MonoTime {
    std::uint64_t seconds = 0;
    std::uint32_t nanos = 0;

    friend auto operator<=>(const MonoTime&, const MonoTime&) = default;
};

/// Where entry time stamps come from; tests install one they can set.
class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    virtual MonoTime now() const = 0;
};

/// The process's monotonic clock.
const MonotonicClock& system_monotonic_clock();

/// A clock that stands still until moved; for tests and replays.
class ManualClock final : public MonotonicClock {
public:
    MonoTime now() const override { return m_now; }
    void set(MonoTime time) { m_now = time; }
    void advance_millis(std::uint64_t millis);

private:
    MonoTime m_now{1000, 0};
};

enum class EntryKind : std::uint8_t {
    /// Typed text; only typing entries coalesce under the typing rules.
    Typing = 0,
    Other = 1,
    /// The whole text was replaced without edits; the other text is kept as a snapshot.
    Snapshot = 2,
};

/// One undoable transaction.
struct HistoryEntry {
    std::vector<Edit> edits;
    std::vector<SelRange> before_extra;
    std::vector<SelRange> after_extra;
    MonoTime time;
    SelRange before_primary;
    SelRange after_primary;
    std::uint64_t seq = 0;
    std::uint64_t bytes = 0;
    EntryKind kind = EntryKind::Other;
};

/// The open provisional checkpoint: changes pushed after it can be rolled back as a whole.
struct HistoryCheckpoint {
    std::vector<HistoryEntry> redo;
    std::uint64_t seq = 0;
    std::uint64_t state_seq = 0;
    /// While set, transactions belong to the provisional change and apply directly.
    bool passthrough = false;
    bool saved_no_merge_next = false;
    bool saved_last_push_in_group = false;
};

/// A document's undo state.
struct EditHistory {
    std::vector<HistoryEntry> undo;
    std::vector<HistoryEntry> redo;
    std::uint64_t bytes = 0;
    std::uint64_t base_seq = 0;
    std::uint64_t counter = 0;
    std::uint64_t saved_seq = 0;
    std::unique_ptr<HistoryCheckpoint> checkpoint;
    std::uint32_t group_depth = 0;
    bool no_merge_next = false;
    bool last_push_in_group = false;
};

inline constexpr std::uint64_t history_budget_bytes = 64ull * 1024 * 1024;
inline constexpr std::uint64_t history_unreachable_seq = ~0ull;

enum class ForceMerge : bool {
    No,
    Yes,
};

/// Clears the redo stack, numbers the entry and merges it into the top entry or pushes it.
void history_push(EditHistory& history, HistoryEntry entry, ForceMerge force);
/// Drops the oldest entries while the byte total is over budget.
void history_trim(EditHistory& history);
void history_begin_group(EditHistory& history);
void history_end_group(EditHistory& history);
/// Opens the provisional checkpoint; does nothing when one is open.
void history_begin_checkpoint(EditHistory& history);
/// Keeps the provisional changes as ordinary entries and removes the checkpoint.
void history_commit_checkpoint(EditHistory& history);
std::uint64_t history_current_seq(const EditHistory& history);
bool history_can_undo(const EditHistory& history);
bool history_can_redo(const EditHistory& history);

/// Estimated memory of an edit list: allocations rounded to 16 bytes plus 56 per edit.
std::uint64_t edits_cost(std::span<const Edit> edits);
/// Every edit is a pure insertion without white space (true for an empty list).
bool edits_are_plain_typing(std::span<const Edit> edits);
/// The text holds a char with the Unicode White_Space property.
bool text_has_white_space(std::string_view text);

} // namespace quorv::core
