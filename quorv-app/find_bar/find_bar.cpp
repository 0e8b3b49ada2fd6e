/*
 * Drives the find of a window: the text of the bar's fields is copied into one FindState, which
 * searches the active document slice by slice and whose matches become selections, cursors,
 * replacements or a line filter. A refresh runs one slice, find_bar_upkeep runs the following
 * ones, and stepping or selecting all matches loops over slices in place. While no match has been
 * reached, seek_from remembers where the search for one began. The line filter is built from the
 * find's results, so it is applied after a slice has run. Word highlights are a separate list that
 * does not use the find.
 */
#include "quorv-app/find_bar/find_bar.h"

#include "quorv-app/app/notice.h"
#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/editor_commands/caret.h"
#include "quorv-app/editor_commands/multi_cursor.h"
#include "quorv-app/text_field/text_field.h"
#include "quorv-app/app/window_queries.h"
#include "quorv-core/editing/cursors.h"
#include "quorv-core/editing/rows.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/editing/cursor_commands.h"
#include "quorv-editor/find/find_state.h"
#include "quorv-editor/find/replace.h"
#include "quorv-editor/layout/folds.h"
#include "quorv-editor/navigation/word_range.h"
#include "quorv-editor/view/scroll.h"
#include "quorv-i18n/localization.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorv::app {

namespace {

using Match = std::pair<std::uint64_t, std::uint64_t>;

void notify(WindowState& window, std::string_view id, std::initializer_list<FailureArg> args = {})
{
    show_notice(window, i18n::format_localized_message_current(id, args));
}

void finish(WindowState& window)
{
    mark_redraw(window);
    tree_start_pending_scans(window);
}

/// The bar's fields are what the find searches for.
void take_fields(WindowState& window, editor::FindState& find)
{
    // These copies are what the search reads, so callers take the fields before they refresh;
    // otherwise the search would run with the text of an earlier call.
    find.query = window.find_query.text;
    find.replacement = window.find_replace.text;
    find.executor = window.load_environment.executor;
}

/// Runs the find over the whole document, or until `enough` says the matches found so far do.
template <typename Enough>
void find_complete(editor::FindState& find, const editor::Document& doc,
                   const core::MonotonicClock& clock, Enough enough)
{
    // Refreshes once before looking at the progress, which until then may still describe an
    // earlier query or another document.
    editor::find_refresh_for_doc(find, doc, clock);
    while (find.progress.tag != 2 && !enough(find))
        editor::find_refresh_for_doc(find, doc, clock);
}

/// The document the find bar works on: open bar, a query, a document showing its text.
editor::Document* find_target(WindowState& window)
{
    if (!window.editing.find_bar.open || window.find_query.text.empty())
        return nullptr;
    return editor_text_document(window);
}

// The bar floats over the top rows of the text: a match revealed under it moves down to a third
// of the view.
void keep_clear_of_bar(WindowState& window)
{
    editor::Document* doc = editor_active_document(window);
    const Rect& bar = window.layout.find_bar;
    const Rect& text = window.layout.text;
    const double h = editor_line_height(window);
    if (doc == nullptr || bar.height <= 0 || h <= 0)
        return;
    // Rows that the bar hides, counting a partly hidden one as a whole: a bar ending 46 px below
    // the top of the text covers ceil(46 / 20) = 3 rows of 20 px.
    const double covered = std::ceil(static_cast<double>(bar.bottom() - text.y) / h);
    if (covered <= 0)
        return;
    const auto row =
        static_cast<double>(core::editor_display_row_of_offset(*doc, doc->selection.head));
    // A row at or below the first uncovered one needs no move; a row above the view fails this
    // test as well and is brought down.
    if (row >= doc->scroll_top + covered)
        return;
    const auto rows = static_cast<double>(editor_view_rows(window));
    // With 30 rows in view and 3 covered, row 100 gives max(3, 10) = 10 and a scroll top of 90. In
    // a view of 6 rows a third is just 2, so the 3 covered rows win and the match still clears the
    // bar. The outer maximum stops rows near the start from scrolling above the text.
    doc->scroll_top = std::max(0.0, row - std::max(covered, std::floor(rows / 3)));
    editor_clamp_scroll(window);
}

void select_match(WindowState& window, const Match& match)
{
    // Ends a pending jump, or a later slice in find_bar_upkeep would move the selection again.
    window.editing.find_bar.seek_from.reset();
    editor_set_selection(window, CharIndex(match.first), CharIndex(match.second));
    // Has to follow the selection, since it reads the new selection head and the scroll position
    // to decide whether to move.
    keep_clear_of_bar(window);
}

// The first match from `from`, wrapping to the first one once the scan is complete; false while
// the scan has not reached one.
bool select_first_from(WindowState& window, const editor::FindState& find, std::uint64_t from)
{
    const auto at = std::find_if(find.matches.begin(), find.matches.end(),
                                 [from](const Match& m) { return m.first >= from; });
    if (at != find.matches.end()) {
        select_match(window, *at);
        return true;
    }
    // Wraps only when the scan is complete, because a later slice could still find a match after
    // `from`. With matches at 2 and 9 and `from` 10, a finished scan selects the one at 2 and an
    // unfinished one returns false.
    if (find.progress.tag == 2 && !find.matches.empty()) {
        select_match(window, find.matches.front());
        return true;
    }
    return false;
}

bool is_whitespace_only(std::u32string_view chars)
{
    // The code points are those Unicode counts as white space. An empty text passes too, so the
    // caller's separate test for empty changes nothing in the outcome.
    return std::all_of(chars.begin(), chars.end(), [](char32_t c) {
        return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ' ||
               c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) ||
               c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
    });
}

