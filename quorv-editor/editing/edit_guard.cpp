/*
 * Decides whether an edit may run on a document, and performs two changes that touch many lines:
 * converting line endings and laying lines out again. Guards return a failure to show, or nothing
 * when the action may go ahead, and they change nothing themselves. Large texts are refused for
 * work that needs the whole file, while other edits go to the core check on selection size. A
 * line-ending change is applied as one transaction.
 */
#include "quorv-editor/editing/edit_guard.h"

#include "quorv-core/editing/cursors.h"
#include "quorv-core/editing/multi_cursor.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-editor/document/pane_views.h"

#include <algorithm>

namespace quorv::editor {

namespace {

std::optional<Failure> whole_file_test(const Document& doc)
{
    if (doc.text.is_large())
        return Failure::message("editor-large-whole-file");
    return std::nullopt;
}

} // namespace

std::optional<Failure> doc_edit_guard(const Document& doc, const core::EditorAction& action)
{
    // Motions pass before the read-only test, so the caret can still move in a read-only document.
    // Undo and redo come after it and are refused there.
    if (core::action_is_motion(action.kind))
        return std::nullopt;
    if (std::optional<Failure> message = doc_read_only_message(doc))
        return message;
    switch (action.kind) {
    case core::ActionKind::Undo:
    case core::ActionKind::Redo:
        return std::nullopt;
    case core::ActionKind::SortLines: {
        // A selection within one line, or a bare caret, is held to the whole-file rule; one that
        // spans several lines is checked by its size.
        const auto [first, last] =
            text_line_span_of_range(doc.text, doc.selection.anchor, doc.selection.head);
        return first != last ? core::selection_size_guard(doc, action) : whole_file_test(doc);
    }
    case core::ActionKind::TrimTrailingWhitespace:
        return whole_file_test(doc);
    case core::ActionKind::ReformatJson:
        // JSON reformatting reads the text around the selection whole (`doc_reformat_json`).
        return whole_file_test(doc);
    case core::ActionKind::UnescapeUnicode:
    case core::ActionKind::EscapeUnicode:
        return action.scope == core::EscapeScope::WholeTextAtCaret
                   ? whole_file_test(doc)
                   : core::selection_size_guard(doc, action);
    default:
        return core::selection_size_guard(doc, action);
    }
}

std::pair<std::uint64_t, std::uint64_t> text_line_span_of_range(const core::DocText& text,
                                                                CharIndex a, CharIndex b)
{
    const std::uint64_t first = core::text_char_to_line(text, std::min(a, b)).value();
    const core::LineCol end = core::text_char_to_line_col(text, std::max(a, b));
    std::uint64_t last = end.line.value();
    if (end.column.value() == 0 && last > first)
        --last;
    return {first, last};
}

std::optional<Failure> doc_set_line_ending(Document& doc, core::LineEnding ending)
{
    if (std::optional<Failure> message = doc_read_only_message(doc))
        return message;
    if (doc.text.is_large())
        return Failure::message("editor-large-whole-file");
    const std::string_view next = ending == core::LineEnding::Lf     ? "\n"
                                  : ending == core::LineEnding::CrLf ? "\r\n"
                                                                     : "\r";
    const std::uint64_t g = next.size();
    std::vector<core::Edit> edits;
    std::int64_t shift = 0;
    const std::size_t lines = core::text_len_lines(doc.text);
    // Stops before the last line, which has no break after it. For the others, c is where the
    // break begins and u where the next line starts.
    for (std::size_t i = 0; i + 1 < lines; ++i) {
        const LineIndex line(i);
        const std::uint64_t c =
            (core::text_line_to_char(doc.text, line) + core::text_line_len_chars(doc.text, line))
                .value();
        const std::uint64_t u = core::text_line_to_char(doc.text, LineIndex(i + 1)).value();
        const std::uint64_t m = u - c;
        const std::string old = core::text_slice_to_string(doc.text, CharIndex(c), CharIndex(u));
        if (m == g && old == next)
            continue;
        // Each start counts the edits before it. Turning "a\nb\nc" into CRLF, the breaks at 1 and
        // 3 give starts 1 and 4, since the first edit made the text one char longer.
        const std::int64_t start = static_cast<std::int64_t>(c) + shift;
        edits.push_back({old, std::string(next),
                         CharIndex(static_cast<std::uint64_t>(std::max<std::int64_t>(start, 0)))});
        shift += static_cast<std::int64_t>(g) - static_cast<std::int64_t>(m);
    }
    if (!edits.empty()) {
        core::HistoryEntry entry;
        entry.before_primary = doc.selection;
        // The selection and the cost are worked out from the edits before these are moved into the
        // entry.
        entry.after_primary = core::rebase_selection_over_edits(doc.selection, edits);
        entry.time = core::doc_now(doc);
        entry.bytes = core::edits_cost(edits);
        entry.edits = std::move(edits);
        core::doc_apply_transaction(doc, std::move(entry), core::ForceMerge::No);
    }
    // Set even when no edit was needed, so a text without line breaks also takes the new ending.
    doc.line_ending = ending;
    return std::nullopt;
}

void doc_relayout_lines(Document& doc, std::uint64_t first, std::uint64_t end)
{
    // The end is exclusive. An end of 0 is handled apart, because subtracting 1 would wrap around,
    // and an empty range still lays out its first line.
    const std::uint64_t last = std::max(first, end == 0 ? 0 : end - 1);
    const core::InlineHints* hints = core::doc_find_inline_hints(doc);
    for (PaneViewState& view : doc_pane_views(doc)) {
        if (view.wrap)
            core::wrap_layout_update(*view.wrap, doc.text, first, last, last, doc.long_lines,
                                     hints);
    }
    core::FoldLayout& folds = doc.fold_layout;
    if (folds.wrap &&
        core::wrap_layout_update(*folds.wrap, doc.text, first, last, last, doc.long_lines, hints))
        folds.dirty = true;
    // With folds, filters or hidden ranges present the index is rebuilt whether or not the
    // wrapping changed; otherwise the rows are rebuilt only when marked dirty.
    if (!folds.entries.empty() || !folds.filter_ranges.empty() || !folds.hidden_ranges.empty())
        core::fold_index_rebuild(folds);
    else if (folds.dirty)
        core::fold_rows_rebuild(folds);
    ++doc.layout_generation;
}

} // namespace quorv::editor
