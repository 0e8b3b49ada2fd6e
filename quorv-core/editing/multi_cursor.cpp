#include "quorv-core/editing/multi_cursor.h"

#include "quorv-core/assert.h"
#include "quorv-core/editing/cursors.h"
#include "quorv-core/editing/dispatch.h"
#include "quorv-core/editing/fold_refresh.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/text/line_ending_text.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quorv::core {

namespace {

std::uint64_t range_bytes(const DocText& text, const SelRange& range)
{
    if (range.is_caret())
        return 0;
    if (const Rope* rope = text.find_rope())
        return rope->char_to_byte(range.upper()).value() -
               rope->char_to_byte(range.lower()).value();
    return text.find_large()->slice_len_bytes(range.lower(), range.upper());
}

// Whether the selected bytes of all cursors pass the limit; stops counting once they do.
bool selection_over_limit(const Document& doc, const Selection& selection)
{
    // A char takes one to four bytes, so the char count alone settles most selections without
    // converting positions to bytes (which reads the file for a large text).
    std::uint64_t chars = 0;
    for (const SelRange& range : selection.ranges)
        chars += range.upper().value() - range.lower().value();
    if (chars > selection_edit_limit_bytes)
        return true;
    if (chars <= selection_edit_limit_bytes / 4)
        return false;
    std::uint64_t total = 0;
    for (const SelRange& range : selection.ranges) {
        total += range_bytes(doc.text, range);
        if (total > selection_edit_limit_bytes)
            return true;
    }
    return false;
}

bool line_grouped(ActionKind kind)
{
    switch (kind) {
    case ActionKind::IndentLines:
    case ActionKind::OutdentLines:
    case ActionKind::ToggleComment:
    case ActionKind::DeleteLine:
    case ActionKind::MoveLines:
    case ActionKind::CopyLines:
    case ActionKind::JoinLines:
        return true;
    default:
        return false;
    }
}

bool runs_once(const EditorAction& action)
{
    switch (action.kind) {
    case ActionKind::SortLines:
    case ActionKind::TrimTrailingWhitespace:
        return true;
    case ActionKind::UnescapeUnicode:
    case ActionKind::EscapeUnicode:
        return action.scope == EscapeScope::WholeTextAtCaret;
    default:
        return false;
    }
}

// The pieces a paste hands out one per cursor: inserted text without its final line break,
// split at line breaks; copied whole lines split after every line feed, each keeping it.
std::vector<std::string> distributed_pieces(const EditorAction& action)
{
    std::vector<std::string> pieces;
    std::string_view text = action.text;
    if (action.kind == ActionKind::PasteLines) {
        while (!text.empty()) {
            const std::size_t lf = text.find('\n');
            const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
            pieces.emplace_back(text.substr(0, end));
            text.remove_prefix(end);
        }
        return pieces;
    }
    if (text.ends_with("\r\n"))
        text.remove_suffix(2);
    else if (text.ends_with('\n') || text.ends_with('\r'))
        text.remove_suffix(1);
    for (;;) {
        const std::size_t at = text.find_first_of("\r\n");
        if (at == std::string_view::npos) {
            pieces.emplace_back(text);
            return pieces;
        }
        pieces.emplace_back(text.substr(0, at));
        const std::size_t skip =
            text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
        text.remove_prefix(at + skip);
    }
}

struct Group {
    std::size_t begin = 0;
    std::size_t end = 0;
    LineIndex first_line;
    LineIndex last_line;
};

std::vector<Group> build_groups(const Document& doc, const Selection& selection,
                                const EditorAction& action)
{
    const std::size_t n = selection.ranges.size();
    std::vector<Group> groups;
    if (runs_once(action)) {
        groups.push_back({selection.primary, selection.primary + 1, {}, {}});
        return groups;
    }
    if (!line_grouped(action.kind)) {
        groups.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            groups.push_back({i, i + 1, {}, {}});
        return groups;
    }
    const std::uint64_t reach = action.kind == ActionKind::JoinLines ? 0 : 1;
    for (std::size_t i = 0; i < n; ++i) {
        const SelRange& range = selection.ranges[i];
        const auto [first, last] = selected_lines(doc.text, range.anchor, range.head);
        if (!groups.empty() && first.value() <= groups.back().last_line.value() + reach) {
            Group& group = groups.back();
            group.end = i + 1;
            group.last_line = std::max(group.last_line, last);
            continue;
        }
        groups.push_back({i, i + 1, first, last});
    }
    return groups;
}

std::int64_t net_change(std::span<const Edit> edits)
{
    std::int64_t delta = 0;
    for (const Edit& edit : edits)
        delta += static_cast<std::int64_t>(chars_of(edit.inserted).value()) -
                 static_cast<std::int64_t>(chars_of(edit.removed).value());
    return delta;
}

CharIndex shifted(CharIndex pos, std::int64_t delta)
{
    const auto value = static_cast<std::int64_t>(pos.value()) + delta;
    return CharIndex(value < 0 ? 0 : static_cast<std::uint64_t>(value));
}

SelRange shifted(SelRange range, std::int64_t delta)
{
    return {shifted(range.anchor, delta), shifted(range.head, delta)};
}

// Tells the highlighter and the change log about one finished multi-cursor change starting
// at `first`.
void note_change(Document& doc, CharIndex first)
{
    const LineIndex line = text_char_to_line(doc.text, first);
    if (doc.highlighter && doc.highlighter->has_cache())
        doc.highlighter->invalidate_from_line(line, highlight_restart_line(doc, line, false),
                                              std::nullopt);
    doc_note_edit(doc, first, line);
}

void drop_open_checkpoint(Document& doc)
{
    if (doc.history.checkpoint && !doc.history.checkpoint->passthrough)
        history_commit_checkpoint(doc.history);
}

// Cursor ranges while the groups run. Cursors that already ran (they lie after the running
// group, or before it for a top-down run) keep their range in the text as it was right after
// their own group plus the sum of the changes made before them since, which is added once at
// the end; only when an edit reaches such a cursor are all of them moved exactly instead.
class CursorTrack {
public:
    CursorTrack(std::vector<SelRange> ranges)
        : m_ranges(std::move(ranges))
        , m_stamp(m_ranges.size(), 0)
        , m_done(m_ranges.size(), false)
    {
    }