std::u32string to_chars(std::string_view text)
{
    std::u32string out;
    // The loop has no step of its own: utf8_decode moves pos past the character it reads. The
    // result holds one element per code point, so the length limit of a highlight counts
    // characters, not bytes.
    for (std::size_t pos = 0; pos < text.size();)
        out.push_back(core::utf8_decode(text, pos));
    return out;
}

/// The highlighted text and its whole-word mode from the active document: the word at a caret,
/// or a short one-line selection.
std::optional<WordHighlight> highlight_candidate(const editor::Document& doc)
{
    const core::DocText& text = doc.text;
    const core::SelRange sel = doc.selection;
    WordHighlight out;
    if (sel.is_caret()) {
        const std::optional<core::SelRange> word = editor::word_at_caret(text, sel.head);
        if (!word)
            return std::nullopt;
        out.chars = to_chars(core::text_slice_to_string(text, word->lower(), word->upper()));
        out.whole_word = true;
    } else {
        // Turns a long selection away before its text is copied out and decoded; the finer limit
        // on characters follows once the text is at hand.
        if ((sel.upper() - sel.lower()).value() >= 1024)
            return std::nullopt;
        out.chars = to_chars(core::text_slice_to_string(text, sel.lower(), sel.upper()));
        // At most 199 characters pass, and a line break anywhere refuses the selection, even one
        // at its end.
        if (out.chars.size() >= 200 || out.chars.find_first_of(U"\r\n") != std::u32string::npos)
            return std::nullopt;
    }
    if (out.chars.empty() || is_whitespace_only(out.chars))
        return std::nullopt;
    return out;
}

bool has_line_filter(const editor::Document& doc)
{
    return !doc.fold_layout.filter_ranges.empty();
}

void remove_line_filter(editor::Document& doc)
{
    if (!has_line_filter(doc))
        return;
    doc.fold_layout.filter_ranges.clear();
    // The index is derived from the ranges, so it is rebuilt as soon as they change; without that,
    // rows would still be counted as if the lines were hidden.
    core::fold_index_rebuild(doc.fold_layout);
}

void clamp_scroll(WindowState& window, editor::Document& doc)
{
    const double max = editor::editor_max_scroll(
        core::doc_layout_row_count(doc), window.layout.text.height, editor_line_height(window));
    // The inner maximum keeps the upper bound from falling below 0.0, as std::clamp requires the
    // lower bound not to exceed the upper one.
    doc.scroll_top = std::clamp(doc.scroll_top, 0.0, std::max(max, 0.0));
}

