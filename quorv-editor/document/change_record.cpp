/*
 * Folds the per-step records of a change ring into one answer about what changed since an earlier
 * version. Both span queries run the same fold in composed_span and differ only in the record
 * field they read, while doc_first_change_since takes plain minima. Each relies on records_after
 * first proving that the ring holds one record for every version step.
 */
#include "quorv-editor/document/change_record.h"

#include <limits>

namespace quorv::editor {

namespace {

// How many of the newest records lie after `earlier`, and whether they are one per version
// step of (earlier, current].
std::optional<std::size_t> records_after(const core::ChangeRing& ring, std::uint64_t earlier,
                                         std::uint64_t current)
{
    // Walks back from the newest record and stops at the first one not above `earlier`, so
    // versions must ascend through the ring. From version 5 to 8 exactly three records must be
    // found.
    std::size_t count = 0;
    while (count < ring.size() && ring.at(ring.size() - 1 - count).version > earlier)
        ++count;
    // The order test comes first because the unsigned subtraction would wrap for a version ahead
    // of the current one.
    if (earlier > current || count != current - earlier)
        return std::nullopt;
    return count;
}

using SpanField = std::optional<core::ChangeSpan> core::ChangeRecord::*;

std::optional<core::ChangeSpan> composed_span(const core::Document& doc, std::uint64_t earlier,
                                              SpanField field)
{
    const std::optional<std::size_t> count = records_after(doc.change_ring, earlier, doc.version);
    if (!count || *count == 0)
        return std::nullopt;
    const core::ChangeRing& ring = doc.change_ring;
    const std::size_t oldest = ring.size() - *count;
    if (!(ring.at(oldest).*field))
        return std::nullopt;
    // The accumulated span (S, E, N); any overflow makes the answer unknown.
    core::ChangeSpan acc = *(ring.at(oldest).*field);
    // Each pass maps the next span back to the oldest text and widens the accumulated one. A
    // single step without a span makes the whole answer unknown.
    for (std::size_t k = oldest + 1; k < ring.size(); ++k) {
        const std::optional<core::ChangeSpan>& span = ring.at(k).*field;
        if (!span)
            return std::nullopt;
        const std::uint64_t s = span->start;
        const std::uint64_t e = span->old_end;
        const std::uint64_t n = span->new_end;
        // The later span is in coordinates of the text after the accumulated changes.
        auto to_old = [&](std::uint64_t p, std::uint64_t inside) -> std::optional<std::uint64_t> {
            if (p <= acc.new_start)
                return p;
            // A position inside replaced text has no old counterpart, so it snaps outward: a start
            // to the old start, an end to the old end.
            if (p < acc.new_end)
                return inside;
            // p - (N - E), computed without leaving the unsigned range.
            const std::uint64_t shifted = p - acc.new_end;
            if (acc.old_end > std::numeric_limits<std::uint64_t>::max() - shifted)
                return std::nullopt;
            return acc.old_end + shifted;
        };
        const std::optional<std::uint64_t> old_s = to_old(s, acc.start);
        const std::optional<std::uint64_t> old_e = to_old(e, acc.old_end);
        if (!old_s || !old_e)
            return std::nullopt;
        const std::uint64_t start = std::min(acc.start, *old_s);
        const std::uint64_t old_end = std::max(acc.old_end, *old_e);
        // new end = old end + (N - E) + (n - e); both differences may be negative.
        std::uint64_t new_end = 0;
        // Adding before subtracting keeps the unsigned intermediate from dipping below zero when a
        // change shrinks the text. The first overflow skips the remaining steps.
        bool overflow = __builtin_add_overflow(old_end, acc.new_end, &new_end);
        overflow = overflow || __builtin_sub_overflow(new_end, acc.old_end, &new_end);
        overflow = overflow || __builtin_add_overflow(new_end, n, &new_end);
        overflow = overflow || __builtin_sub_overflow(new_end, e, &new_end);
        if (overflow)
            return std::nullopt;
        acc = {start, old_end, start, new_end};
    }
    return acc;
}

} // namespace

std::optional<core::ChangeSpan> doc_changed_span_single(const core::Document& doc,
                                                        std::uint64_t earlier)
{
    return composed_span(doc, earlier, &core::ChangeRecord::single_edit_span);
}

std::optional<core::ChangeSpan> doc_changed_span(const core::Document& doc, std::uint64_t earlier)
{
    return composed_span(doc, earlier, &core::ChangeRecord::change_span);
}

std::pair<std::uint64_t, std::uint64_t>
doc_first_change_since(const core::ChangeRing& ring, std::uint64_t earlier, std::uint64_t current)
{
    const std::optional<std::size_t> count = records_after(ring, earlier, current);
    if (!count)
        return {0, 0};
    constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();
    std::pair<std::uint64_t, std::uint64_t> first{none, none};
    // Line and character minima may come from different records. No mapping back is needed, since
    // text before the smallest position was untouched by each step and keeps its coordinates. With
    // no records the loop does not run and both values stay at `none`.
    for (std::size_t k = ring.size() - *count; k < ring.size(); ++k) {
        first.first = std::min(first.first, ring.at(k).first_line.value());
        first.second = std::min(first.second, ring.at(k).first_char.value());
    }
    return first;
}

} // namespace quorv::editor