    std::size_t size() const { return m_ranges.size(); }
    SelRange current(std::size_t i) const
    {
        return m_done[i] ? shifted(m_ranges[i], m_total - m_stamp[i]) : m_ranges[i];
    }
    // A cursor that has not run yet, moved over an edit that reached it.
    void rebase_pending(std::size_t i, std::span<const Edit> edits)
    {
        m_ranges[i] = rebase_selection_over_edits(m_ranges[i], edits);
    }
    void place(std::size_t i, SelRange range)
    {
        m_ranges[i] = range;
        m_done[i] = true;
        m_stamp[i] = m_total;
    }
    bool done(std::size_t i) const { return m_done[i]; }

    // Accounts for a group's edits: `delta` is their net change, [begin, end) the group.
    void after_group(std::size_t begin, std::size_t end, std::span<const Edit> edits,
                     std::int64_t delta, bool reaches_done)
    {
        if (reaches_done)
            m_exact = true;
        if (m_exact) {
            for (std::size_t i = 0; i < m_ranges.size(); ++i) {
                if (m_done[i] && (i < begin || i >= end)) {
                    m_ranges[i] = rebase_selection_over_edits(current(i), edits);
                    m_stamp[i] = m_total + delta;
                }
            }
        }
        m_total += delta;
        for (std::size_t i = begin; i < end; ++i)
            m_stamp[i] = m_done[i] ? m_stamp[i] + delta : m_stamp[i];
    }

