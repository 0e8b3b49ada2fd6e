/*
 * Keeps ranges that hold the same name in step by turning an edit of the primary range into one
 * multi-cursor edit over all of them. Starting a rename stores the ranges, the name, the old
 * selection and the document version in the window. An offered action is first checked against
 * that state, then reduced to a range inside the primary occurrence and handed to
 * `replace_linked`. That function edits the text, shifts the stored ranges and stores the new
 * version; without the last step the next check would take the rename's own edit for a foreign one
 * and end it.
 */
#include "quorv-app/editor_commands/inline_rename.h"

#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/editor_commands/caret.h"
#include "quorv-app/editor_commands/editor_actions.h"
#include "quorv-core/editing/cursors.h"
#include "quorv-core/editing/dispatch.h"
#include "quorv-core/editing/movement.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/editing/cursor_commands.h"

#include <algorithm>

namespace quorv::app {

namespace {

using core::ActionKind;
using core::EditorAction;
using Range = std::pair<std::uint64_t, std::uint64_t>;

// Compares only the document's identity. Whether the stored ranges still fit its text is checked
// by `inline_rename_revalidate`, which the editing paths call first.
editor::Document* rename_document(WindowState& window)
{
    const std::optional<InlineRename>& rename = window.editing.rename;
    editor::Document* doc = editor_text_document(window);
    if (!rename || doc == nullptr || doc->id != rename->document_id)
        return nullptr;
    return doc;
}

// Leaves text and selection alone, so the occurrences keep what they hold. References into the
// rename must not be used after this call.
void end_rename(WindowState& window)
{
    window.editing.rename.reset();
    mark_redraw(window);
}

void repaint(WindowState& window)
{
    editor_reveal_caret(window);
    // Restarting the blink shows the caret at once, wherever in its cycle it was.
    window.input.blink_start = window.clock->now();
    window.input.caret_on = true;
    mark_redraw(window);
    tree_start_pending_scans(window);
}

// Goes straight to the dispatcher, because `editor_apply_action` would offer the action to the
// running rename again.
void apply_to_document(WindowState& window, editor::Document& doc, EditorAction action)
{
    core::doc_apply_action(doc, std::move(action), editor_page_step(window),
                           editor::doc_tab_width(doc, 4), editor_typing_options(window));
}

/// The chars of the primary occurrence before the caret (`backward`) or after it.
std::u32string occurrence_part(const core::DocText& text, Range primary, std::uint64_t caret,
                               bool backward)
{
    const std::string part =
        backward ? core::text_slice_to_string(text, CharIndex(primary.first), CharIndex(caret))
                 : core::text_slice_to_string(text, CharIndex(caret), CharIndex(primary.second));
    std::u32string out;
    // `utf8_decode` moves `pos` past the char it read, so the loop has no step of its own.
    for (std::size_t pos = 0; pos < part.size();)
        out.push_back(core::utf8_decode(part, pos));
    return out;
}

/// How many chars a word step covers: white space first, then the run of the class of the
/// first other char. `chars` runs away from the caret.
std::uint64_t word_step(std::u32string_view chars)
{
    // For two spaces followed by "num" the first loop stops at 2 and the second at 5, so the step
    // covers 5 chars.
    std::size_t i = 0;
    while (i < chars.size() && core::char_word_class(chars[i]) == core::CharClass::Space)
        ++i;
    // Only white space, or nothing at all, was left; reading `chars[i]` below would go past the
    // end.
    if (i == chars.size())
        return i;
    const core::CharClass cls = core::char_word_class(chars[i]);
    while (i < chars.size() && core::char_word_class(chars[i]) == cls)
        ++i;
    return i;
}

/// The range a deletion inside the primary occurrence removes, never leaving the occurrence.
Range deletion_range(const core::DocText& text, const InlineRename& rename,
                     const EditorAction& action, Range selection)
{
    const Range primary = rename.ranges[rename.primary];
    // A selection goes as a whole, whatever the kind or step. The caller has already clamped it to
    // the primary occurrence.
    if (selection.first != selection.second)
        return selection;
    const std::uint64_t caret = selection.first;
    switch (action.kind) {
    case ActionKind::DeleteAllLeft:
        return {primary.first, caret};
    case ActionKind::DeleteAllRight:
        return {caret, primary.second};
    case ActionKind::DeleteLeft: {
        // At the start of the name there is nothing to delete. `replace_linked` makes no edit for
        // an empty range with empty text.
        if (caret <= primary.first)
            return {caret, caret};
        if (action.step == core::StepUnit::Word) {
            // Reversed so that `word_step` walks away from the caret. With "num" at 4..7 and the
            // caret at 7 it sees "mun", returns 3, and 4..7 is removed.
            std::u32string before = occurrence_part(text, primary, caret, true);
            std::reverse(before.begin(), before.end());
            return {caret - word_step(before), caret};
        }
        const std::uint64_t start = core::move_prev_grapheme(text, CharIndex(caret)).value();
        // A grapheme can begin before the occurrence, for instance when the name starts with a
        // combining mark; the bound keeps the text in front untouched.
        return {std::max(start, primary.first), caret};
    }
    case ActionKind::DeleteRight: {
        if (caret >= primary.second)
            return {caret, caret};
        if (action.step == core::StepUnit::Word)
            return {caret, caret + word_step(occurrence_part(text, primary, caret, false))};
        const std::uint64_t end = core::move_next_grapheme(text, CharIndex(caret)).value();
        // A combining mark right after the name belongs to its last grapheme, so the end is
        // bounded as well.
        return {caret, std::min(end, primary.second)};
    }
    default:
        return {caret, caret};
    }
}

/// Replaces `replaced` (inside the primary occurrence) by `text` in every occurrence at once,
/// as one edit, and moves the occurrences with it.
void replace_linked(WindowState& window, editor::Document& doc, Range replaced, std::string text)
{
    InlineRename& rename = *window.editing.rename;
    if (text.empty() && replaced.first == replaced.second)
        return;
    // The replaced part is kept as offsets from the start of the primary occurrence, which fit the
    // others because all hold the same text. With the primary at 12..17 and 14..17 replaced, the
    // offsets are 2 and 5, and an occurrence at 4..9 has 6..9 replaced.
    const std::uint64_t base = rename.ranges[rename.primary].first;
    const std::uint64_t from = replaced.first - base;
    const std::uint64_t to = replaced.second - base;
    std::vector<core::SelRange> linked;
    linked.reserve(rename.ranges.size());
    for (const Range& occurrence : rename.ranges)
        linked.push_back({CharIndex(occurrence.first + from), CharIndex(occurrence.first + to)});
    // One cursor is placed per occurrence, in the order of `ranges`, so `rename.primary` also
    // names the primary cursor.
    core::cursors_set_from_positions(doc, std::move(linked), rename.primary);
    // Counted in chars, not bytes, because the ranges are in chars.
    const auto inserted = static_cast<std::int64_t>(core::utf8_char_count(text));
    const std::int64_t delta = inserted - static_cast<std::int64_t>(to - from);
    EditorAction action = EditorAction::of(ActionKind::PasteText);
    action.text = std::move(text);
    apply_to_document(window, doc, std::move(action));
    // The other occurrences follow the primary one; only its caret stays.
    core::cursors_set_from_positions(doc, {doc.selection}, 0);
    // `shift` sums the length changes of the occurrences passed so far, so this relies on text
    // order. Replacing "count" by "n" at 4..9, 12..17 and 29..34 gives a delta of -4, and the
    // ranges become 4..5, 8..9 and 21..22.
    std::int64_t shift = 0;
    for (Range& occurrence : rename.ranges) {
        const auto length = static_cast<std::int64_t>(occurrence.second - occurrence.first);
        occurrence.first =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(occurrence.first) + shift);
        occurrence.second = occurrence.first + static_cast<std::uint64_t>(length + delta);
        shift += delta;
    }
    // Marks the edit as the rename's own; `inline_rename_revalidate` ends the rename when the
    // versions differ.
    rename.version = doc.version;
}

} // namespace

