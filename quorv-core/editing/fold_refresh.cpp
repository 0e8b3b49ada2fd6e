/*
 * Brings the stored char ends of folds back in line with the text and drops folds whose lines no
 * longer fit. Changed positions collected by the tracker are turned into lines, joined into ranges
 * and passed to fold_index_update_lines, which rebuilds the index if a fold changed. Dropping the
 * tracker refreshes the lines its regions span, while resetting it either empties it or falls back
 * to dropping it.
 */
#include "quorv-core/editing/fold_refresh.h"

#include <algorithm>

namespace quorv::core {

namespace {

std::uint64_t line_text_end(const DocText& text, std::uint64_t line)
{
    return (text_line_to_char(text, LineIndex(line)) + text_line_len_chars(text, LineIndex(line)))
        .value();
}

} // namespace

// Consumes the recorded changes: afterwards the list is empty and pending is false, so a caller
// that ignores the result loses them. Positions past the end of the rope are clamped to it before
// the lookup.
std::vector<std::uint64_t> fold_tracker_changed_lines(FoldRegionTracker& tracker, const Rope& rope)
{
    const CharIndex length = rope.len_chars();
    std::vector<std::uint64_t> lines;
    lines.reserve(tracker.changed.size());
    for (const std::uint64_t position : tracker.changed)
        lines.push_back(rope.char_to_line(std::min(CharIndex(position), length)).value());
    tracker.changed.clear();
    tracker.pending = false;
    return lines;
}

bool fold_index_update_lines(FoldLayout& layout, const DocText& text, LineRange range)
{
    if (layout.entries.empty())
        return false;
    const std::uint64_t line_count = text_len_lines(text);
    auto touched = [&](std::uint64_t line) {
        return range.first <= line && line <= range.last;
    };
    bool changed = false;
    std::erase_if(layout.entries, [&](FoldEntry& fold) {
        if (!touched(fold.header_line) && !touched(fold.last_line))
            return false;
        // Tested ahead of the line lookups below, so that both lines exist there: last_line is
        // under line_count and header_line is under last_line.
        if (fold.last_line >= line_count || fold.last_line <= fold.header_line) {
            changed = true;
            return true;
        }
        const std::uint64_t header_end = line_text_end(text, fold.header_line);
        const std::uint64_t last_end = line_text_end(text, fold.last_line);
        if (header_end != fold.header_end || last_end != fold.last_end) {
            fold.header_end = header_end;
            fold.last_end = last_end;
            changed = true;
        }
        return false;
    });
    if (changed)
        fold_index_rebuild(layout);
    return changed;
}

void fold_refresh_lines(Document& doc, std::uint64_t first, std::uint64_t end)
{
    // The range is half-open here and inclusive in the call below; this check also keeps end - 1
    // from wrapping at 0.
    if (end <= first)
        return;
    fold_index_update_lines(doc.fold_layout, doc.text, {first, end - 1});
}

void fold_refresh_changed_lines(Document& doc)
{
    // Returning here leaves the recorded changes in the tracker, so they can still be picked up by
    // a later call.
    if (!doc.fold_tracker || !doc.fold_tracker->pending || doc.fold_tracker->suspended)
        return;
    const Rope* rope = doc.text.find_rope();
    if (rope == nullptr)
        return;
    const std::vector<std::uint64_t> lines = fold_tracker_changed_lines(*doc.fold_tracker, *rope);
    std::vector<LineRange> ranges;
    for (const std::uint64_t line : lines) {
        // Joins a line to the latest range if it lies inside it or next to it on either side: 4,
        // 5, 6, 9 gives 4 to 6 and 9 to 9.
        if (!ranges.empty() && line <= ranges.back().last + 1 && line + 1 >= ranges.back().first) {
            ranges.back().first = std::min(ranges.back().first, line);
            ranges.back().last = std::max(ranges.back().last, line);
        } else {
            ranges.push_back({line, line});
        }
    }
    for (const LineRange& range : ranges)
        fold_index_update_lines(doc.fold_layout, doc.text, range);
}

void doc_drop_fold_tracker(Document& doc)
{
    if (!doc.fold_tracker)
        return;
    const FoldRegionTracker tracker = std::move(*doc.fold_tracker);
    doc.fold_tracker.reset();
    const Rope* rope = doc.text.find_rope();
    if (rope == nullptr || tracker.regions.empty())
        return;
    const CharIndex length = rope->len_chars();
    const std::uint64_t first =
        rope->char_to_line(std::min(CharIndex(tracker.regions.front()), length)).value();
    const std::uint64_t last =
        rope->char_to_line(std::min(CharIndex(tracker.regions.back()), length)).value();
    fold_refresh_lines(doc, first, last + 2);
}

void doc_reset_fold_tracker(Document& doc)
{
    if (!doc.fold_tracker)
        return;
    const bool local = doc.path && doc.path->starts_with('/');
    if (doc_is_editable(doc) && local && doc.text.is_rope() && !doc.special_title) {
        doc.fold_tracker->regions.clear();
        doc.fold_tracker->changed.clear();
        doc.fold_tracker->pending = false;
        return;
    }
    doc_drop_fold_tracker(doc);
}

void doc_clear_fold_index(Document& doc)
{
    FoldLayout& layout = doc.fold_layout;
    if (layout.entries.empty() && layout.filter_ranges.empty() && layout.hidden_ranges.empty())
        return;
    layout.entries.clear();
    layout.filter_ranges.clear();
    // The rebuild is what brings hidden_ranges in line with the two emptied lists, as it is not
    // cleared by hand.
    fold_index_rebuild(layout);
}

} // namespace quorv::core
