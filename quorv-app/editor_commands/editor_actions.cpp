/*
 * Turns command ids into editor actions and applies actions to the active document.
 * `editor_command` first asks `editor_command_action` for an action and hands it to
 * `editor_apply_action`; ids without one go to `cursor_command`, which works on cursors,
 * clipboard, history or scrolling directly. `editor_apply_action` is the common path for edits and
 * motions: an open rename may take the action, the guard may refuse it, the core applies it, and
 * then lists, find matches, scroll position and caret blink catch up. That order matters, because
 * the later steps compare line count and version with the values read before the edit.
 */
#include "quorv-app/editor_commands/editor_actions.h"

#include "quorv-app/app/notice.h"
#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/editor_commands/caret.h"
#include "quorv-app/editor_commands/clipboard.h"
#include "quorv-app/find_bar/find_bar.h"
#include "quorv-app/editor_commands/inline_rename.h"
#include "quorv-app/editor_commands/list_numbering.h"
#include "quorv-app/editor_commands/multi_cursor.h"
#include "quorv-app/editor_commands/nav_history.h"
#include "quorv-core/editing/cursors.h"
#include "quorv-core/editing/dispatch.h"
#include "quorv-editor/document/preview_kind.h"
#include "quorv-editor/editing/cursor_commands.h"
#include "quorv-editor/editing/edit_guard.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-i18n/localization.h"

#include <algorithm>