bool inline_rename_start(WindowState& window, std::vector<Range> ranges, std::size_t primary)
{
    editor::Document* doc = editor_text_document(window);
    if (doc == nullptr || ranges.empty() || primary >= ranges.size() ||
        editor::doc_read_only_message(*doc))
        return false;
    InlineRename rename;
    rename.document_id = doc->id;
    rename.primary = primary;
    // The name must be read before `ranges` is moved into the rename below.
    rename.original = core::text_slice_to_string(doc->text, CharIndex(ranges[primary].first),
                                                 CharIndex(ranges[primary].second));
    rename.ranges = std::move(ranges);
    rename.version = doc->version;
    rename.before = doc->selection;
    const Range selected = rename.ranges[primary];
    window.editing.rename = std::move(rename);
    // With the whole name selected, the first typed text replaces it everywhere.
    core::cursors_set_from_positions(
        *doc, {core::SelRange{CharIndex(selected.first), CharIndex(selected.second)}}, 0);
    repaint(window);
    return true;
}

// Large texts are refused as well, before the search through the whole document begins.
bool inline_rename_start_at_caret(WindowState& window)
{
    editor::Document* doc = editor_text_document(window);
    if (doc == nullptr || doc->text.is_large())
        return false;
    const std::optional<core::SelRange> word =
        editor::word_at_caret(doc->text, doc->selection.head);
    if (!word)
        return false;
    const std::string needle = core::text_slice_to_string(doc->text, word->lower(), word->upper());
    editor::OccurrenceSearch search;
    search.text = &doc->text;
    search.whole_word = true;
    search.needle_chars = core::utf8_count_chars(needle);
    // The search reports plain matches; the accept function applies the whole-word rule, so
    // "count2" does not count for "count", and gathers what it keeps in `search.ranges`.
    editor::text_find_occurrences(doc->text, needle, 0, [&](const editor::OccurrenceMatch& match) {
        return editor::occurrence_match_accept(search, match);
    });
    std::vector<Range> ranges;
    std::size_t primary = 0;
    for (const core::SelRange& range : search.ranges) {
        // The size before the append is the index this range is about to get.
        if (range.lower() == word->lower())
            primary = ranges.size();
        ranges.emplace_back(range.lower().value(), range.upper().value());
    }
    return inline_rename_start(window, std::move(ranges), primary);
}

