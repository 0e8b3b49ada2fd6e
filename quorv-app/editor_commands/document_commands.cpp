/*
 * Changes the indentation choice, bookmarks and read-only flags of the window's documents, and
 * edits text in two cases: converting indentation and cutting to the line end. The commands on the
 * active document look it up anew on each call and return at once when there is none. A refusal is
 * shown as a notice before anything has changed. Commands that leave the text alone need little
 * more than a repaint, while the two that edit it end in `after_document_change`, which also
 * refreshes the window's state and brings the caret into view.
 */
#include "quorv-app/editor_commands/document_commands.h"

#include "quorv-app/app/clipboard.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_queries.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/definitions/definitions.h"
#include "quorv-app/editor_commands/caret.h"
#include "quorv-core/editing/operation.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-editor/document/indent_guess.h"
#include "quorv-editor/editing/document_checks.h"
#include "quorv-editor/editing/edit_guard.h"
#include "quorv-editor/editing/indent_convert.h"
#include "quorv-i18n/localization.h"

#include <algorithm>

namespace quorv::app {

namespace {

// The message is formatted before the call returns, so `args` may be a braced list of temporaries
// at the call site.
void notice_message(WindowState& window, std::string_view id,
                    std::initializer_list<FailureArg> args = {})
{
    show_notice(window, i18n::format_localized_message_current(id, args));
}

// The configured tab width, or 4 when none is set, goes in as the fallback. The result is raised
// to at least 1, so a width of 0 never reaches the indentation code.
std::uint64_t indent_width_of(const WindowState& window, const editor::Document& doc)
{
    return std::max<std::uint64_t>(
        editor::doc_indent_width(doc, window.config->editor_tab_width.value_or(4)), 1);
}

/// The active document when its tab shows editable text that belongs to a file or a new
/// untitled file (not a text the program made).
editor::Document* bookmark_document(WindowState& window)
{
    editor::Document* doc = editor_text_document(window);
    if (doc == nullptr || !tab_is_plain_text(*doc) || doc->special_title)
        return nullptr;
    return doc;
}

std::uint64_t caret_line(const editor::Document& doc)
{
    return core::text_char_to_line(doc.text, doc.selection.head).value();
}

// Call this after the text has changed: the state is refreshed first, so that revealing the caret
// and repainting work from the new text.
void after_document_change(WindowState& window)
{
    refresh_window_state(window);
    editor_reveal_caret(window);
    mark_redraw(window);
    tree_start_pending_scans(window);
}

} // namespace

void cmd_indent_using(WindowState& window, bool tabs)
{
    editor::Document* doc = editor_active_document(window);
    if (doc == nullptr)
        return;
    editor::doc_indent_using(*doc, tabs, indent_width_of(window, *doc));
    mark_redraw(window);
}

void cmd_convert_indentation(WindowState& window, bool to_tabs)
{
    editor::Document* doc = editor_active_document(window);
    if (doc == nullptr)
        return;
    // No editor action stands behind this command, so the read-only state is asked for directly
    // instead of through `doc_edit_guard`.
    if (std::optional<Failure> refusal = editor::doc_read_only_message(*doc)) {
        show_notice(window, i18n::format_failure_current(*refusal));
        return;
    }
    // The conversion needs the whole text as a rope; a document that has none is refused with a
    // notice and keeps its text.
    if (doc->text.find_rope() == nullptr) {
        notice_message(window, "editor-large-whole-file");
        return;
    }
    (void)editor::doc_convert_indentation(*doc, to_tabs, indent_width_of(window, *doc));
    // Runs whatever the conversion returned, so the indentation choice shown is up to date even if
    // no line had to change.
    after_document_change(window);
}

void cmd_detect_indentation(WindowState& window)
{
    editor::Document* doc = editor_active_document(window);
    if (doc == nullptr)
        return;
    // Only the text is judged, so the overrides cleared next have no influence on the result. Both
    // must go, since they hold the user's choice and the tab width set over the detected one. An
    // undecided text leaves no detected indentation behind, not the previous one.
    const core::DetectedIndent found = editor::detect_indentation(doc->text);
    doc->indent_override.reset();
    doc->tab_width_override.reset();
    switch (found.kind) {
    case core::DetectedIndent::Kind::Tabs:
        doc->detected_indent = core::Indentation{core::IndentKind::Tabs, 1};
        break;
    case core::DetectedIndent::Kind::Spaces:
        doc->detected_indent = core::Indentation{core::IndentKind::Spaces, found.width};
        break;
    case core::DetectedIndent::Kind::Undecided:
        doc->detected_indent.reset();
        break;
    }
    mark_redraw(window);
}

void cmd_bookmark_set(WindowState& window, editor::BookmarkSet mode)
{
    editor::Document* doc = bookmark_document(window);
    if (doc == nullptr)
        return;
    switch (editor::doc_bookmark_set(*doc, caret_line(*doc), mode)) {
    case editor::BookmarkChange::Added:
        notice_message(window, "editor-bookmark-added");
        break;
    case editor::BookmarkChange::Removed:
        notice_message(window, "editor-bookmark-removed");
        break;
    // Nothing changed, for instance when adding a bookmark that is already there, so neither
    // notice nor repaint is due.
    case editor::BookmarkChange::None:
        return;
    }
    mark_redraw(window);
}

void cmd_bookmark_step(WindowState& window, bool forward)
{
    editor::Document* doc = editor_text_document(window);
    if (doc == nullptr)
        return;
    const std::optional<std::uint64_t> target =
        editor::bookmark_step_target(*doc, caret_line(*doc), forward);
    if (!target) {
        notice_message(window, "editor-bookmark-none");
        return;
    }
    editor_go_to_selection(window, *target, 0, 0);
    mark_redraw(window);
}

void cmd_bookmark_list(WindowState& window)
{
    editor::Document* doc = editor_text_document(window);
    if (doc == nullptr)
        return;
    if (doc->bookmarks.empty()) {
        notice_message(window, "editor-bookmark-none");
        return;
    }
    std::vector<PlaceEntry> places;
    for (const editor::LocationEntry& entry : editor::bookmark_entries(*doc, doc->bookmarks))
        places.push_back({doc->path.value_or(std::string()), entry.line, 0, entry.preview});
    places_show(window, std::move(places), 0);
    mark_redraw(window);
}

void cmd_bookmark_clear(WindowState& window)
{
    editor::Document* doc = editor_text_document(window);
    if (doc == nullptr)
        return;
    if (doc->bookmarks.empty()) {
        notice_message(window, "editor-bookmark-none");
        return;
    }
    // The list is swapped for an empty one and the old one counted in the same step; three
    // bookmarks give a count of 3 and leave none.
    const std::size_t count = std::exchange(doc->bookmarks, {}).size();
    notice_message(window, "editor-bookmark-cleared", {{"count", count}});
    mark_redraw(window);
}

void cmd_read_only_toggle(WindowState& window)
{
    editor::Document* doc = editor_active_document(window);
    if (doc == nullptr)
        return;
    // When the document has a reason of its own, the user's lock keeps its value and only the
    // reason is shown.
    if (std::optional<Failure> reason = editor::doc_read_only_reason(*doc)) {
        show_notice(window, i18n::format_failure_current(*reason));
        return;
    }
    doc->locked = !doc->locked;
    mark_redraw(window);
}

void cmd_read_only_all_set(WindowState& window, bool value)
{
    // Stored in two places: the flag on the set is the window's own setting, and the loop brings
    // the documents already open into line with it.
    window.docs.read_only_all = value;
    for (editor::Document& doc : window.docs.docs)
        doc.window_read_only = value;
    mark_redraw(window);
    tree_start_pending_scans(window);
}

void cmd_cut_to_line_end(WindowState& window)
{
    editor::Document* doc = editor_text_document(window);
    if (doc == nullptr)
        return;
    const core::DocText& text = doc->text;
    CharIndex from = doc->selection.lower();
    CharIndex to = doc->selection.upper();
    // A selection is cut as it is; only a caret is widened. In "one two\nthree", a caret at 4
    // reaches to 7 and cuts "two". A caret at 7 already stands at the line's end, so `to` becomes
    // 8, the start of the next line, and the break goes.
    if (from == to) {
        const LineIndex line = core::text_char_to_line(text, from);
        const CharIndex line_end =
            core::text_line_to_char(text, line) + core::text_line_len_chars(text, line);
        if (from < line_end)
            to = line_end;
        else if (line.value() + 1 < core::text_len_lines(text))
            to = core::text_line_to_char(text, LineIndex(line.value() + 1));
    }
    // Still empty only at the end of the last line, where no break follows; the clipboard then
    // keeps what it holds.
    if (from == to)
        return;
    // This action is never applied. It only lets the guard judge the cut as it would judge
    // deleting to the line end.
    const core::EditorAction action = core::EditorAction::of(core::ActionKind::DeleteAllRight);
    if (std::optional<Failure> refusal = editor::doc_edit_guard(*doc, action)) {
        show_notice(window, i18n::format_failure_current(*refusal));
        return;
    }
    // Copied out now because `text` refers to the live document, which no longer holds this range
    // after the transaction.
    std::string removed = core::text_slice_to_string(text, from, to);
    std::optional<core::HistoryEntry> entry =
        core::entry_delete_range(*doc, doc->selection.anchor, doc->selection.head, from, to);
    if (!entry)
        return;
    entry->time = core::doc_now(*doc);
    const std::uint64_t version = doc->version;
    window.focus = FocusArea::Editor;
    core::doc_apply_transaction(*doc, std::move(*entry), core::ForceMerge::No);
    // An unchanged version means the deletion did not take place, and then the clipboard must not
    // be overwritten with text that is still in the document.
    if (doc->version != version)
        (void)clipboard_write_text(window.editing.clipboard, std::move(removed), true);
    after_document_change(window);
}

} // namespace quorv::app