/// The first line the filter leaves alone: none before the find has finished or while its
/// stored matches stop at the limit, which leaves the lines it has not looked at in sight.
std::uint64_t filter_limit(const editor::FindState& find)
{
    if (find.progress.tag != 2)
        return find.progress.line;
    // The stored matches end at the last listed line, so lines after it may have matches nobody
    // recorded. If that line is 4200, the lines from 4201 on stay visible.
    if (find.total >= k_match_limit && !find.match_lines.empty())
        return find.match_lines.back() + 1;
    // No line number reaches this value, so a complete find leaves no line out of the filter.
    return std::numeric_limits<std::uint64_t>::max();
}

} // namespace

editor::FindState& find_bar_find(WindowState& window)
{
    // A reference to the pointer itself, so that the record made below is stored in the bar and
    // later calls return the same one with its options and progress.
    std::shared_ptr<editor::FindState>& find = window.editing.find_bar.find;
    if (!find)
        find = std::make_shared<editor::FindState>();
    return *find;
}

void find_bar_open(WindowState& window, bool replace)
{
    FindBar& bar = window.editing.find_bar;
    if (const editor::Document* doc = editor_text_document(window)) {
        // Without a seed the query of the last search stays in the field and is searched again.
        if (std::optional<std::string> seed = editor::find_seed_text_for(doc->text, doc->selection))
            field_set_text(window.find_query, *seed);
    }
    // With the whole query selected, the first typed character replaces it.
    text_field_select_all(window.find_query);
    // Set before the refresh below, which returns without searching while the bar counts as
    // closed.
    bar.open = true;
    bar.replace_row = replace;
    window.layout_inputs.find_bar = true;
    window.layout_inputs.replace_row = replace;
    window.focus = FocusArea::FindField;
    find_refresh_for_active_view(window);
    refresh_window_state(window);
    finish(window);
}

void find_bar_close(WindowState& window)
{
    FindBar& bar = window.editing.find_bar;
    if (!bar.open)
        return;
    // The filter goes with the bar: upkeep does nothing once the bar is closed, so hidden lines
    // would no longer follow edits of the text.
    filter_lines_off(window);
    bar.open = false;
    bar.seek_from.reset();
    window.layout_inputs.find_bar = false;
    window.layout_inputs.replace_row = false;
    // Takes the focus only from the bar's own fields; if it is already elsewhere it stays there.
    if (window.focus == FocusArea::FindField || window.focus == FocusArea::ReplaceField)
        window.focus = FocusArea::Editor;
    field_history_push(window.find_query, window.find_query.text);
    refresh_window_state(window);
    finish(window);
}

void find_refresh_for_active_view(WindowState& window)
{
    editor::FindState& find = find_bar_find(window);
    // Comes before the early return, so the record holds the current fields even when there is
    // nothing to search.
    take_fields(window, find);
    editor::Document* doc = editor_text_document(window);
    if (doc == nullptr || !window.editing.find_bar.open)
        return;
    // Runs one slice, so typing in a long document does not wait for the whole scan;
    // find_bar_upkeep carries on from there.
    editor::find_refresh_for_doc(find, *doc, *window.clock);
    // Stands before the test for an empty query, since clearing the query must also bring the
    // hidden lines back.
    filter_lines_apply(window);
    if (find.query.empty()) {
        finish(window);
        return;
    }
    // Typing in the field moves the selection to the first match from where it stands (the
    // first one of all past the last), as soon as the scan finds it.
    const std::uint64_t from = doc->selection.lower().value();
    // Searching from the start of the selection keeps a growing query in place: with "fo" selected
    // at 10 to 12, typing another "o" looks from 10 again and can select 10 to 13. If this slice
    // reaches no match, the start is stored for find_bar_upkeep to try again after each later
    // slice.
    if (!select_first_from(window, find, from) && find.progress.tag != 2)
        window.editing.find_bar.seek_from = from;
    finish(window);
}

bool find_bar_upkeep(WindowState& window)
{
    if (!window.editing.find_bar.open)
        return false;
    const editor::Document* doc = editor_text_document(window);
    if (doc == nullptr)
        return false;
    editor::FindState& find = find_bar_find(window);
    // An edit changes the document's version and a tab switch changes its id, so either makes the
    // results stale and starts work again, even after a finished scan.
    const bool current = find.target_kind == editor::FindTargetKind::Document &&
                         find.target_id == doc->id && find.target_version == doc->version;
    if (current && find.progress.tag == 2)
        return false;
    take_fields(window, find);
    editor::find_refresh_for_doc(find, *doc, *window.clock);
    filter_lines_apply(window);
    if (const std::optional<std::uint64_t> from = window.editing.find_bar.seek_from) {
        // A match that is found clears seek_from in select_match. A finished scan fails here only
        // when it has no match, and then the request is dropped.
        if (!select_first_from(window, find, *from) && find.progress.tag == 2)
            window.editing.find_bar.seek_from.reset();
    }
    mark_redraw(window);
    return find.progress.tag != 2;
}