void inline_rename_revalidate(WindowState& window)
{
    const std::optional<InlineRename>& rename = window.editing.rename;
    if (!rename)
        return;
    const editor::Document* doc = rename_document(window);
    // After a foreign change the stored offsets may point at other text, so the version is checked
    // before any range is used.
    if (doc == nullptr || doc->version != rename->version) {
        end_rename(window);
        return;
    }
    const Range primary = rename->ranges[rename->primary];
    // Both ends count as inside: with the name at 12..17 a caret at 17 can still type on at its
    // end.
    const auto inside = [&](CharIndex at) {
        return at.value() >= primary.first && at.value() <= primary.second;
    };
    if (!inside(doc->selection.anchor) || !inside(doc->selection.head))
        end_rename(window);
}

void inline_rename_commit(WindowState& window)
{
    // The occurrences already hold the new name; with no language server to ask for the
    // rename of other files, committing ends the linked editing.
    end_rename(window);
}

void inline_rename_cancel(WindowState& window)
{
    // If the document was changed from elsewhere, this ends the rename and the function returns
    // below without writing the old name over shifted text.
    inline_rename_revalidate(window);
    editor::Document* doc = rename_document(window);
    if (doc == nullptr)
        return;
    InlineRename& rename = *window.editing.rename;
    const Range primary = rename.ranges[rename.primary];
    // An unchanged name needs no edit, which leaves the document version as it was.
    if (core::text_slice_to_string(doc->text, CharIndex(primary.first),
                                   CharIndex(primary.second)) != rename.original)
        replace_linked(window, *doc, primary, rename.original);
    // The old offsets fit again because every occurrence has its original text back.
    // `rename.before` has to be read before `end_rename` destroys it.
    core::cursors_set_from_positions(*doc, {rename.before}, 0);
    end_rename(window);
    repaint(window);
}

bool inline_rename_take_action(WindowState& window, const EditorAction& action)
{
    inline_rename_revalidate(window);
    editor::Document* doc = rename_document(window);
    if (doc == nullptr)
        return false;
    InlineRename& rename = *window.editing.rename;
    const auto kind = static_cast<std::uint8_t>(action.kind);
    if (rename.in_flight) {
        // These numbers are values of `ActionKind`, so reordering that enum changes which actions
        // are held back. True drops the edit; false lets the action go on to the document.
        const bool edits = (kind >= 13 && kind <= 38) || kind == 42 || kind == 43;
        return edits;
    }
    const Range primary = rename.ranges[rename.primary];
    // Keeps both ends at or after the occurrence's start, as the unsigned offsets in
    // `replace_linked` would otherwise wrap around.
    const Range selection{
        std::clamp(doc->selection.lower().value(), primary.first, primary.second),
        std::clamp(doc->selection.upper().value(), primary.first, primary.second)};
    switch (action.kind) {
    case ActionKind::Undo:
    case ActionKind::Redo:
        // The occurrences cannot follow a step through the history: the rename ends with it.
        apply_to_document(window, *doc, action);
        end_rename(window);
        break;
    // Selects the name, not the whole document, so the rename goes on.
    case ActionKind::SelectAll:
        core::cursors_set_from_positions(
            *doc, {core::SelRange{CharIndex(primary.first), CharIndex(primary.second)}}, 0);
        break;
    case ActionKind::InsertText:
    case ActionKind::PasteText:
        // Text with a line break or tab is dropped whole rather than cut, and the action still
        // counts as taken.
        if (action.text.find_first_of("\n\r\t") == std::string::npos)
            replace_linked(window, *doc, selection, action.text);
        break;
    case ActionKind::DeleteLeft:
    case ActionKind::DeleteRight:
    case ActionKind::DeleteAllLeft:
    case ActionKind::DeleteAllRight:
        replace_linked(window, *doc, deletion_range(doc->text, rename, action, selection), {});
        break;
    case ActionKind::PasteLines:
    case ActionKind::Tab:
    case ActionKind::OutdentLines:
        break;
    default:
        if (core::action_is_motion(action.kind)) {
            // Leaves one cursor to move. The motion may carry it out of the name; the check before
            // the next action then ends the rename.
            core::cursors_set_from_positions(*doc, {doc->selection}, 0);
            apply_to_document(window, *doc, action);
        } else {
            // The action ends the rename and is itself used up, since the function returns true:
            // Enter commits without a line break.
            inline_rename_commit(window);
        }
        break;
    }
    repaint(window);
    return true;
}

std::vector<Range> inline_rename_marked_ranges(const WindowState& window, std::uint64_t document_id)
{
    const std::optional<InlineRename>& rename = window.editing.rename;
    if (!rename || rename->document_id != document_id)
        return {};
    // Returns a copy, which stays valid after the rename ends.
    return rename->ranges;
}

} // namespace quorv::app
