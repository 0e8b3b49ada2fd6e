/*
 * Applies history entries to a document and keeps the data derived from its text in step: folds,
 * highlighting, the change log and the selections. A new entry goes through
 * `doc_apply_transaction`, which first settles an open checkpoint, measures the change on the old
 * text, applies the edits and records them. Undo, redo and rollback run stored entries through the
 * same edit routine and know just the smallest start of the change. The order matters: the old
 * text is measured before the edits, and selections are clamped after them, against the new
 * length.
 */
#include "quorv-core/editing/transaction.h"

#include "quorv-core/editing/cursors.h"
#include "quorv-core/editing/fold_refresh.h"

#include <algorithm>
#include <limits>

namespace quorv::core {

namespace {

CharIndex clamp_to(CharIndex pos, CharIndex length)
{
    return std::min(pos, length);
}

SelRange clamp_range(SelRange range, CharIndex length)
{
    return {clamp_to(range.anchor, length), clamp_to(range.head, length)};
}

// An empty list, as in a snapshot entry, answers 0, so the whole text counts as changed.
CharIndex smallest_start(std::span<const Edit> edits)
{
    if (edits.empty())
        return CharIndex(0);
    CharIndex m = edits.front().start;
    for (const Edit& edit : edits)
        m = std::min(m, edit.start);
    return m;
}

bool uses_whole_text_restart(const Document& doc)
{
    return doc.language.id == "ruby" || doc.language.id == "elixir";
}

// Moves an entry made against the current text onto the text as it stood at the checkpoint;
// none on a conflict with the provisional changes.
std::optional<HistoryEntry> rebase_onto_checkpoint(const Document& doc, const HistoryEntry& entry)
{
    const std::uint64_t checkpoint_seq = doc.history.checkpoint->seq;
    // Entries pushed after the checkpoint are the provisional ones. Their edits go into the map
    // oldest first, and `to_base` then takes a position in the current text back to where it was
    // before them.
    ChangeMap map;
    for (const HistoryEntry& pushed : doc.history.undo) {
        if (pushed.seq > checkpoint_seq) {
            for (const Edit& edit : pushed.edits)
                map.add_edit(edit);
        }
    }
    auto to_base = [&](SelRange range) {
        return SelRange{map.to_base(range.anchor), map.to_base(range.head)};
    };
    HistoryEntry moved;
    moved.before_primary = to_base(entry.before_primary);
    for (const SelRange& range : entry.before_extra)
        moved.before_extra.push_back(to_base(range));
    for (const Edit& edit : entry.edits) {
        std::optional<Edit> rebased = map.rebase_edit(edit);
        if (!rebased)
            return std::nullopt;
        moved.edits.push_back(std::move(*rebased));
    }
    moved.after_primary = to_base(entry.after_primary);
    for (const SelRange& range : entry.after_extra)
        moved.after_extra.push_back(to_base(range));
    moved.time = entry.time;
    moved.seq = entry.seq;
    moved.bytes = entry.bytes;
    moved.kind = entry.kind;
    return moved;
}

// The edits of an entry run in sequence, each placed in the text that the earlier ones left.
// Undoing therefore goes from last to first and swaps the two texts: after inserting `ab` at 0 and
// `c` at 2, `c` has to go first, or its position no longer fits.
void apply_ops(Document& doc, std::span<const Edit> edits, bool inverse)
{
    auto apply = [&](const Edit& edit) {
        const std::string& take = inverse ? edit.inserted : edit.removed;
        const std::string& put = inverse ? edit.removed : edit.inserted;
        doc_apply_change(doc, edit.start, chars_of(take), put);
    };
    if (edits.empty()) {
        ++doc.line_cache_generation;
        return;
    }
    if (edits.size() > 1)
        ++doc.line_cache_generation;
    if (edits.size() > 1) {
        // The text is changed once for the whole list where it can be, instead of once per
        // edit: a large text rebuilds its pieces once, a rope with many edits its tree.
        std::vector<LargeReplace> changes;
        changes.reserve(edits.size());
        auto add = [&](const Edit& edit) {
            const std::string& take = inverse ? edit.inserted : edit.removed;
            const std::string& put = inverse ? edit.removed : edit.inserted;
            changes.push_back({edit.start, chars_of(take), put});
        };
        if (inverse)
            std::for_each(edits.rbegin(), edits.rend(), add);
        else
            std::for_each(edits.begin(), edits.end(), add);
        if (doc_apply_batch(doc, changes))
            return;
    }
    if (inverse) {
        for (std::size_t k = edits.size(); k-- > 0;)
            apply(edits[k]);
    } else {
        for (const Edit& edit : edits)
            apply(edit);
    }
}

// Reads the last two chars at most. CRLF is tested first because it ends with a line feed too and
// would otherwise count as 1.
std::uint8_t final_break_len(const DocText& text)
{
    const CharIndex length = text_len_chars(text);
    if (length.value() == 0)
        return 0;
    const std::string tail =
        text_slice_to_string(text, CharIndex(length.value() >= 2 ? length.value() - 2 : 0), length);
    if (tail.ends_with("\r\n"))
        return 2;
    return tail.ends_with("\n") || tail.ends_with("\r") ? 1 : 0;
}

// Highlighting, the version and the change log after undo, redo or a rollback, which know
// only the smallest changed start.
void note_stepped_change(Document& doc, CharIndex m)
{
    const LineIndex line = text_char_to_line(doc.text, m);
    if (doc.highlighter && doc.highlighter->has_cache())
        doc.highlighter->invalidate_from_line(line, highlight_restart_line(doc, line, false),
                                              std::nullopt);
    doc_note_edit(doc, m, line);
}

// Lines around a change of a rope text, found with as few lookups as possible: one prefix
// lookup gives the line of the first changed char; when the text before it does not end with a
// CR, the change cannot move that line, and for a single edit the inserted text tells where
// the change ends in the new text.
struct ChangeLines {
    LineIndex first;
    LineIndex old_end;
    bool stable = false;
    std::optional<LineIndex> new_end;
    /// Byte offsets of the span's start and old end in the text before the change.
    std::uint64_t start_byte = 0;
    std::uint64_t old_end_byte = 0;
};

ChangeLines change_lines_before(const Rope& rope, const ChangedSpan& span,
                                std::span<const Edit> edits)
{
    ChangeLines lines;
    const TextSummary before = rope.summary_before(CharIndex(span.first));
    // A line feed inserted right after a CR would merge with it into one break, so the line found
    // here might not hold after the change.
    lines.stable = !before.ends_with_cr;
    lines.first =
        lines.stable ? LineIndex(before.breaks) : rope.char_to_line(CharIndex(span.first));
    lines.old_end =
        span.old_end == span.first ? lines.first : rope.char_to_line(CharIndex(span.old_end));
    lines.start_byte = before.bytes;
    if (edits.size() == 1)
        lines.old_end_byte = before.bytes + edits.front().removed.size();
    else
        lines.old_end_byte = rope.char_to_byte(CharIndex(span.old_end)).value();
    if (lines.stable && edits.size() == 1) {
        // A trailing CR could join a line feed that follows in the text, so the breaks of the
        // inserted text would not tell the new end line.
        const std::string& inserted = edits.front().inserted;
        if (inserted.empty() || inserted.back() != '\r')
            lines.new_end = lines.first + LineIndex(TextSummary::of(inserted).breaks);
    }
    return lines;
}

} // namespace

void edits_apply_forward(Document& doc, std::span<const Edit> edits)
{
    apply_ops(doc, edits, false);
}

void edits_apply_backward(Document& doc, std::span<const Edit> edits)
{
    apply_ops(doc, edits, true);
}

// Folds the edits one by one into a span of the old text and its new end. Inserting 2 chars at 5
// gives first 5, old end 5, new end 7; deleting the char at 10 then lies at 8 to 9 in the old
// text, so the span becomes 5, 9, 10: four old chars turned into five.
std::optional<ChangedSpan> edits_changed_span(std::span<const Edit> edits)
{
    if (edits.empty())
        return std::nullopt;
    // Signed 64-bit arithmetic with overflow checks; positions beyond it make the span invalid.
    constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    bool overflow = false;
    auto add = [&](std::int64_t a, std::int64_t b) {
        std::int64_t out = 0;
        overflow = overflow || __builtin_add_overflow(a, b, &out);
        return out;
    };
    auto sub = [&](std::int64_t a, std::int64_t b) {
        std::int64_t out = 0;
        overflow = overflow || __builtin_sub_overflow(a, b, &out);
        return out;
    };
    auto signed_of = [&](std::uint64_t v) {
        overflow = overflow || v > limit;
        return static_cast<std::int64_t>(v & limit);
    };
    const Edit& head = edits.front();
    const std::int64_t s0 = signed_of(head.start.value());
    std::int64_t first = s0;
    std::int64_t old_end = add(s0, signed_of(utf8_char_count(head.removed)));
    std::int64_t new_end = add(s0, signed_of(utf8_char_count(head.inserted)));
    for (std::size_t k = 1; k < edits.size() && !overflow; ++k) {
        const std::int64_t s = signed_of(edits[k].start.value());
        const std::int64_t r = signed_of(utf8_char_count(edits[k].removed));
        const std::int64_t i = signed_of(utf8_char_count(edits[k].inserted));
        const std::int64_t e = add(s, r);
        const std::int64_t diff = sub(new_end, old_end);
        // Takes a position after the earlier edits back to the old text. Before the span it stays,
        // behind the span it loses the growth so far, and inside the replaced part it has no old
        // place, so the caller's edge is used.
        auto to_old = [&](std::int64_t p, std::int64_t inside) {
            if (p <= first)
                return p;
            if (p < new_end)
                return inside;
            return sub(p, diff);
        };
        const std::int64_t old_s = to_old(s, first);
        const std::int64_t old_e = to_old(e, old_end);
        first = std::min(first, old_s);
        old_end = std::max(old_end, old_e);
        new_end = add(add(old_end, diff), sub(i, r));
    }
    if (overflow || first < 0 || old_end < 0 || new_end < 0)
        return std::nullopt;
    return ChangedSpan{static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(old_end),
                       static_cast<std::uint64_t>(new_end)};
}

LineIndex highlight_restart_line(const Document& doc, LineIndex changed, bool char_rule)
{
    if (uses_whole_text_restart(doc))
        return LineIndex(0);
    const std::uint64_t h = changed.value();
    if (!char_rule || h == 0)
        return LineIndex(h > 256 ? h - 256 : 0);
    const std::uint64_t above = text_line_to_char(doc.text, LineIndex(h - 1)).value();
    const std::uint64_t t = above > 256 ? above - 256 : 0;
    // The smallest line in [0, h) that starts after t.
    std::uint64_t lo = 0;
    std::uint64_t hi = h;
    // Line starts grow with the line number, so bisection works; if no line qualifies, as for `h`
    // = 1, the answer is `h` itself.
    while (lo < hi) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        if (text_line_to_char(doc.text, LineIndex(mid)).value() > t)
            hi = mid;
        else
            lo = mid + 1;
    }
    return LineIndex(lo);
}

