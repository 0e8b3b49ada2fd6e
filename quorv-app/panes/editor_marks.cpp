/*
 * Adds the window's own marks to a pane's editor view before it is painted: find matches,
 * highlighted words, rename ranges and the hint card's anchor. find_shown_for decides whether the
 * find results may be used for a document at all. The selection is read through the view, so its
 * saved state has to be set before editor_marks_fill runs.
 */
#include "quorv-app/panes/editor_marks.h"

#include "quorv-app/app/window_state.h"
#include "quorv-app/editor_commands/caret_hint.h"
#include "quorv-app/editor_commands/inline_rename.h"
#include "quorv-editor/find/find_state.h"

namespace quorv::app {

const editor::FindState* find_shown_for(const WindowState& window, const editor::Document& doc)
{
    const FindBar& bar = window.editing.find_bar;
    const editor::FindState* find = bar.find.get();
    // Results for another version are refused because their positions may no longer fit the text.
    if (!bar.open || find == nullptr || find->query.empty() ||
        find->target_kind != editor::FindTargetKind::Document || find->target_id != doc.id ||
        find->target_version != doc.version)
        return nullptr;
    return find;
}

void editor_marks_fill(const WindowState& window, const editor::Document& doc, bool active,
                       editor::EditorPaneView& view)
{
    editor::RangeMarks& marks = view.marks;
    if (const editor::FindState* find = find_shown_for(window, doc)) {
        marks.find_matches = find->matches;
        const core::SelRange& selection = editor::pane_primary_selection(view, doc);
        marks.current_match =
            editor::MarkRange{selection.lower().value(), selection.upper().value()};
    }
    for (const WordHighlight& word : window.editing.word_highlights) {
        editor::OccurrenceQuery query;
        query.chars.assign(word.chars.begin(), word.chars.end());
        query.whole_word = word.whole_word;
        marks.words.push_back({std::move(query), static_cast<std::size_t>(word.slot)});
    }
    marks.rename_ranges = inline_rename_marked_ranges(window, doc.id);
    // The primary index is set only along with ranges it can refer to.
    if (!marks.rename_ranges.empty() && window.editing.rename)
        marks.rename_primary = window.editing.rename->primary;
    if (active) {
        // The caret's hint may belong to another document than the one in this pane.
        if (const CaretHint* hint = caret_hint_current(window, window.clock->now());
            hint != nullptr && hint->document_id == doc.id)
            view.hint_anchor = hint->anchor;
    }
}

} // namespace quorv::app