namespace quorv::app {

namespace {

using core::ActionKind;
using core::EditorAction;

/// Ordered lists are renumbered after edits while the document's Markdown is edited live, or
/// shown beside its preview with the Markdown shortcuts on.
bool renumbers_lists(const WindowState& window, const editor::Document& doc)
{
    // Other kinds of document are ruled out first, so neither live mode nor the shortcuts setting
    // can cause renumbering in them.
    if (editor::doc_preview_kind(doc) != editor::PreviewKind::Markdown)
        return false;
    // Live mode is enough by itself, whatever the shortcuts setting says. Beside a preview the
    // setting decides, and leaving it unset counts as on.
    return doc.live_mode || (window.config->markdown_shortcuts.value_or(true) && doc.previewing);
}

// `extend` keeps the anchor and moves only the head; without it the selection collapses into a
// caret at the new place.
EditorAction with_select(ActionKind kind, bool extend)
{
    return EditorAction::motion(kind, extend ? core::Select::Extend : core::Select::Move);
}

// `EditorAction::of` fills each flag with its default, and the helpers here overwrite just the one
// their kind reads. A kind that has a direction should be built through this function, so that the
// direction is visible at the call.
EditorAction with_direction(ActionKind kind, core::LineDirection direction)
{
    EditorAction action = EditorAction::of(kind);
    action.direction = direction;
    return action;
}

EditorAction with_case(core::CaseVariant variant)
{
    EditorAction action = EditorAction::of(ActionKind::TransformCase);
    action.case_variant = variant;
    return action;
}

EditorAction with_order(core::SortOrder order)
{
    EditorAction action = EditorAction::of(ActionKind::SortLines);
    action.order = order;
    return action;
}

EditorAction with_layout(core::JsonLayout layout)
{
    EditorAction action = EditorAction::of(ActionKind::ReformatJson);
    action.layout = layout;
    return action;
}

/// The escape commands work on the whole text when no cursor has a selection.
EditorAction with_scope(const WindowState& window, ActionKind kind)
{
    EditorAction action = EditorAction::of(kind);
    const auto& docs = window.docs;
    // The order of the tests protects the index: the cursors are looked at only once an active
    // document is known to exist. Without one the scope falls back to the whole text. One
    // selection among several carets is enough to give `Selection`.
    const bool all_carets = !docs.active || *docs.active >= docs.docs.size() ||
                            core::cursors_all_carets(docs.docs[*docs.active]);
    action.scope = all_carets ? core::EscapeScope::WholeTextAtCaret : core::EscapeScope::Selection;
    return action;
}

/// Runs one of the commands that work on the active document's cursors without an action.
bool cursor_command(WindowState& window, CommandId id)
{
    // May be null, and the cases differ in what they do then: those that use `doc` check it
    // themselves, the others pass the window on. A handled id returns true even if there was no
    // document to work on, so the caller does not offer it elsewhere.
    editor::Document* doc = editor_active_document(window);
    switch (id) {
    case CommandId::AddCursorAbove:
    case CommandId::AddCursorBelow:
        // A document still loading gets no new cursors, but the id counts as handled all the same.
        if (doc != nullptr && !doc->load_pending) {
            const auto direction = id == CommandId::AddCursorAbove ? editor::RowDirection::Up
                                                                   : editor::RowDirection::Down;
            // A returned failure is only shown; the follow-up call below runs in either case.
            if (std::optional<Failure> notice =
                    editor::cursor_add_row(*doc, direction, editor::doc_tab_width(*doc, 4)))
                show_notice(window, i18n::format_failure_current(*notice));
        }
        editor_after_multi_cursor_op(window);
        return true;
    case CommandId::ColumnSelectUp:
    case CommandId::ColumnSelectDown:
    case CommandId::ColumnSelectLeft:
    case CommandId::ColumnSelectRight:
        if (doc != nullptr && !doc->load_pending) {
            // Exactly one of `dx` and `dy` is non-zero for each id: left gives (-1, 0), down gives
            // (0, 1). Each command thus moves the column selection by a single step along one
            // axis.
            const int dx = id == CommandId::ColumnSelectLeft    ? -1
                           : id == CommandId::ColumnSelectRight ? 1
                                                                : 0;
            const int dy = id == CommandId::ColumnSelectUp     ? -1
                           : id == CommandId::ColumnSelectDown ? 1
                                                               : 0;
            if (std::optional<Failure> notice =
                    editor::column_select_step(*doc, dx, dy, editor::doc_tab_width(*doc, 4)))
                show_notice(window, i18n::format_failure_current(*notice));
        }
        editor_after_multi_cursor_op(window);
        return true;
    case CommandId::AddNextOccurrence:
        cmd_add_next_occurrence(window, OccurrenceStep::Add);
        return true;
    case CommandId::SkipToNextOccurrence:
        cmd_add_next_occurrence(window, OccurrenceStep::Skip);
        return true;
    case CommandId::SelectAllOccurrences:
        cmd_select_all_occurrences(window);
        return true;
    case CommandId::AddCursorsToLineEnds:
        cmd_add_cursors_to_line_ends(window);
        return true;
    case CommandId::RemoveSecondaryCursors:
        if (doc != nullptr)
            core::cursor_finish_pending_selection(*doc);
        editor_after_multi_cursor_op(window);
        return true;
    // These step through the history of cursor positions. Undo and redo of the text are separate
    // ids that become actions in `editor_command_action`.
    case CommandId::CursorUndo:
    case CommandId::CursorRedo:
        if (doc != nullptr)
            core::cursor_history_step(*doc, id == CommandId::CursorUndo ? core::CursorStep::Undo
                                                                        : core::CursorStep::Redo);
        editor_after_multi_cursor_op(window);
        return true;
    case CommandId::GoBack:
    case CommandId::GoForward:
        nav_history_step(window,
                         id == CommandId::GoForward ? NavDirection::Forward : NavDirection::Back);
        return true;
    case CommandId::Copy:
        editor_copy(window, CopyMode::Copy);
        return true;
    case CommandId::Cut:
        editor_copy(window, CopyMode::Cut);
        return true;
    case CommandId::Paste:
        editor_paste(window);
        return true;
    case CommandId::ScrollToCenter:
        // The primary cursor's head picks the line; further cursors have no say in where the view
        // goes.
        if (doc != nullptr) {
            const std::uint64_t line =
                core::text_char_to_line(doc->text, doc->selection.head).value();
            editor_scroll_to_offset(window, line, KeepVisible::No, 0.5F);
        }
        return true;
    // Together with the empty result of `editor_command_action`, this is how an id is reported as
    // not belonging to the editor.
    default:
        return false;
    }
}

} // namespace

// The configuration is read on each call, so a replaced one takes effect with the next action. The
// switches are matched by position, so their order here must follow the field order of
// `AutoPairOptions`.
core::AutoPairOptions editor_typing_options(const WindowState& window)
{
    const config::Config& config = *window.config;
    return {config.editor_auto_pair_brackets, config.editor_auto_pair_quotes,
            config.editor_auto_pair_cjk};
}

// Keeps one row of the old page in sight: 20 rows give a step of 19. With a single row the
// difference is 0 and is raised to 1, otherwise the page keys would not move at all.
std::uint64_t editor_page_step(const WindowState& window)
{
    const std::uint64_t rows = editor_view_rows(window);
    return std::max<std::uint64_t>(rows - 1, 1);
}

// Changes nothing in the window, so it can also be used just to learn what a command would do. The
// window supplies only the held modifiers and, for the escape commands, whether there is a
// selection.
std::optional<EditorAction> editor_command_action(const WindowState& window, CommandId id)
{
    // Only the line start and line end commands look at this. The plain cursor commands pass
    // `false` and move without extending even while Shift is down.
    const bool shift = (window.input.modifiers & modifier::shift) != 0;
    switch (id) {
    case CommandId::Undo:
        return EditorAction::of(ActionKind::Undo);
    case CommandId::Redo:
        return EditorAction::of(ActionKind::Redo);
    case CommandId::SelectAll:
        return EditorAction::of(ActionKind::SelectAll);
    case CommandId::ToggleComment:
        return EditorAction::of(ActionKind::ToggleComment);
    case CommandId::DeleteLine:
        return EditorAction::of(ActionKind::DeleteLine);
    case CommandId::DeleteAllLeft:
        return EditorAction::of(ActionKind::DeleteAllLeft);
    case CommandId::DeleteAllRight:
        return EditorAction::of(ActionKind::DeleteAllRight);
    // These run as their named key would, so they build the key's action.
    case CommandId::CursorLeft:
        return with_select(ActionKind::Left, false);
    case CommandId::CursorRight:
        return with_select(ActionKind::Right, false);
    case CommandId::CursorUp:
        return with_select(ActionKind::Up, false);
    case CommandId::CursorDown:
        return with_select(ActionKind::Down, false);
    case CommandId::CursorHome:
        return with_select(ActionKind::Home, false);
    case CommandId::CursorEnd:
        return with_select(ActionKind::End, false);
    case CommandId::DeleteLeft:
        return EditorAction::of(ActionKind::DeleteLeft);
    case CommandId::DeleteRight:
        return EditorAction::of(ActionKind::DeleteRight);
    case CommandId::CursorLineStart:
        return with_select(ActionKind::LineStart, shift);
    case CommandId::CursorLineEnd:
        return with_select(ActionKind::LineEnd, shift);
    case CommandId::TransposeLetters:
        return EditorAction::of(ActionKind::TransposeLetters);
    case CommandId::InsertLineBreak:
        return EditorAction::of(ActionKind::InsertLineBreak);
    case CommandId::InsertLineBelow:
        return with_direction(ActionKind::InsertLine, core::LineDirection::Down);
    case CommandId::InsertLineAbove:
        return with_direction(ActionKind::InsertLine, core::LineDirection::Up);
    case CommandId::IndentLines:
        return EditorAction::of(ActionKind::IndentLines);
    case CommandId::OutdentLines:
        return EditorAction::of(ActionKind::OutdentLines);
    case CommandId::MoveLinesUp:
        return with_direction(ActionKind::MoveLines, core::LineDirection::Up);
    case CommandId::MoveLinesDown:
        return with_direction(ActionKind::MoveLines, core::LineDirection::Down);
    case CommandId::CopyLinesUp:
        return with_direction(ActionKind::CopyLines, core::LineDirection::Up);
    case CommandId::CopyLinesDown:
        return with_direction(ActionKind::CopyLines, core::LineDirection::Down);
    case CommandId::JoinLines:
        return EditorAction::of(ActionKind::JoinLines);
    case CommandId::ExpandSelection:
        return EditorAction::of(ActionKind::ExpandSelection);
    case CommandId::ShrinkSelection:
        return EditorAction::of(ActionKind::ShrinkSelection);
    case CommandId::JumpToBracket:
        return EditorAction::of(ActionKind::JumpToBracket);
    case CommandId::TransformToUppercase:
        return with_case(core::CaseVariant::Upper);
    case CommandId::TransformToLowercase:
        return with_case(core::CaseVariant::Lower);
    case CommandId::TransformToTitlecase:
        return with_case(core::CaseVariant::Title);
    case CommandId::SortLinesAscending:
        return with_order(core::SortOrder::Ascending);
    case CommandId::SortLinesDescending:
        return with_order(core::SortOrder::Descending);
    case CommandId::TrimTrailingWhitespace:
        return EditorAction::of(ActionKind::TrimTrailingWhitespace);
    case CommandId::UnescapeUnicode:
        return with_scope(window, ActionKind::UnescapeUnicode);
    case CommandId::EscapeUnicode:
        return with_scope(window, ActionKind::EscapeUnicode);
    case CommandId::PrettyPrintJson:
        return with_layout(core::JsonLayout::Pretty);
    case CommandId::MinifyJson:
        return with_layout(core::JsonLayout::Compact);
    // No action for this id, which sends `editor_command` on to `cursor_command`. An id added to
    // the editor needs a case in one of the two switches.
    default:
        return std::nullopt;
    }
}

void editor_apply_action(WindowState& window, EditorAction action)
{
    // An open rename sees the action before the document does. If it takes it, nothing below runs;
    // if not, the action goes on as usual.
    if (window.editing.rename && inline_rename_take_action(window, action))
        return;
    const std::uint64_t page_step = editor_page_step(window);
    editor::Document* doc = editor_active_document(window);
    // Dropped without a notice: there is nothing to edit, the text has not arrived yet, or the tab
    // shows no text.
    if (doc == nullptr || doc->load_pending || !editor::doc_has_text_view(*doc))
        return;
    // Motions are put to the guard as well, not just edits, so it has to let them through on a
    // locked document.
    if (std::optional<Failure> refusal = editor::doc_edit_guard(*doc, action)) {
        show_notice(window, i18n::format_failure_current(*refusal));
        return;
    }
    const std::uint64_t tab_width = editor::doc_tab_width(*doc, 4);
    // Both values must be read before the action is applied: the line count decides on the refresh
    // and renumbering, the version on the find bar.
    const std::size_t lines_before = core::text_len_lines(doc->text);
    const std::uint64_t version_before = doc->version;
    core::doc_apply_action(*doc, action, page_step, tab_width, editor_typing_options(window));
    // Typing a letter inside a line leaves the count alone and skips the refresh; Enter, taking 4
    // lines to 5, brings it about.
    if (core::text_len_lines(doc->text) != lines_before) {
        refresh_window_state(window);
        // Looked up again because the refresh works on the whole window; the checks below rely on
        // this newer pointer and allow for null.
        doc = editor_active_document(window);
        // Undo and redo must leave the text just as the history had it, and renumbering would put
        // a fresh edit on top of what was restored.
        const bool history_step =
            action.kind == ActionKind::Undo || action.kind == ActionKind::Redo;
        if (doc != nullptr && !history_step && renumbers_lists(window, *doc))
            md_renumber_ordered_lists(*doc, version_before);
    }
    // The find bar's matches follow the text.
    if (doc != nullptr && doc->version != version_before)
        find_bar_upkeep(window);
    // From here on the steps run for motions too, since the caret may have left the view without
    // any change of text.
    editor_reveal_caret(window);
    // Restarts the blink in its visible phase, so the caret does not vanish while the user types
    // or moves it.
    window.input.blink_start = window.clock->now();
    window.input.caret_on = true;
    mark_redraw(window);
    tree_start_pending_scans(window);
}

// For example, Undo yields an action and returns true even if the guard then refuses it, Copy
// yields none and is handled by `cursor_command`, and NewFile is known to neither and returns
// false.
bool editor_command(WindowState& window, CommandId id)
{
    if (std::optional<EditorAction> action = editor_command_action(window, id)) {
        editor_apply_action(window, std::move(*action));
        return true;
    }
    return cursor_command(window, id);
}

} // namespace quorv::app
