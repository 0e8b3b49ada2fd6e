/*
 * Keeps a document's undo history: it numbers pushed entries, decides whether each joins the top
 * of the undo stack, and holds the total size within a budget. history_push clears redo, gives the
 * entry the next number and then either merges or pushes; both paths update the byte total and
 * trim. Groups and checkpoints steer that choice through no_merge_next, last_push_in_group and the
 * checkpoint's number. Sequence numbers identify text states, so the current, saved and oldest
 * reachable states can be compared after merging or trimming.
 */
#include "quorv-core/editing/history.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace quorv::core {

namespace {

// Reads steady_clock, which never runs backwards, so changes to the system time do not affect
// merging.
class SystemClock final : public MonotonicClock {
public:
    MonoTime now() const override
    {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
        return {static_cast<std::uint64_t>(ns / 1'000'000'000),
                static_cast<std::uint32_t>(ns % 1'000'000'000)};
    }
};

std::uint64_t rounded(std::uint64_t size)
{
    // Rounds up to a multiple of 16: 101 gives 112, and 112 stays 112.
    return (size + 15) / 16 * 16;
}

// Heap bytes a string holds; short strings live inside the object.
std::uint64_t allocated(const std::string& text)
{
    // An empty string's capacity is the inline size; anything larger is on the heap, with one more
    // byte for the terminator.
    return text.capacity() > std::string().capacity() ? rounded(text.capacity() + 1) : 0;
}

bool elapsed_at_most_one_second(MonoTime from, MonoTime to)
{
    // Equal or reversed times count as close, and returning here keeps the unsigned subtraction
    // from wrapping.
    if (to <= from)
        return true;
    const std::uint64_t seconds = to.seconds - from.seconds;
    if (seconds > 1)
        return false;
    // Signed, because the later time can have fewer nanos: from 10.9 s to 11.2 s gives 1.0 + 0.2 -
    // 0.9 = 0.3 s.
    const std::int64_t nanos = static_cast<std::int64_t>(seconds) * 1'000'000'000 +
                               static_cast<std::int64_t>(to.nanos) -
                               static_cast<std::int64_t>(from.nanos);
    return nanos <= 1'000'000'000;
}

bool is_insertion(const Edit& edit)
{
    return edit.removed.empty();
}

CharIndex insertion_end(const Edit& edit)
{
    return edit.start + chars_of(edit.inserted);
}

bool typing_merges(const HistoryEntry& top, const HistoryEntry& entry)
{
    if (top.kind != EntryKind::Typing || entry.kind != EntryKind::Typing)
        return false;
    if (!elapsed_at_most_one_second(top.time, entry.time))
        return false;
    // With a single selection, the new text must start where the last edit's text ends. White
    // space fails the test, so a space opens a new entry that later letters can join.
    if (top.after_extra.empty() && entry.before_extra.empty()) {
        if (top.edits.empty() || entry.edits.size() != 1)
            return false;
        const Edit& last = top.edits.back();
        const Edit& next = entry.edits.front();
        // The run's first edit may replace a selection; the typing after it extends its text.
        return is_insertion(next) && next.start == insertion_end(last) &&
               !text_has_white_space(next.inserted);
    }
    // With several cursors, the selections left by the top entry must equal those the new one
    // started from.
    return top.after_primary == entry.before_primary && top.after_extra == entry.before_extra &&
           edits_are_plain_typing(entry.edits);
}

// Needs a non-empty undo stack. The before selections of the top entry stay, so one undo returns
// to where the merged run began.
void merge_into_top(EditHistory& history, HistoryEntry entry)
{
    HistoryEntry& top = history.undo.back();
    std::uint64_t growth;
    if (!top.edits.empty() && entry.edits.size() == 1 && entry.after_extra.empty() &&
        is_insertion(entry.edits.front()) &&
        entry.edits.front().start == insertion_end(top.edits.back())) {
        std::string& inserted = top.edits.back().inserted;
        const std::uint64_t before = allocated(inserted);
        inserted += entry.edits.front().inserted;
        const std::uint64_t after = allocated(inserted);
        // Only growth of the heap block is charged, since appended chars often fit the capacity
        // already there.
        growth = after > before ? after - before : 0;
    } else {
        growth = edits_cost(entry.edits);
        top.edits.insert(top.edits.end(), std::make_move_iterator(entry.edits.begin()),
                         std::make_move_iterator(entry.edits.end()));
    }
    // Once something other than typing is merged in, later typing no longer joins by the typing
    // rules.
    if (entry.kind != EntryKind::Typing)
        top.kind = entry.kind;
    top.after_primary = entry.after_primary;
    top.after_extra = std::move(entry.after_extra);
    top.time = entry.time;
    top.seq = entry.seq;
    top.bytes += growth;
    history.bytes += growth;
    history_trim(history);
}

void push_new(EditHistory& history, HistoryEntry entry)
{
    // A snapshot has no edits to measure, so the byte count set by the caller is kept.
    if (entry.kind != EntryKind::Snapshot)
        entry.bytes = edits_cost(entry.edits);
    history.bytes += entry.bytes;
    // The flag blocks merging for one push only and is used up here.
    history.no_merge_next = false;
    history.last_push_in_group = history.group_depth != 0;
    history.undo.push_back(std::move(entry));
    history_trim(history);
}

std::uint64_t checkpoint_seq(const EditHistory& history)
{
    // Entry numbers start at 1, so 0 lies below them all when no checkpoint is open.
    return history.checkpoint ? history.checkpoint->seq : 0;
}

} // namespace

void ManualClock::advance_millis(std::uint64_t millis)
{
    // Carries nanos into seconds: 1,500 ms added to 0.6 s gives 1.1 s in nanos, so seconds rise by
    // 2 and 0.1 s remains.
    const std::uint64_t nanos = m_now.nanos + (millis % 1000) * 1'000'000;
    m_now.seconds += millis / 1000 + nanos / 1'000'000'000;
    m_now.nanos = static_cast<std::uint32_t>(nanos % 1'000'000'000);
}

const MonotonicClock& system_monotonic_clock()
{
    static const SystemClock clock;
    return clock;
}

std::uint64_t edits_cost(std::span<const Edit> edits)
{
    std::uint64_t cost = 0;
    for (const Edit& edit : edits)
        cost += allocated(edit.removed) + allocated(edit.inserted) + 56;
    return cost;
}

bool text_has_white_space(std::string_view text)
{
    // Looks at each byte without skipping whole sequences; in valid UTF-8 the lead bytes tested
    // here never occur as continuation bytes.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == ' ' || (b >= 0x09 && b <= 0x0D))
            return true;
        if (b == 0xC2 && i + 1 < text.size()) {
            const auto n = static_cast<unsigned char>(text[i + 1]);
            if (n == 0x85 || n == 0xA0)
                return true;
        } else if (b == 0xE1 && i + 2 < text.size()) {
            if (static_cast<unsigned char>(text[i + 1]) == 0x9A &&
                static_cast<unsigned char>(text[i + 2]) == 0x80)
                return true; // U+1680
        } else if (b == 0xE2 && i + 2 < text.size()) {
            const auto n1 = static_cast<unsigned char>(text[i + 1]);
            const auto n2 = static_cast<unsigned char>(text[i + 2]);
            if (n1 == 0x80 && (n2 <= 0x8A || n2 == 0xA8 || n2 == 0xA9 || n2 == 0xAF))
                return true; // U+2000..U+200A, U+2028, U+2029, U+202F
            if (n1 == 0x81 && n2 == 0x9F)
                return true; // U+205F
        } else if (b == 0xE3 && i + 2 < text.size()) {
            if (static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                static_cast<unsigned char>(text[i + 2]) == 0x80)
                return true; // U+3000
        }
    }
    return false;
}

bool edits_are_plain_typing(std::span<const Edit> edits)
{
    return std::all_of(edits.begin(), edits.end(), [](const Edit& edit) {
        return edit.removed.empty() && !text_has_white_space(edit.inserted);
    });
}

std::uint64_t history_current_seq(const EditHistory& history)
{
    return history.undo.empty() ? history.base_seq : history.undo.back().seq;
}

bool history_can_undo(const EditHistory& history)
{
    return !history.undo.empty() && history.undo.back().seq > checkpoint_seq(history);
}

bool history_can_redo(const EditHistory& history)
{
    return !history.redo.empty();
}

void history_push(EditHistory& history, HistoryEntry entry, ForceMerge force)
{
    history.redo.clear();
    // Merged entries use up a number too, so the current state gets a new number after each push.
    entry.seq = ++history.counter;
    const bool forced = force == ForceMerge::Yes;
    bool merge = false;
    // These cases never merge, even when forced, except that force overrides no_merge_next.
    // Entries from before the checkpoint must stay intact for a rollback.
    if (entry.kind == EntryKind::Snapshot || (!forced && history.no_merge_next) ||
        history.undo.empty() || history.undo.back().seq <= checkpoint_seq(history) ||
        history.undo.back().kind == EntryKind::Snapshot) {
        merge = false;
    } else if (forced) {
        merge = true;
    } else if (history.group_depth != 0) {
        // False for the first push of a group, which opens an entry; later pushes join it.
        merge = history.last_push_in_group;
    } else {
        merge = typing_merges(history.undo.back(), entry);
    }
    if (merge)
        merge_into_top(history, std::move(entry));
    else
        push_new(history, std::move(entry));
}

void history_trim(EditHistory& history)
{
    if (history.bytes <= history_budget_bytes)
        return;
    const std::uint64_t limit =
        history.checkpoint ? history.checkpoint->seq : std::numeric_limits<std::uint64_t>::max();
    std::size_t passed = 0;
    // The newest entry is kept however large it is, and entries pushed after the checkpoint are
    // not dropped.
    while (passed + 1 < history.undo.size() && history.undo[passed].seq <= limit &&
           history.bytes > history_budget_bytes) {
        history.bytes -= history.undo[passed].bytes;
        ++passed;
    }
    if (passed == 0)
        return;
    // The last dropped entry's number now names the state reached by undoing everything left.
    history.base_seq = history.undo[passed - 1].seq;
    history.undo.erase(history.undo.begin(),
                       history.undo.begin() + static_cast<std::ptrdiff_t>(passed));
    if (history.saved_seq < history.base_seq)
        history.saved_seq = history_unreachable_seq;
}

void history_begin_group(EditHistory& history)
{
    // Only the outermost group resets the flag, so a nested group continues the same entry.
    if (history.group_depth == 0)
        history.last_push_in_group = false;
    if (history.group_depth != std::numeric_limits<std::uint32_t>::max())
        ++history.group_depth;
}

void history_end_group(EditHistory& history)
{
    if (history.group_depth == 0)
        return;
    --history.group_depth;
    if (history.group_depth == 0 && history.last_push_in_group) {
        // Keeps typing after the group from joining the group's entry.
        history.no_merge_next = true;
        history.last_push_in_group = false;
    }
}

void history_begin_checkpoint(EditHistory& history)
{
    if (history.checkpoint)
        return;
    auto checkpoint = std::make_unique<HistoryCheckpoint>();
    checkpoint->redo = std::move(history.redo);
    history.redo.clear();
    checkpoint->seq = history.counter;
    // Can be lower than the counter when the newest numbered entry is no longer on the undo stack.
    checkpoint->state_seq = history_current_seq(history);
    // Both flags are saved before no_merge_next is set below.
    checkpoint->saved_no_merge_next = history.no_merge_next;
    checkpoint->saved_last_push_in_group = history.last_push_in_group;
    history.checkpoint = std::move(checkpoint);
    history.no_merge_next = true;
}

void history_commit_checkpoint(EditHistory& history)
{
    history.checkpoint.reset();
    history.redo.clear();
}

} // namespace quorv::core