// Applies a new entry and records it in the history. A document that is not editable is left
// untouched. An entry without edits still sets the selection but pushes nothing and notes no
// change.
void doc_apply_transaction(Document& doc, HistoryEntry entry, ForceMerge force)
{
    if (!doc_is_editable(doc))
        return;
    // The entry was made on top of the provisional changes. It is rebased while they are still in
    // the undo list, and then they are rolled back. On a conflict the checkpoint is committed
    // instead and the entry applies as it stands. A passthrough checkpoint is left alone.
    if (doc.history.checkpoint && !doc.history.checkpoint->passthrough) {
        std::optional<HistoryEntry> moved = rebase_onto_checkpoint(doc, entry);
        if (moved) {
            doc_rollback_checkpoint(doc);
            entry = std::move(*moved);
        } else {
            history_commit_checkpoint(doc.history);
        }
    }
    // The line count and the lines of the span have to be taken now; the edits below replace the
    // text they describe.
    const std::size_t old_breaks = text_len_lines(doc.text) - 1;
    const std::optional<ChangedSpan> span = edits_changed_span(entry.edits);
    std::optional<ChangeLines> lines;
    if (const Rope* rope = doc.text.find_rope();
        rope != nullptr && span && rope->len_chars().value() >= span->old_end)
        lines = change_lines_before(*rope, *span, entry.edits);

    edits_apply_forward(doc, entry.edits);
    fold_refresh_changed_lines(doc);
    const CharIndex length = text_len_chars(doc.text);
    doc.selection = clamp_range(entry.after_primary, length);
    // Copied here because `entry` is moved into the history below; the size of the single
    // insertion is taken early for the same reason.
    std::vector<SelRange> after_extra = entry.after_extra;
    if (!entry.edits.empty()) {
        const CharIndex m = smallest_start(entry.edits);
        const bool single_edit = entry.edits.size() == 1;
        const std::uint64_t single_inserted_bytes =
            single_edit ? entry.edits.front().inserted.size() : 0;
        history_push(doc.history, std::move(entry), force);
        doc_prune_snapshots(doc);
        const LineIndex line_m = lines && lines->stable && m.value() == span->first
                                     ? lines->first
                                     : text_char_to_line(doc.text, m);
        const auto new_end_line = [&] {
            const std::uint64_t new_end = std::min(span->new_end, length.value());
            if (lines && lines->new_end && new_end == span->new_end)
                return *lines->new_end;
            return text_char_to_line(doc.text, CharIndex(new_end));
        };
        if (doc.highlighter && doc.highlighter->has_cache()) {
            const LineIndex changed = lines ? std::min(lines->first, line_m) : line_m;
            const LineIndex restart = highlight_restart_line(doc, changed, lines.has_value());
            std::optional<HighlightSpan> changed_lines;
            // Both ends are the first line after the change, in the old and in the new text.
            if (lines)
                changed_lines =
                    HighlightSpan{lines->old_end + LineIndex(1), new_end_line() + LineIndex(1)};
            doc.highlighter->invalidate_from_line(changed, restart, changed_lines);
        }
        doc_note_edit(doc, m, line_m);
        if (lines) {
            const std::uint64_t hq =
                lines->stable
                    ? lines->first.value()
                    : text_char_to_line(doc.text, CharIndex(std::min(span->first, length.value())))
                          .value();
            const std::uint64_t hu = new_end_line().value();
            const std::size_t new_breaks = text_len_lines(doc.text) - 1;
            const auto old_last = static_cast<std::int64_t>(old_breaks) +
                                  static_cast<std::int64_t>(hu) -
                                  static_cast<std::int64_t>(new_breaks);
            // Matching the version makes sure the last record is the one for this change before
            // its spans are filled in.
            ChangeRecord* record = doc.change_ring.find_last();
            if (record != nullptr && record->version == doc.version &&
                lines->old_end_byte >= lines->start_byte) {
                std::optional<std::uint64_t> new_end_byte;
                if (single_edit)
                    new_end_byte = lines->start_byte + single_inserted_bytes;
                else if (span->new_end <= length.value())
                    new_end_byte =
                        doc.text.find_rope()->char_to_byte(CharIndex(span->new_end)).value();
                if (new_end_byte) {
                    const ChangeSpan bytes{lines->start_byte, lines->old_end_byte,
                                           lines->start_byte, *new_end_byte};
                    record->change_span = bytes;
                    if (single_edit)
                        record->single_edit_span = bytes;
                }
            }
            if (old_last >= 0 && static_cast<std::uint64_t>(old_last) >= hq && record != nullptr &&
                record->version == doc.version) {
                const LineSpan span_lines{
                    LineIndex(hq), LineIndex(static_cast<std::uint64_t>(old_last)), LineIndex(hu)};
                record->lines = span_lines;
                if (single_edit)
                    record->single_edit_lines = span_lines;
                else
                    record->single_edit_lines.reset();
            }
        }
    }
    if (!after_extra.empty())
        cursors_restore_extra(doc, std::move(after_extra));
}