    std::vector<SelRange> finish(CharIndex length)
    {
        std::vector<SelRange> out;
        out.reserve(m_ranges.size());
        for (std::size_t i = 0; i < m_ranges.size(); ++i) {
            const SelRange range = current(i);
            out.push_back({std::min(range.anchor, length), std::min(range.head, length)});
        }
        return out;
    }

private:
    std::vector<SelRange> m_ranges;
    std::vector<std::int64_t> m_stamp;
    std::vector<bool> m_done;
    std::int64_t m_total = 0;
    bool m_exact = false;
};

// Edits of the groups that already ran, held back from a large text while the groups above
// them read only lines before them. Groups run from the last one up; each held group's edits
// follow the one before it in the combined list, and positions before a held edit are the same
// in the text with or without it.
class DeferredEdits {
public:
    DeferredEdits(Document& doc, bool wanted)
        : m_doc(doc)
        , m_on(wanted && doc.text.find_large() != nullptr && !doc_has_position_state(doc))
    {
    }

    // Called before a group reads the text up to the line of `upper`: a held edit on that line
    // or above it must reach the text first.
    void before_reading(CharIndex upper, std::span<const Edit> combined)
    {
        if (!m_bounds.empty() && text_char_to_line(m_doc.text, upper) >= m_first_line)
            flush(combined);
    }

    // Holds a group's edits, which will follow the combined list; false when they must be
    // applied now (after the held ones).
    bool hold(const std::optional<ChangedSpan>& span, std::span<const Edit> combined)
    {
        if (!m_on)
            return false;
        if (!span) {
            flush(combined);
            return false;
        }
        m_bounds.push_back(combined.size());
        m_first_line = text_char_to_line(m_doc.text, CharIndex(span->first));
        return true;
    }