void find_bar_step(WindowState& window, bool forward)
{
    editor::Document* doc = find_target(window);
    if (doc == nullptr)
        return;
    editor::FindState& find = find_bar_find(window);
    take_fields(window, find);
    // The predicate never stops the scan early: wrapping backward from the first match needs the
    // last one, which is known only at the end.
    find_complete(find, *doc, *window.clock, [](const editor::FindState&) { return false; });
    if (find.matches.empty()) {
        notify(window, "editor-no-match");
        finish(window);
        return;
    }
    const Match current{doc->selection.lower().value(), doc->selection.upper().value()};
    const std::vector<Match>& matches = find.matches;
    if (forward) {
        const auto next = std::find_if(matches.begin(), matches.end(), [&](const Match& m) {
            // The second test matters for matches of zero width: with the caret at 5 and an empty
            // match at 5, the start is not before the selection's end, and stepping would stay on
            // that match forever.
            return m.first >= current.second && m != current;
        });
        select_match(window, next == matches.end() ? matches.front() : *next);
    } else {
        // Searches from the back for the nearest match that starts before the selection. With
        // matches at 2, 9 and 20 and the one at 9 selected, this gives 2; from 2 nothing lies
        // before, so the step wraps to 20.
        const auto previous = std::find_if(matches.rbegin(), matches.rend(),
                                           [&](const Match& m) { return m.first < current.first; });
        select_match(window, previous == matches.rend() ? matches.back() : *previous);
    }
    finish(window);
}

void cmd_replace_one(WindowState& window)
{
    editor::Document* doc = find_target(window);
    if (doc == nullptr)
        return;
    // Refuses before the find is touched, so a read-only document gets the reason and no step to
    // another match.
    if (std::optional<Failure> refusal = editor::doc_read_only_message(*doc)) {
        show_notice(window, i18n::format_failure_current(*refusal));
        return;
    }
    editor::FindState& find = find_bar_find(window);
    take_fields(window, find);
    // Brings the find to the document's present version before the selection is judged against it.
    editor::find_refresh_for_doc(find, *doc, *window.clock);
    const Match current{doc->selection.lower().value(), doc->selection.upper().value()};
    const std::vector<editor::Replacement> replacements =
        editor::replace_compute(find, *doc, std::vector<Match>{current});
    // An empty result leaves the text alone, and the call just steps to the next match. So with no
    // match selected, the first use selects one and the next use replaces it.
    if (!replacements.empty()) {
        Result<core::HistoryEntry> entry = editor::replace_build_entry(
            *doc, replacements, doc->selection.anchor, doc->selection.head);
        if (!entry) {
            show_notice(window, i18n::format_failure_current(entry.failure()));
            return;
        }
        core::doc_apply_transaction(*doc, std::move(*entry), core::ForceMerge::No);
        refresh_window_state(window);
    }
    // Runs after the edit, and refreshes the find again because the replacement has changed the
    // text under it.
    find_bar_step(window, true);
}