// Undoes the entries pushed since the checkpoint and puts back the redo list and the merge flags
// it saved. The checkpoint leaves the history at the start. Without one, the folds are refreshed
// and nothing else happens. The selection is clamped to the shorter text, not restored.
void doc_rollback_checkpoint(Document& doc)
{
    std::unique_ptr<HistoryCheckpoint> checkpoint = std::move(doc.history.checkpoint);
    if (!checkpoint) {
        fold_refresh_changed_lines(doc);
        return;
    }
    bool removed = false;
    CharIndex m(std::numeric_limits<std::uint64_t>::max());
    // Newest first, because an entry's edits can be reversed only on the text as it stood right
    // after them.
    while (!doc.history.undo.empty() && doc.history.undo.back().seq > checkpoint->seq) {
        HistoryEntry top = std::move(doc.history.undo.back());
        doc.history.undo.pop_back();
        edits_apply_backward(doc, top.edits);
        // A snapshot entry has no edits: swapping its text back is what undoes it.
        if (top.kind == EntryKind::Snapshot)
            doc_swap_snapshot(doc, top.seq);
        doc.history.bytes -= std::min(doc.history.bytes, top.bytes);
        m = std::min(m, smallest_start(top.edits));
        removed = true;
    }
    doc.history.redo = std::move(checkpoint->redo);
    doc.history.no_merge_next = checkpoint->saved_no_merge_next;
    doc.history.last_push_in_group = checkpoint->saved_last_push_in_group;
    doc_prune_snapshots(doc);
    fold_refresh_changed_lines(doc);
    if (!removed)
        return;
    note_stepped_change(doc, m);
    if (doc.text.is_rope() && text_len_lines(doc.text) > 1)
        doc.final_line_break_len = final_break_len(doc.text);
    doc.selection = clamp_range(doc.selection, text_len_chars(doc.text));
}