    // Applies the held edits at once: the groups from the first in the text on, each moved by
    // the changes of the groups before it.
    void flush(std::span<const Edit> combined)
    {
        if (m_bounds.empty())
            return;
        std::vector<LargeReplace> changes;
        changes.reserve(combined.size() - m_bounds.front());
        std::int64_t shift = 0;
        for (std::size_t k = m_bounds.size(); k-- > 0;) {
            const std::size_t end = k + 1 < m_bounds.size() ? m_bounds[k + 1] : combined.size();
            const std::span<const Edit> group = combined.subspan(m_bounds[k], end - m_bounds[k]);
            for (const Edit& edit : group)
                changes.push_back(
                    {shifted(edit.start, shift), chars_of(edit.removed), edit.inserted});
            shift += net_change(group);
        }
        m_bounds.clear();
        const bool batched = doc_apply_batch(m_doc, changes);
        QUORV_ASSERT(batched, "held edits go to a large text that nothing else follows");
    }

private:
    Document& m_doc;
    const bool m_on;
    std::vector<std::size_t> m_bounds;
    LineIndex m_first_line;
};

void edit_all_cursors(Document& doc, const EditorAction& action, std::uint64_t page_rows,
                      std::uint64_t tab_width, AutoPairOptions options)
{
    drop_open_checkpoint(doc);
    const Selection selection = cursor_collect_selections(doc);
    const SelRange before_primary = doc.selection;
    const std::span<const SelRange> live_extra = cursors_extra(doc);
    std::vector<SelRange> before_extra(live_extra.begin(), live_extra.end());
    const std::size_t n = selection.ranges.size();

    EditorAction op = action;
    if (op.kind == ActionKind::Tab && !cursors_all_carets(doc))
        op.kind = ActionKind::IndentLines;
    const std::vector<Group> groups = build_groups(doc, selection, op);

    std::vector<std::string> pieces;
    if (op.kind == ActionKind::PasteText || op.kind == ActionKind::PasteLines) {
        pieces = distributed_pieces(op);
        if (pieces.size() != n || n < 2)
            pieces.clear();
    }

    // The groups run against a one-cursor document; the set is stored again at the end.
    cursors_clear_secondaries(doc);
    CursorTrack track(selection.ranges);
    std::vector<Edit> combined;
    CharIndex first_change(~0ull);
    bool typing = false;
    const bool top_down = op.kind == ActionKind::MoveLines && op.direction == LineDirection::Up;

    // On a large text, typed and pasted text only reads the cursor's own line, so the edits of
    // the groups below a line can wait and reach the piece table together.
    DeferredEdits deferred(
        doc, !top_down && (op.kind == ActionKind::InsertText || op.kind == ActionKind::PasteText));

    auto run_group = [&](const Group& group) {
        const bool single = group.end - group.begin == 1;
        SelRange range = track.current(group.begin);
        if (!single) {
            const CharIndex start = text_line_to_char(doc.text, group.first_line);
            const CharIndex end = text_line_to_char(doc.text, group.last_line) +
                                  text_line_len_chars(doc.text, group.last_line);
            range = {start, end};
        }
        deferred.before_reading(range.upper(), combined);
        doc.selection = range;
        doc.motion_column.reset();
        std::optional<HistoryEntry> entry;
        if (pieces.empty()) {
            entry = edit_op_transform(doc, op, tab_width, options);
        } else {
            EditorAction own = op;
            own.text = pieces[group.begin];
            entry = edit_op_transform(doc, own, tab_width, options);
        }
        (void)page_rows;
        if (!entry || entry->edits.empty()) {
            for (std::size_t i = group.begin; i < group.end; ++i)
                track.place(i, track.current(i));
            return;
        }
        const std::span<const Edit> edits = entry->edits;
        const std::optional<ChangedSpan> span = edits_changed_span(edits);
        const std::int64_t delta = net_change(edits);
        if (!deferred.hold(span, combined))
            edits_apply_forward(doc, edits);
        typing = typing || entry->kind == EntryKind::Typing;

        // Cursors that have not run and whose end the edit reaches move over it now.
        if (span) {
            if (!top_down) {
                for (std::size_t i = group.begin; i-- > 0;) {
                    if (track.current(i).upper().value() < span->first)
                        break;
                    track.rebase_pending(i, edits);
                }
            } else {
                for (std::size_t i = group.end; i < n; ++i) {
                    if (delta == 0 && track.current(i).lower().value() > span->old_end)
                        break;
                    track.rebase_pending(i, edits);
                }
            }
            first_change = std::min(first_change, CharIndex(span->first));
        }

        // The group's own cursors.
        if (single) {
            track.place(group.begin, entry->after_primary);
        } else {
            for (std::size_t i = group.begin; i < group.end; ++i) {
                const SelRange own = track.current(i);
                SelRange placed;
                switch (op.kind) {
                case ActionKind::MoveLines:
                case ActionKind::CopyLines: {
                    const std::int64_t moved =
                        static_cast<std::int64_t>(entry->after_primary.lower().value()) -
                        static_cast<std::int64_t>(entry->before_primary.lower().value());
                    placed = shifted(own, moved);
                    break;
                }
                case ActionKind::DeleteLine:
                    placed = entry->after_primary;
                    break;
                default:
                    placed = rebase_selection_over_edits(own, edits);
                    break;
                }
                track.place(i, placed);
            }
        }
        // Shifting the cursors that already ran stays exact unless the group's new ranges now
        // reach into them.
        bool reaches_done = false;
        if (!top_down && group.end < n && track.done(group.end)) {
            const CharIndex next = shifted(track.current(group.end), delta).lower();
            for (std::size_t i = group.begin; i < group.end && !reaches_done; ++i)
                reaches_done = track.current(i).upper() > next;
        } else if (top_down && group.begin > 0 && track.done(group.begin - 1)) {
            const CharIndex previous = track.current(group.begin - 1).upper();
            for (std::size_t i = group.begin; i < group.end && !reaches_done; ++i)
                reaches_done = track.current(i).lower() < previous;
        }
        track.after_group(group.begin, group.end, edits, top_down ? 0 : delta, reaches_done);
        combined.insert(combined.end(), std::make_move_iterator(entry->edits.begin()),
                        std::make_move_iterator(entry->edits.end()));
    };

    if (top_down) {
        for (const Group& group : groups)
            run_group(group);
    } else {
        for (std::size_t g = groups.size(); g-- > 0;)
            run_group(groups[g]);
    }

    deferred.flush(combined);
    std::erase_if(combined, [](const Edit& edit) { return edit.removed == edit.inserted; });
    std::vector<SelRange> ranges = track.finish(text_len_chars(doc.text));
    if (combined.empty()) {
        doc.selection = before_primary;
        cursors_set_from_positions(doc, std::move(ranges), selection.primary);
        return;
    }
    Selection normal = selection_normalize(std::move(ranges), selection.primary);
    HistoryEntry entry;
    entry.edits = std::move(combined);
    entry.kind = typing ? EntryKind::Typing : EntryKind::Other;
    entry.time = doc_now(doc);
    entry.before_primary = before_primary;
    entry.before_extra = std::move(before_extra);
    entry.after_primary = normal.ranges[normal.primary];
    entry.after_extra.reserve(normal.ranges.size() - 1);
    for (std::size_t i = 0; i < normal.ranges.size(); ++i) {
        if (i != normal.primary)
            entry.after_extra.push_back(normal.ranges[i]);
    }
    history_push(doc.history, std::move(entry), ForceMerge::No);
    doc_prune_snapshots(doc);
    note_change(doc, first_change);
    cursors_set_from_positions(doc, std::move(normal.ranges), normal.primary);
}

void move_all_cursors(Document& doc, const EditorAction& action, std::uint64_t page_rows,
                      std::uint64_t tab_width, AutoPairOptions options)
{
    const Selection selection = cursor_collect_selections(doc);
    const std::vector<GoalColumn> goals = cursor_goal_columns(doc, selection.primary);
    cursors_clear_secondaries(doc);
    std::vector<SelRange> ranges;
    std::vector<GoalColumn> moved_goals;
    ranges.reserve(selection.ranges.size());
    moved_goals.reserve(selection.ranges.size());
    for (std::size_t i = 0; i < selection.ranges.size(); ++i) {
        doc.selection = selection.ranges[i];
        doc.motion_column = goals[i];
        action_apply_single(doc, action, page_rows, tab_width, options);
        ranges.push_back(doc.selection);
        moved_goals.push_back(doc.motion_column);
    }
    doc.expand_stack.clear();
    cursors_set(doc, std::move(ranges), std::move(moved_goals), selection.primary);
}

// Replaces every selection by one text and keeps the old text as a snapshot, so that very
// large selections are never copied into the history.
void replace_all_with_snapshot(Document& doc, const Selection& selection, std::string_view text)
{
    drop_open_checkpoint(doc);
    DocText snapshot = doc.text;
    std::vector<SelRange> sorted = selection.ranges;
    std::stable_sort(sorted.begin(), sorted.end(), [](const SelRange& a, const SelRange& b) {
        return a.lower() != b.lower() ? a.lower() < b.lower() : a.upper() < b.upper();
    });
    const CharIndex inserted = chars_of(text);
    for (std::size_t k = sorted.size(); k-- > 0;)
        doc_apply_change(doc, sorted[k].lower(), sorted[k].upper() - sorted[k].lower(), text);
    fold_refresh_changed_lines(doc);
    // Every cursor becomes a caret after its text, moved by the changes before it.
    std::vector<SelRange> carets;
    carets.reserve(selection.ranges.size());
    std::int64_t before = 0;
    for (const SelRange& range : selection.ranges) {
        const std::int64_t at = static_cast<std::int64_t>(range.lower().value()) + before +
                                static_cast<std::int64_t>(inserted.value());
        carets.push_back(SelRange::caret(CharIndex(static_cast<std::uint64_t>(at))));
        before += static_cast<std::int64_t>(inserted.value()) -
                  static_cast<std::int64_t>((range.upper() - range.lower()).value());
    }
    HistoryEntry entry;
    entry.kind = EntryKind::Snapshot;
    entry.time = doc_now(doc);
    entry.before_primary = doc.selection;
    entry.after_primary = carets[selection.primary];
    for (std::size_t i = 0; i < carets.size(); ++i) {
        if (i == selection.primary)
            continue;
        entry.before_extra.push_back(selection.ranges[i]);
        entry.after_extra.push_back(carets[i]);
    }
    std::uint64_t bytes = 0;
    for (const SelRange& range : selection.ranges)
        bytes += range_bytes(snapshot, range);
    if (const LargeText* large = snapshot.find_large()) {
        // Piece records and both cumulative tables, plus the edited bytes the pieces name.
        bytes = 0;
        for (const LargePiece& piece : large->pieces())
            bytes += 56 + 16 + (piece.in_edit_buffer ? piece.byte_length : 0);
    }
    entry.bytes = bytes;
    history_push(doc.history, std::move(entry), ForceMerge::No);
    doc.history_snapshots.emplace_back(doc.history.counter, std::move(snapshot));
    doc_prune_snapshots(doc);
    note_change(doc, sorted.front().lower());
    if (const Rope* rope = doc.text.find_rope(); rope != nullptr && rope->line_breaks() > 0)
        doc.line_ending = text_detect_line_ending(*rope);
    const std::size_t primary = selection.primary;
    doc.selection = carets[primary];
    cursors_set_from_positions(doc, std::move(carets), primary);
}

} // namespace