void find_bar_action(WindowState& window, FindBarAction action)
{
    FindBar& bar = window.editing.find_bar;
    editor::FindState& find = find_bar_find(window);
    switch (action) {
    case FindBarAction::ToggleReplaceRow:
        bar.replace_row = !bar.replace_row;
        window.layout_inputs.replace_row = bar.replace_row;
        // The focus must not stay in a field that is no longer shown, or typing would go into it
        // unseen.
        if (!bar.replace_row && window.focus == FocusArea::ReplaceField)
            window.focus = FocusArea::FindField;
        refresh_window_state(window);
        break;
    case FindBarAction::ToggleCase:
        // The options live in the find record, not in the fields, so the switch is flipped there;
        // the refresh then searches anew and may move the selection.
        find.options.match_case = !find.options.match_case;
        find_refresh_for_active_view(window);
        break;
    case FindBarAction::ToggleWord:
        find.options.whole_word = !find.options.whole_word;
        find_refresh_for_active_view(window);
        break;
    case FindBarAction::ToggleRegex:
        find.options.regex = !find.options.regex;
        find_refresh_for_active_view(window);
        break;
    case FindBarAction::Next:
    case FindBarAction::Previous:
        find_bar_step(window, action == FindBarAction::Next);
        break;
    case FindBarAction::FilterLines:
        cmd_filter_lines(window);
        break;
    case FindBarAction::Close:
        find_bar_close(window);
        break;
    case FindBarAction::ReplaceOne:
        cmd_replace_one(window);
        break;
    case FindBarAction::ReplaceAll:
        if (editor_text_document(window) != nullptr && bar.open) {
            field_history_push(window.find_query, window.find_query.text);
            field_history_push(window.find_replace, window.find_replace.text);
            // The replacement works from the record, so the fields are copied into it first; text
            // typed since the last refresh would be missed otherwise.
            take_fields(window, find);
            cmd_replace_all_in_document(window, find);
        }
        break;
    }
    finish(window);
}

void cmd_filter_lines(WindowState& window)
{
    editor::Document* doc = editor_text_document(window);
    if (doc == nullptr || doc->diff_view != nullptr || doc->live_mode)
        return;
    // Comes before the refusal of large files: the filter belongs to the window, so it can be on
    // while a large file is active and must still be possible to turn off.
    if (filter_lines_off(window))
        return;
    if (doc->text.is_large()) {
        notify(window, "editor-find-large-filter");
        return;
    }
    FindBar& bar = window.editing.find_bar;
    // Set before the find is refreshed, because filter_lines_apply runs inside that refresh and
    // returns at once while the flag is off.
    bar.filter_lines = true;
    bar.filter_cache.reset();
    if (!bar.open)
        find_bar_open(window, false);
    else
        find_refresh_for_active_view(window);
    finish(window);
}

bool filter_lines_off(WindowState& window)
{
    FindBar& bar = window.editing.find_bar;
    const bool was_on = bar.filter_lines;
    bar.filter_lines = false;
    // Dropped together with the flag, so that switching the filter on again cannot be mistaken for
    // work already done.
    bar.filter_cache.reset();
    if (!was_on)
        return false;
    if (editor::Document* doc = editor_active_document(window)) {
        const std::uint64_t line = core::text_char_to_line(doc->text, doc->selection.head).value();
        remove_line_filter(*doc);
        editor_scroll_to_offset(window, line, KeepVisible::Yes, 1.0F / 3.0F);
    }
    finish(window);
    return true;
}

void filter_lines_apply(WindowState& window)
{
    FindBar& bar = window.editing.find_bar;
    if (!bar.filter_lines)
        return;
    const std::optional<std::size_t> active = active_tab_index(window);
    // One filter serves the window and applies to the active tab alone; the ranges left in the
    // other documents are removed here. With no active tab, every document loses them.
    for (std::size_t i = 0; i < window.docs.docs.size(); ++i) {
        if (!active || i != *active)
            remove_line_filter(window.docs.docs[i]);
    }
    editor::Document* doc = editor_text_document(window);
    const editor::FindState& find = find_bar_find(window);
    // The matched lines are line numbers of one version of one document. Applied to another, they
    // would hide the wrong lines, so the filter waits until the find has caught up.
    if (doc == nullptr || doc->text.is_large() ||
        find.target_kind != editor::FindTargetKind::Document || find.target_id != doc->id ||
        find.target_version != doc->version)
        return;
    const LineFilterCache wanted{doc->id,
                                 doc->version,
                                 find.match_lines.size(),
                                 filter_limit(find),
                                 find.query.empty(),
                                 has_line_filter(*doc)};
    if (bar.filter_cache == wanted)
        return;
    if (find.query.empty())
        remove_line_filter(*doc);
    else
        editor::doc_filter_lines(*doc, find.match_lines, find.match_lines.size(), wanted.limit);
    bar.filter_cache = wanted;
    // `wanted` was filled before the ranges changed, so the state after the change is noted here.
    // On a first run it says false and the stored copy true, which is what the next call will see;
    // if something else clears the ranges meanwhile, the difference makes the filter apply again.
    bar.filter_cache->had_filter = has_line_filter(*doc);
    // Hiding lines leaves fewer rows, so the old scroll position may lie past the new end.
    clamp_scroll(window, *doc);
    mark_redraw(window);
}

