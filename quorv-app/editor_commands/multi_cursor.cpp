/*
 * Turns selections and text matches into cursors and replaces all matches of a find in one
 * document. Each command fetches the active text document first and does nothing without one. The
 * cursor commands compute their ranges, save the old cursor state, set the new one and end in a
 * shared closing step that reports, scrolls and redraws. Replace-all takes another path: it passes
 * a row of checks, each with its own notice, before it builds a single history entry and applies
 * it.
 */
#include "quorv-app/editor_commands/multi_cursor.h"

#include "quorv-app/app/notice.h"
#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/editor_commands/caret.h"
#include "quorv-core/editing/cursors.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-editor/document/preview_kind.h"
#include "quorv-editor/editing/cursor_commands.h"
#include "quorv-editor/editing/edit_guard.h"
#include "quorv-editor/find/find_state.h"
#include "quorv-editor/find/replace.h"
#include "quorv-i18n/localization.h"

#include <algorithm>

namespace quorv::app {

namespace {

void notify(WindowState& window, std::string_view id, std::initializer_list<FailureArg> args = {})
{
    show_notice(window, i18n::format_localized_message_current(id, args));
}

void notify_failure(WindowState& window, const Failure& failure)
{
    show_notice(window, i18n::format_failure_current(failure));
}

FailureArg limit_arg()
{
    return {"count", static_cast<std::int64_t>(k_match_limit)};
}

} // namespace

void editor_after_multi_cursor_op(WindowState& window)
{
    if (editor::Document* doc = editor_text_document(window)) {
        if (std::optional<Failure> notice = editor::cursors_cap_notice(*doc))
            notify_failure(window, *notice);
    }
    editor_reveal_caret(window);
    // Restarts the blink with the caret shown, so it is visible right after the command.
    window.input.blink_start = window.clock->now();
    window.input.caret_on = true;
    mark_redraw(window);
    tree_start_pending_scans(window);
}

void cmd_add_next_occurrence(WindowState& window, OccurrenceStep step)
{
    editor::Document* doc = editor_text_document(window);
    if (doc == nullptr)
        return;
    const Result<editor::OccurrenceOutcome> outcome =
        editor::occurrence_next(*doc, step == OccurrenceStep::Skip ? editor::OccurrenceMode::Skip
                                                                   : editor::OccurrenceMode::Add);
    // The failure is tested first because the outcome can be read only when there is one. The
    // closing step below runs in either case.
    if (!outcome)
        notify_failure(window, outcome.failure());
    else if (*outcome == editor::OccurrenceOutcome::NotFound)
        notify(window, "editor-no-other-match");
    editor_after_multi_cursor_op(window);
}

void cmd_select_all_occurrences(WindowState& window)
{
    editor::Document* doc = editor_text_document(window);
    if (doc == nullptr)
        return;
    const core::DocText& text = doc->text;
    core::SelRange needle_range = doc->selection;
    bool whole_word = false;
    // A caret stands for the word around it and then matches whole words only; without a word
    // there, the cursors stay as they are.
    if (needle_range.is_caret()) {
        const std::optional<core::SelRange> word = editor::word_at_caret(text, needle_range.head);
        if (!word) {
            editor_after_multi_cursor_op(window);
            return;
        }
        needle_range = *word;
        whole_word = true;
    } else {
        // The mode of the last add-next-occurrence holds while its selection is untouched.
        whole_word = core::cursors_live(*doc) && doc->cursor_state.whole_word;
    }
    // Tested before the needle is copied out and the text searched, so a large text costs neither.
    if (text.is_large()) {
        notify(window, "editor-large-no-multi-cursor");
        editor_after_multi_cursor_op(window);
        return;
    }
    const std::string needle =
        core::text_slice_to_string(text, needle_range.lower(), needle_range.upper());
    editor::OccurrenceSearch search;
    search.text = &text;
    search.whole_word = whole_word;
    search.needle_chars = core::utf8_count_chars(needle);
    editor::text_find_occurrences(text, needle, 0, [&](const editor::OccurrenceMatch& match) {
        return editor::occurrence_match_accept(search, match);
    });
    if (search.ranges.empty()) {
        editor_after_multi_cursor_op(window);
        return;
    }
    // Taken now, as the ranges are moved away below; the primary is kept as an index for the same
    // reason.
    const std::size_t kept = search.ranges.size();
    // Finds the first occurrence that starts after the needle, so the one before it is the
    // primary. With starts at 0, 3, 7 and 10 and a needle at 10, nothing starts later and index 3
    // is chosen. The search needs ranges in ascending order.
    const auto after = std::upper_bound(
        search.ranges.begin(), search.ranges.end(), needle_range.lower(),
        [](CharIndex value, const core::SelRange& r) { return value < r.lower(); });
    // With no occurrence at or before the needle, index 0 is used, since subtracting 1 would wrap
    // around.
    const std::size_t primary = after == search.ranges.begin()
                                    ? 0
                                    : static_cast<std::size_t>(after - search.ranges.begin()) - 1;
    // Pushed before the cursors are replaced, so that the history receives the earlier set.
    core::cursor_history_push(*doc);
    core::cursors_set_from_positions(*doc, std::move(search.ranges), primary);
    // Kept for the next run: while these cursors are live, it searches in the same mode although
    // the primary is now a selection.
    doc->cursor_state.whole_word = whole_word;
    if (kept >= k_match_limit)
        notify(window, "editor-too-many-matches", {limit_arg()});
    editor_after_multi_cursor_op(window);
}

void cmd_add_cursors_to_line_ends(WindowState& window)
{
    editor::Document* doc = editor_text_document(window);
    if (doc == nullptr)
        return;
    const core::DocText& text = doc->text;
    const core::Selection selection = core::cursor_collect_selections(*doc);
    std::vector<core::SelRange> carets;
    std::size_t primary = 0;
    for (std::size_t i = 0; i < selection.ranges.size(); ++i) {
        const core::SelRange& range = selection.ranges[i];
        const auto [first, last] =
            editor::text_line_span_of_range(text, range.lower(), range.upper());
        for (std::uint64_t line = first; line <= last; ++line) {
            const LineIndex at(line);
            carets.push_back(core::SelRange::caret(core::text_line_to_char(text, at) +
                                                   core::text_line_len_chars(text, at)));
        }
        // The caret pushed last belongs to the last line of this range, so the primary ends up at
        // the bottom of the primary selection.
        if (i == selection.primary)
            primary = carets.size() - 1;
    }
    core::cursor_history_push(*doc);
    core::cursors_set_from_positions(*doc, std::move(carets), primary);
    editor_after_multi_cursor_op(window);
}

void cmd_replace_all_in_document(WindowState& window, editor::FindState& find)
{
    editor::Document* doc = editor_text_document(window);
    if (doc == nullptr)
        return;
    // Comes before the search is refreshed, so a read-only document gets this notice whatever the
    // state of the find.
    if (std::optional<Failure> refusal = editor::doc_read_only_message(*doc)) {
        notify_failure(window, *refusal);
        return;
    }
    editor::find_refresh_for_doc(find, *doc, *window.clock);
    // Any tag but 2 is reported as pending; the total and the matches are used only past this
    // point.
    if (find.progress.tag != 2) {
        notify(window, "editor-replace-all-pending");
        return;
    }
    // Exactly 10,000 matches still pass; 10,001 are refused as a whole, not cut to the limit.
    if (find.total > k_match_limit) {
        notify(window, "editor-replace-all-too-many");
        return;
    }
    if (find.gave_up) {
        notify(window, "editor-replace-all-gave-up");
        return;
    }
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> matches = find.matches;
    const std::vector<editor::Replacement> replacements =
        editor::replace_compute(find, *doc, matches);
    if (replacements.empty()) {
        notify(window, "editor-replace-none");
        return;
    }
    // Everything that can fail happens before the transaction, so a refusal leaves the text as it
    // was.
    Result<core::HistoryEntry> entry =
        editor::replace_build_entry(*doc, replacements, doc->selection.anchor, doc->selection.head);
    if (!entry) {
        notify_failure(window, entry.failure());
        return;
    }
    core::doc_apply_transaction(*doc, std::move(*entry), core::ForceMerge::No);
    notify(window, "editor-replaced", {{"count", static_cast<std::int64_t>(replacements.size())}});
    refresh_window_state(window);
    editor_reveal_caret(window);
    mark_redraw(window);
}

} // namespace quorv::app