std::optional<std::string> action_replacement_text(LineEnding ending, const EditorAction& action)
{
    switch (action.kind) {
    case ActionKind::InsertText:
    case ActionKind::PasteText:
        return normalize_line_endings(action.text, line_ending_text(ending));
    case ActionKind::Newline:
        return std::string(line_ending_text(ending));
    case ActionKind::DeleteLeft:
    case ActionKind::DeleteRight:
        return std::string();
    default:
        return std::nullopt;
    }
}

std::optional<Failure> selection_size_guard(const Document& doc, const EditorAction& action)
{
    if (!action_is_text_edit(action.kind))
        return std::nullopt;
    if (!selection_over_limit(doc, cursor_collect_selections(doc)))
        return std::nullopt;
    if (action_replacement_text(doc.line_ending, action) && !doc.history.checkpoint)
        return std::nullopt;
    return Failure::message("editor-selection-too-large-to-edit");
}

void cursors_apply_motion(Document& doc, const EditorAction& action, std::uint64_t page_rows,
                          std::uint64_t tab_width, AutoPairOptions options)
{
    if (action_is_text_edit(action.kind)) {
        if (!doc_is_editable(doc) || selection_size_guard(doc, action))
            return;
        const std::optional<std::string> replacement =
            action_replacement_text(doc.line_ending, action);
        if (replacement) {
            const Selection selection = cursor_collect_selections(doc);
            if (selection_over_limit(doc, selection)) {
                replace_all_with_snapshot(doc, selection, *replacement);
                return;
            }
        }
    }
    if (action_is_motion(action.kind))
        cursor_history_push(doc);
    if (!cursors_live(doc) ||
        (!action_is_text_edit(action.kind) && !action_is_motion(action.kind))) {
        action_apply_single(doc, action, page_rows, tab_width, options);
        return;
    }
    if (action_is_motion(action.kind))
        move_all_cursors(doc, action, page_rows, tab_width, options);
    else
        edit_all_cursors(doc, action, page_rows, tab_width, options);
}

} // namespace quorv::core