bool cmd_select_all_matches(WindowState& window)
{
    editor::Document* doc = find_target(window);
    if (doc == nullptr)
        return false;
    editor::FindState& find = find_bar_find(window);
    take_fields(window, find);
    // Stops as soon as the limit of cursors is reached instead of scanning the rest of a long
    // document.
    find_complete(find, *doc, *window.clock, [](const editor::FindState& state) {
        return state.matches.size() >= k_match_limit;
    });
    // Past this point the list has a match: the loop ends either with a finished scan, whose empty
    // result returns here, or with the limit reached. The primary index 0 below is therefore
    // valid.
    if (find.progress.tag == 2 && find.matches.empty()) {
        notify(window, "editor-no-match");
        return true;
    }
    std::vector<core::SelRange> ranges;
    ranges.reserve(find.matches.size());
    for (const Match& m : find.matches)
        ranges.push_back({CharIndex(m.first), CharIndex(m.second)});
    const std::uint64_t from = doc->selection.lower().value();
    const auto after =
        std::upper_bound(find.matches.begin(), find.matches.end(), from,
                         [](std::uint64_t v, const Match& m) { return v < m.first; });
    // `after` is the first match that starts past the selection's start, so the one before it is
    // primary. With starts 3, 10 and 20 and the selection at 12, `after` has index 2 and the
    // primary is 1, the match at 10; with the selection at 1 the first match is taken.
    const std::size_t primary = after == find.matches.begin()
                                    ? 0
                                    : static_cast<std::size_t>(after - find.matches.begin()) - 1;
    // Pushed before the cursors change, so that the history receives the old ones.
    core::cursor_history_push(*doc);
    core::cursors_set_from_positions(*doc, std::move(ranges), primary);
    // The second condition covers a scan that stopped at the limit, where the total does not yet
    // count the whole document.
    if (find.total > k_match_limit || find.progress.tag != 2)
        notify(window, "editor-too-many-matches",
               {{"count", static_cast<std::int64_t>(k_match_limit)}});
    window.focus = FocusArea::Editor;
    editor_after_multi_cursor_op(window);
    return true;
}

bool cmd_highlight_word(WindowState& window)
{
    // While the input method is composing in the document, the command is not taken.
    if (!window.input.preedit_doc.empty())
        return false;
    const editor::Document* doc = editor_active_document(window);
    if (doc == nullptr || doc->load_pending || !tab_is_plain_text(*doc))
        return false;
    std::optional<WordHighlight> candidate = highlight_candidate(*doc);
    if (!candidate)
        return false;
    std::vector<WordHighlight>& list = window.editing.word_highlights;
    // The mode is part of the identity: "foo" as a whole word and "foo" as selected text are two
    // entries, and each toggles by itself.
    const auto same = std::find_if(list.begin(), list.end(), [&](const WordHighlight& entry) {
        return entry.whole_word == candidate->whole_word && entry.chars == candidate->chars;
    });
    if (same != list.end()) {
        list.erase(same);
    } else {
        // Takes the lowest free slot, so the other entries keep theirs: with 0, 1 and 2 in use and
        // 1 removed, the next word gets 1. Slots stay unique and below the limit.
        std::uint64_t slot = 0;
        while (slot < k_word_highlight_limit &&
               std::any_of(list.begin(), list.end(),
                           [slot](const WordHighlight& entry) { return entry.slot == slot; }))
            ++slot;
        // With every slot taken the list cannot be empty. New entries go to the back, so the front
        // is the oldest, and its slot passes to the new word.
        if (slot == k_word_highlight_limit) {
            slot = list.front().slot;
            list.erase(list.begin());
        }
        candidate->slot = slot;
        list.push_back(std::move(*candidate));
    }
    finish(window);
    return true;
}

void cmd_clear_word_highlights(WindowState& window)
{
    window.editing.word_highlights.clear();
    finish(window);
}

} // namespace quorv::app