namespace {

/// What undo and redo do once an entry's edits are applied: folds, the snapshot's text, the
/// change notes and the line ending.
void after_history_step(Document& doc, const HistoryEntry& entry)
{
    fold_refresh_changed_lines(doc);
    const CharIndex m = smallest_start(entry.edits);
    doc.history.no_merge_next = true;
    if (entry.kind == EntryKind::Snapshot)
        doc_swap_snapshot(doc, entry.seq);
    // Comes after the snapshot's swap, since it looks the line up in the text that is now current.
    note_stepped_change(doc, m);
    // A text without breaks shows no line ending, so the former one stays.
    if (const Rope* rope = doc.text.find_rope(); rope != nullptr && rope->line_breaks() > 0)
        doc.line_ending = text_detect_line_ending(*rope);
}

} // namespace

// Takes the newest entry off the undo list, applies its edits in reverse and sets the selections
// from before it. The entry moves to the redo list last, because its selections are read until
// then. `history.bytes` counts it while it is on the undo list.
bool doc_undo(Document& doc)
{
    if (!history_can_undo(doc.history))
        return false;
    HistoryEntry entry = std::move(doc.history.undo.back());
    doc.history.undo.pop_back();
    doc.history.bytes -= std::min(doc.history.bytes, entry.bytes);
    edits_apply_backward(doc, entry.edits);
    after_history_step(doc, entry);
    doc.selection = clamp_range(entry.before_primary, text_len_chars(doc.text));
    cursors_restore_extra(doc, entry.before_extra);
    doc.history.redo.push_back(std::move(entry));
    return true;
}

// The mirror of `doc_undo`: edits forward, selections from after the entry, bytes added back. The
// entry returns to the undo list as it was, with the same `seq`, without going through
// `history_push`.
bool doc_redo(Document& doc)
{
    if (!history_can_redo(doc.history))
        return false;
    HistoryEntry entry = std::move(doc.history.redo.back());
    doc.history.redo.pop_back();
    doc.history.bytes += entry.bytes;
    edits_apply_forward(doc, entry.edits);
    after_history_step(doc, entry);
    doc.selection = clamp_range(entry.after_primary, text_len_chars(doc.text));
    cursors_restore_extra(doc, entry.after_extra);
    doc.history.undo.push_back(std::move(entry));
    return true;
}

} // namespace quorv::core
