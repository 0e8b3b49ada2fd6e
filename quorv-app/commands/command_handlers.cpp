/*
 * Binds command ids to handler functions through a table built at compile time and runs the one
 * found for a given id. `command_run` gets here after a focused text field and the terminal have
 * had their chance at the command. `command_handler_run` uses the id's numeric value as an index
 * and calls the entry with the window and the id, which a handler serving several commands uses to
 * choose its variant. The handler's bool travels back to `command_run`: true brings a repaint and
 * starts pending tree scans, false leaves the key free for another use. Some table ranges and
 * number calculations rest on the order of the `CommandId` enumerators, so reordering that enum
 * can rebind commands without a compile error.
 */
#include "quorv-app/commands/command_handlers.h"

#include "quorv-app/app/notice.h"
#include "quorv-app/app/refresh.h"
#include "quorv-app/app/window_request.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/commands/file_commands.h"
#include "quorv-app/commands/view_commands.h"
#include "quorv-app/compare/document_tools.h"
#include "quorv-app/disk_sync/disk_sync.h"
#include "quorv-app/editor_commands/document_commands.h"
#include "quorv-app/editor_commands/caret.h"
#include "quorv-app/editor_commands/editor_actions.h"
#include "quorv-app/find_bar/find_bar.h"
#include "quorv-app/editor_commands/inline_rename.h"
#include "quorv-app/input/font_size.h"
#include "quorv-app/picker/picker.h"
#include "quorv-app/pointer/sidebar_drag.h"
#include "quorv-app/save/save_document.h"
#include "quorv-app/settings_write/word_wrap_toggle.h"
#include "quorv-app/fields/field_commands.h"
#include "quorv-app/panes/fold_clicks.h"
#include "quorv-app/app/window_queries.h"
#include "quorv-app/workspace/file_dialog.h"
#include "quorv-app/workspace/open_road.h"
#include "quorv-app/workspace/pane_commands.h"
#include "quorv-app/tabs/tab_actions.h"
#include "quorv-app/workspace/tab_switch.h"
#include "quorv-editor/layout/folds.h"
#include "quorv-editor/panes/panes.h"
#include "quorv-editor/view/fold_ops.h"
#include "quorv-i18n/localization.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace quorv::app {

namespace {

using Handler = bool (*)(WindowState& window, CommandId id);

// Serves the ids in `editor_command_ids` directly and is also the fallback of `run_document_tool`,
// so its result has to pass through unchanged.
bool run_editor_command(WindowState& window, CommandId id)
{
    return editor_command(window, id);
}

bool run_go_to_line(WindowState& window, CommandId /*id*/)
{
    return go_to_line_prompt_toggle(window);
}

/// A refused save explains itself in a notice; the command counts as handled either way.
bool run_save(WindowState& window, CommandId id)
{
    SaveRequest request;
    // Both save commands share this handler, and the id is the only thing that tells them apart:
    // Save leaves `raw` false.
    request.raw = id == CommandId::SaveWithoutFormatting;
    (void)save_active_document(window, request);
    return true;
}

/// Quitting, restarting and closing the window are the event loop's: they ask about unsaved
/// documents across windows and take windows down.
bool run_window_close(WindowState& window, CommandId id)
{
    // Without a request queue nobody could carry the request out, so the command is declined
    // instead of being taken without effect.
    if (!window.requests)
        return false;
    // CloseWindow is what remains when the id is neither Quit nor Restart, so a further id bound
    // to this handler would close the window unless it gets its own test here.
    const WindowRequest::Kind kind = id == CommandId::Quit      ? WindowRequest::Kind::Quit
                                     : id == CommandId::Restart ? WindowRequest::Kind::Restart
                                                                : WindowRequest::Kind::CloseWindow;
    // The request is only queued, and the window number in it says which window asked.
    // `command_run` still uses the window after this handler returns, to mark the repaint and
    // start scans, so the window must not be taken down from here.
    push_window_request(*window.requests, make_window_request(kind, {}, window.number));
    return true;
}

bool run_unsplit(WindowState& window, CommandId /*id*/)
{
    panes_join_all(window);
    return true;
}

bool run_pane_step(WindowState& window, CommandId id)
{
    // An id other than NextPane steps backwards; the table binds just NextPane and PreviousPane to
    // this handler.
    panes_focus_neighbour(window, id == CommandId::NextPane ? editor::PaneDirection::Next
                                                            : editor::PaneDirection::Previous);
    return true;
}

bool run_toggle_expanded(WindowState& window, CommandId /*id*/)
{
    panes_toggle_expanded(window);
    return true;
}

// Overlay pickers: the command picker, quick open and go to symbol, and the split commands the
// command picker is most often asked for.
bool run_picker(WindowState& window, CommandId id)
{
    return picker_command(window, id);
}

bool run_split(WindowState& window, CommandId id)
{
    // Two independent choices are read from four ids: the direction here, and below whether the
    // tab moves or the pane splits. MoveToSplitDown gives direction 1 and the move, SplitRight
    // gives direction 0 and the split.
    const bool down = id == CommandId::SplitDown || id == CommandId::MoveToSplitDown;
    const std::uint8_t direction = down ? 1 : 0;
    if (id == CommandId::MoveToSplitRight || id == CommandId::MoveToSplitDown)
        return pane_move_active_tab_to_split(window, direction);
    return pane_split_with_active_tab(window, direction);
}

// The find bar, word highlights and the inline rename. The commands that step or switch the
// find bar's options are declined while it is closed, so that their keys can go elsewhere.
bool run_find_bar(WindowState& window, CommandId id)
{
    // Read once before the switch, so the result of `action` reflects the bar as it was when the
    // command arrived, even if the action itself changes the bar.
    const bool open = window.editing.find_bar.open;
    // Runs the action only with the bar open and returns that same state. FindNext with a closed
    // bar therefore yields false, and `command_run` reports the key as not handled.
    const auto action = [&](FindBarAction code) {
        if (open)
            find_bar_action(window, code);
        return open;
    };
    switch (id) {
    case CommandId::Find:
    case CommandId::Replace:
        // Find and Replace do not go through `action`, because they have to work while the bar is
        // closed. The flag is true for Replace.
        find_bar_open(window, id == CommandId::Replace);
        return true;
    case CommandId::FindNext:
        return action(FindBarAction::Next);
    case CommandId::FindPrevious:
        return action(FindBarAction::Previous);
    case CommandId::ReplaceOne:
        return action(FindBarAction::ReplaceOne);
    case CommandId::ReplaceAll:
        return action(FindBarAction::ReplaceAll);
    case CommandId::ToggleCase:
        return action(FindBarAction::ToggleCase);
    case CommandId::ToggleWord:
        return action(FindBarAction::ToggleWord);
    case CommandId::ToggleRegex:
        return action(FindBarAction::ToggleRegex);
    // From here on the open state of the bar plays no part; these commands work on the document
    // and report their own result.
    case CommandId::SelectAllMatches:
        return cmd_select_all_matches(window);
    case CommandId::HighlightWord:
        return cmd_highlight_word(window);
    case CommandId::ClearWordHighlights:
        // With no highlights there is nothing to clear, and declining keeps the key available for
        // another binding.
        if (window.editing.word_highlights.empty())
            return false;
        cmd_clear_word_highlights(window);
        return true;
    case CommandId::LspRename:
        return inline_rename_start_at_caret(window);
    default:
        return false;
    }
}

// Folding from the keyboard: the fold headed by the caret's line opens, or the scope that
// starts there folds.
bool run_toggle_fold(WindowState& window, CommandId /*id*/)
{
    // Null means there is no text document to fold, so the command is declined.
    editor::Document* doc = editor_text_document(window);
    if (doc == nullptr)
        return false;
    const std::uint64_t line = core::text_char_to_line(doc->text, doc->selection.head).value();
    // A missing setting counts as 4, and the result is held to 1 through 16: a width of 0 becomes
    // 1 and a width of 40 becomes 16. The folding code thus never receives a zero width.
    const std::uint64_t tab_width = std::clamp<std::uint64_t>(
        editor::doc_tab_width(*doc, window.config->editor_tab_width.value_or(4)), 1, 16);
    return fold_toggle_line(window, *doc, line, tab_width, editor_view_rows(window));
}

// The other fold commands work around the caret line. A text too large for a rope cannot fold,
// which the user is told rather than left guessing.
bool run_fold_command(WindowState& window, CommandId id)
{
    editor::Document* doc = editor_text_document(window);
    if (doc == nullptr)
        return false;
    // A view that is not plain text ends the command as handled, with or without a notice. The
    // notice appears only when the text has no rope, since its message is about size and would
    // mislead for other kinds of view.
    if (!editor::doc_plain_text_view(*doc)) {
        if (doc->text.find_rope() == nullptr)
            show_notice(window, i18n::format_localized_message_current("editor-fold-large"));
        return true;
    }
    using editor::FoldAction;
    // These starting values belong to the FoldLevel commands, which reach the default branch and
    // set only `level`. The named commands replace the action and leave the level at 0.
    FoldAction action = FoldAction::FoldLevel;
    std::uint64_t level = 0;
    switch (id) {
    case CommandId::Fold:
        action = FoldAction::Fold;
        break;
    case CommandId::Unfold:
        action = FoldAction::Unfold;
        break;
    case CommandId::FoldRecursively:
        action = FoldAction::FoldRecursively;
        break;
    case CommandId::UnfoldRecursively:
        action = FoldAction::UnfoldRecursively;
        break;
    case CommandId::FoldAll:
        action = FoldAction::FoldAll;
        break;
    case CommandId::UnfoldAll:
        action = FoldAction::UnfoldAll;
        break;
    default:
        // Turns the id into a level counted from 1: FoldLevel1 gives 0 + 1 = 1 and FoldLevel3
        // gives 2 + 1 = 3. This needs the FoldLevel enumerators to be consecutive. An id added to
        // the range bound in `make_handlers` needs its own case above, or it would be taken for a
        // level.
        level =
            static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(CommandId::FoldLevel1) + 1;
        break;
    }
    // Computed as in `run_toggle_fold`. The two have to agree, or the same document would be
    // measured with different tab widths depending on the command used.
    const std::uint64_t tab_width = std::clamp<std::uint64_t>(
        editor::doc_tab_width(*doc, window.config->editor_tab_width.value_or(4)), 1, 16);
    // The window state is refreshed only when the call reports true, but the command counts as
    // handled in both cases. `run_toggle_fold` differs here: it hands back the result of its
    // toggle.
    if (editor::fold_command_apply(*doc, action, level, tab_width, editor_view_rows(window)))
        refresh_window_state(window);
    return true;
}

// Save As, compare tabs with their hunk copies (and Undo and Redo there), local history and
// definitions; what they decline goes to the editor's own commands.
bool run_document_tool(WindowState& window, CommandId id)
{
    // The order matters: the editor's command runs only if the tool returns false. Swapped, Undo
    // in a compare tab would be offered to the ordinary editor first.
    return document_tool_command(window, id) || run_editor_command(window, id);
}

// The editor font size steps; at a limit the key is still taken.
bool run_font_size(WindowState& window, CommandId id)
{
    (void)font_size_step(window, id == CommandId::IncreaseFontSize   ? ZoomDirection::In
                                 : id == CommandId::DecreaseFontSize ? ZoomDirection::Out
                                                                     : ZoomDirection::Reset);
    return true;
}

// Closing the active tab, asking first about unsaved changes.
bool run_close_tab(WindowState& window, CommandId /*id*/)
{
    const std::optional<std::size_t> index = active_tab_index(window);
    // No active tab means nothing to close, so the key can go elsewhere.
    if (!index)
        return false;
    tab_close_at(window, *index);
    // True says the request was taken, not that the tab is gone, because a question about unsaved
    // changes may come first.
    return true;
}

// Toggle Word Wrap: the setting flips at once and is written once the keys pause.
bool run_toggle_word_wrap(WindowState& window, CommandId /*id*/)
{
    word_wrap_toggle(window);
    return true;
}

// Moving between tabs from the keyboard, and a new untitled tab.
bool run_tab_step(WindowState& window, CommandId id)
{
    // The flag is the direction, true for NextTab and false for PreviousTab, and the result of the
    // step is passed on.
    return tab_step(window, id == CommandId::NextTab);
}

bool run_tab_number(WindowState& window, CommandId id)
{
    // Tab numbers start at 1: FocusTab1 gives 0 + 1 = 1 and FocusTab9 gives 8 + 1 = 9. The nine
    // enumerators must stay consecutive for this and for the loop in `make_handlers`.
    return tab_go_to_number(window, static_cast<std::size_t>(id) -
                                        static_cast<std::size_t>(CommandId::FocusTab1) + 1);
}

bool run_reopen_closed(WindowState& window, CommandId /*id*/)
{
    // The key is taken whether or not a tab comes back.
    reopen_closed_tab(window);
    return true;
}

bool run_tab_switch(WindowState& window, CommandId id)
{
    // SwitchTab passes true and SwitchTabBack false, so the two differ only in direction.
    return tab_switch(window, id == CommandId::SwitchTab);
}

// Open…: the desktop's file chooser, or the path prompt without one.
bool run_open_file(WindowState& window, CommandId /*id*/)
{
    open_file_dialog(window);
    return true;
}

bool run_toggle_sidebar(WindowState& window, CommandId /*id*/)
{
    sidebar_toggle(window);
    return true;
}

bool run_new_file(WindowState& window, CommandId /*id*/)
{
    tab_new_untitled(window);
    return true;
}

// Indentation of the active document.
bool run_indentation(WindowState& window, CommandId id)
{
    switch (id) {
    case CommandId::IndentUsingSpaces:
    case CommandId::IndentUsingTabs:
        // The flag is true for tabs and false for spaces, here and in the conversion below.
        cmd_indent_using(window, id == CommandId::IndentUsingTabs);
        break;
    case CommandId::ConvertIndentationToSpaces:
    case CommandId::ConvertIndentationToTabs:
        cmd_convert_indentation(window, id == CommandId::ConvertIndentationToTabs);
        break;
    // DetectIndentation lands here. The table binds a whole range of ids to this handler, so an
    // enumerator inserted into that range would also run detection until it has its own case.
    default:
        cmd_detect_indentation(window);
        break;
    }
    return true;
}

bool run_bookmark(WindowState& window, CommandId id)
{
    switch (id) {
    case CommandId::ToggleBookmark:
        cmd_bookmark_set(window, editor::BookmarkSet::Toggle);
        break;
    case CommandId::NextBookmark:
    case CommandId::PreviousBookmark:
        cmd_bookmark_step(window, id == CommandId::NextBookmark);
        break;
    case CommandId::ListBookmarks:
        cmd_bookmark_list(window);
        break;
    // ClearBookmarks lands here, and so would an id newly inserted between ToggleBookmark and
    // ClearBookmarks. Such an id needs a case of its own, or it would clear the user's bookmarks.
    default:
        cmd_bookmark_clear(window);
        break;
    }
    return true;
}

bool run_cut_to_line_end(WindowState& window, CommandId /*id*/)
{
    cmd_cut_to_line_end(window);
    return true;
}

bool run_theme(WindowState& window, CommandId id)
{
    // ThemeAuto is the remaining case once dark and light are ruled out.
    theme_mode_set(window, id == CommandId::ThemeDark    ? ThemeMode::Dark
                           : id == CommandId::ThemeLight ? ThemeMode::Light
                                                         : ThemeMode::Auto);
    return true;
}

bool run_view_switch(WindowState& window, CommandId id)
{
    switch (id) {
    case CommandId::ToggleWhitespace:
        whitespace_toggle(window);
        break;
    case CommandId::ToggleMinimap:
        view_switch_toggle(window, ViewSwitch::Minimap);
        break;
    case CommandId::ToggleLineNumbers:
        view_switch_toggle(window, ViewSwitch::LineNumbers);
        break;
    case CommandId::ToggleStatusBar:
        view_switch_toggle(window, ViewSwitch::StatusBar);
        break;
    // ToggleStickyScroll is the one id bound to this handler without a case above.
    default:
        view_switch_toggle(window, ViewSwitch::StickyScroll);
        break;
    }
    return true;
}

bool run_read_only(WindowState& window, CommandId id)
{
    // The first command toggles through its own function, while the second inverts the window's
    // `read_only_all` flag: if it is false now, true is set.
    if (id == CommandId::ToggleReadOnly)
        cmd_read_only_toggle(window);
    else
        cmd_read_only_all_set(window, !window.docs.read_only_all);
    return true;
}

bool run_save_all(WindowState& window, CommandId /*id*/)
{
    save_all_tabs(window);
    return true;
}

bool run_close_tabs(WindowState& window, CommandId id)
{
    // CloseAllTabs uses the same function with false; only CloseOtherTabs passes true.
    tabs_close_others(window, id == CommandId::CloseOtherTabs);
    return true;
}

bool run_new_window(WindowState& window, CommandId /*id*/)
{
    new_window_request(window);
    return true;
}

bool run_always_on_top(WindowState& window, CommandId /*id*/)
{
    // As with closing a window, the change is carried out through the request queue, so without a
    // queue the command is declined.
    if (!window.requests)
        return false;
    push_window_request(*window.requests, make_window_request(WindowRequest::Kind::ToggleAlwaysOnTop,
                                                              {}, window.number));
    return true;
}

bool run_copy_path(WindowState& window, CommandId id)
{
    // The id goes along because the four copy commands share this handler and the callee has to
    // tell them apart.
    copy_path_command(window, id);
    return true;
}

// Reload from Disk: every open file is read again; unsaved edits give way as one undo step.
bool run_reload_from_disk(WindowState& window, CommandId /*id*/)
{
    reload_from_disk(window);
    return true;
}

// Character filter of the go-to-offset prompt. The x lets a prefixed offset such as 0x1F be typed;
// an uppercase X is refused. Each character is judged alone, so the filter says nothing about
// whether the whole text is a valid number.
bool is_hex_digit_or_x(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == 'x';
}

/// The commands `editor_command` runs: editor actions and the cursor, clipboard and
/// navigation commands.
constexpr std::array editor_command_ids{
    CommandId::Undo,
    CommandId::Redo,
    CommandId::Cut,
    CommandId::Copy,
    CommandId::Paste,
    CommandId::SelectAll,
    CommandId::ToggleComment,
    CommandId::DeleteLine,
    CommandId::DeleteAllLeft,
    CommandId::CursorLeft,
    CommandId::CursorRight,
    CommandId::CursorUp,
    CommandId::CursorDown,
    CommandId::CursorHome,
    CommandId::CursorEnd,
    CommandId::CursorLineStart,
    CommandId::CursorLineEnd,
    CommandId::DeleteLeft,
    CommandId::DeleteRight,
    CommandId::DeleteAllRight,
    CommandId::TransposeLetters,
    CommandId::InsertLineBreak,
    CommandId::InsertLineBelow,
    CommandId::InsertLineAbove,
    CommandId::ScrollToCenter,
    CommandId::IndentLines,
    CommandId::OutdentLines,
    CommandId::MoveLinesUp,
    CommandId::MoveLinesDown,
    CommandId::CopyLinesUp,
    CommandId::CopyLinesDown,
    CommandId::JoinLines,
    CommandId::ExpandSelection,
    CommandId::ShrinkSelection,
    CommandId::AddCursorAbove,
    CommandId::AddCursorBelow,
    CommandId::AddNextOccurrence,
    CommandId::SkipToNextOccurrence,
    CommandId::SelectAllOccurrences,
    CommandId::RemoveSecondaryCursors,
    CommandId::AddCursorsToLineEnds,
    CommandId::CursorUndo,
    CommandId::CursorRedo,
    CommandId::ColumnSelectUp,
    CommandId::ColumnSelectDown,
    CommandId::ColumnSelectLeft,
    CommandId::ColumnSelectRight,
    CommandId::JumpToBracket,
    CommandId::TransformToUppercase,
    CommandId::TransformToLowercase,
    CommandId::TransformToTitlecase,
    CommandId::SortLinesAscending,
    CommandId::SortLinesDescending,
    CommandId::TrimTrailingWhitespace,
    CommandId::UnescapeUnicode,
    CommandId::EscapeUnicode,
    CommandId::PrettyPrintJson,
    CommandId::MinifyJson,
    CommandId::GoBack,
    CommandId::GoForward,
};

// Does no range check itself. At run time the callers compare the result with the table size
// first, while in `make_handlers` an index outside the table cannot be part of a constant
// expression and stops the build.
constexpr std::size_t index_of(CommandId id)
{
    return static_cast<std::size_t>(id);
}

// Later assignments replace earlier ones, so the order of the steps counts. An id found both in
// `editor_command_ids` and in `document_tool_commands` ends up with `run_document_tool`, which
// still falls back to the editor; the reverse order would cut the document tools off.
constexpr std::array<Handler, command_count> make_handlers()
{
    // The braces set each entry to null, which is how a command without a handler is recognised
    // later.
    std::array<Handler, command_count> table{};
    for (const CommandId id : editor_command_ids)
        table[index_of(id)] = run_editor_command;
    table[index_of(CommandId::CutToLineEnd)] = run_cut_to_line_end;
    // Inclusive range over the enum's declaration order: whatever lies between the two named ids
    // is bound, including enumerators added there later. The bookmark, fold and tab number loops
    // work the same way.
    for (std::size_t i = index_of(CommandId::IndentUsingSpaces);
         i <= index_of(CommandId::DetectIndentation); ++i)
        table[i] = run_indentation;
    for (std::size_t i = index_of(CommandId::ToggleBookmark);
         i <= index_of(CommandId::ClearBookmarks); ++i)
        table[i] = run_bookmark;
    for (const CommandId id : {CommandId::ThemeAuto, CommandId::ThemeLight, CommandId::ThemeDark})
        table[index_of(id)] = run_theme;
    // Listed one by one, so these ids need not be neighbours in the enum.
    for (const CommandId id :
         {CommandId::ToggleWhitespace, CommandId::ToggleMinimap, CommandId::ToggleLineNumbers,
          CommandId::ToggleStatusBar, CommandId::ToggleStickyScroll})
        table[index_of(id)] = run_view_switch;
    table[index_of(CommandId::ToggleReadOnly)] = run_read_only;
    table[index_of(CommandId::ToggleReadOnlyAll)] = run_read_only;
    table[index_of(CommandId::SaveAll)] = run_save_all;
    table[index_of(CommandId::CloseOtherTabs)] = run_close_tabs;
    table[index_of(CommandId::CloseAllTabs)] = run_close_tabs;
    table[index_of(CommandId::NewWindow)] = run_new_window;
    table[index_of(CommandId::ToggleAlwaysOnTop)] = run_always_on_top;
    for (const CommandId id : {CommandId::CopyPath, CommandId::CopyRelativePath,
                               CommandId::CopyFileName, CommandId::CopyActivePath})
        table[index_of(id)] = run_copy_path;
    table[index_of(CommandId::GoToLine)] = run_go_to_line;
    table[index_of(CommandId::Save)] = run_save;
    table[index_of(CommandId::SaveWithoutFormatting)] = run_save;
    table[index_of(CommandId::Quit)] = run_window_close;
    table[index_of(CommandId::CloseWindow)] = run_window_close;
    table[index_of(CommandId::Restart)] = run_window_close;
    table[index_of(CommandId::Unsplit)] = run_unsplit;
    table[index_of(CommandId::NextPane)] = run_pane_step;
    table[index_of(CommandId::PreviousPane)] = run_pane_step;
    table[index_of(CommandId::ToggleExpandedPane)] = run_toggle_expanded;
    // Folding from the keyboard.
    table[index_of(CommandId::ToggleFold)] = run_toggle_fold;
    // The test keeps the `run_toggle_fold` entry set just above from being overwritten if
    // ToggleFold lies inside this range.
    for (std::size_t i = index_of(CommandId::Fold); i <= index_of(CommandId::FoldLevel7); ++i)
        if (i != index_of(CommandId::ToggleFold))
            table[i] = run_fold_command;
    // Editor font size.
    table[index_of(CommandId::IncreaseFontSize)] = run_font_size;
    table[index_of(CommandId::DecreaseFontSize)] = run_font_size;
    table[index_of(CommandId::ResetFontSize)] = run_font_size;
    // Toggle Word Wrap.
    table[index_of(CommandId::ToggleWordWrap)] = run_toggle_word_wrap;
    // Find bar, word highlights and the inline rename.
    for (const CommandId id :
         {CommandId::Find, CommandId::Replace, CommandId::FindNext, CommandId::FindPrevious,
          CommandId::HighlightWord, CommandId::ClearWordHighlights, CommandId::ReplaceOne,
          CommandId::ReplaceAll, CommandId::SelectAllMatches, CommandId::ToggleCase,
          CommandId::ToggleWord, CommandId::ToggleRegex, CommandId::LspRename})
        table[index_of(id)] = run_find_bar;
    // Overlay pickers.
    table[index_of(CommandId::ShowCommands)] = run_picker;
    table[index_of(CommandId::QuickOpen)] = run_picker;
    table[index_of(CommandId::GoToSymbol)] = run_picker;
    table[index_of(CommandId::SplitRight)] = run_split;
    table[index_of(CommandId::SplitDown)] = run_split;
    table[index_of(CommandId::MoveToSplitRight)] = run_split;
    table[index_of(CommandId::MoveToSplitDown)] = run_split;
    // Save As, compare tabs, local history and definitions.
    for (const CommandId id : document_tool_commands)
        table[index_of(id)] = run_document_tool;
    // Closing the active tab.
    table[index_of(CommandId::CloseTab)] = run_close_tab;
    // Moving between tabs, and a new untitled tab.
    table[index_of(CommandId::NextTab)] = run_tab_step;
    table[index_of(CommandId::PreviousTab)] = run_tab_step;
    for (std::size_t i = index_of(CommandId::FocusTab1); i <= index_of(CommandId::FocusTab9); ++i)
        table[i] = run_tab_number;
    table[index_of(CommandId::SwitchTab)] = run_tab_switch;
    table[index_of(CommandId::SwitchTabBack)] = run_tab_switch;
    table[index_of(CommandId::ReopenClosed)] = run_reopen_closed;
    table[index_of(CommandId::NewFile)] = run_new_file;
    table[index_of(CommandId::OpenFile)] = run_open_file;
    table[index_of(CommandId::ToggleSidebar)] = run_toggle_sidebar;
    // Recent files are chosen in the picker, unlike OpenFile, which goes to the file dialog.
    table[index_of(CommandId::OpenRecentFile)] = run_picker;
    table[index_of(CommandId::ReloadFromDisk)] = run_reload_from_disk;
    return table;
}

// Being constexpr, the table is complete before any code runs and cannot change afterwards, so
// looking up a command needs no setup call.
constexpr std::array<Handler, command_count> handlers = make_handlers();

} // namespace

bool command_handler_run(WindowState& window, CommandId id)
{
    const std::size_t index = index_of(id);
    // The bound is tested first because the second test already reads the entry. An id at or
    // beyond `command_count`, or one whose entry stayed null, is reported as not handled.
    if (index >= handlers.size() || handlers[index] == nullptr)
        return false;
    return handlers[index](window, id);
}

bool command_has_handler(CommandId id)
{
    const std::size_t index = index_of(id);
    // Tells only that an entry exists. The handler may still decline when run, as
    // ClearWordHighlights does when there are no highlights.
    return index < handlers.size() && handlers[index] != nullptr;
}

// Returns true on each path, even when nothing opens or closes, so the key of this command is not
// passed on.
bool go_to_line_prompt_toggle(WindowState& window)
{
    const PromptTag tag = window.prompt.kind.tag;
    // The tag alone is not enough, since it is read whether or not a prompt is open. Either of the
    // two prompts is closed, whichever document is now active; a prompt of another kind does not
    // count and the code goes on to open one.
    if (prompt_is_open(window) && (tag == PromptTag::GoToLine || tag == PromptTag::GoToOffset)) {
        prompt_close(window);
        // Puts the focus back into the editor, so that typing continues in the document once the
        // prompt is gone.
        window.focus = FocusArea::Editor;
        return true;
    }
    const std::optional<std::size_t> index = active_tab_index(window);
    if (!index)
        return true;
    // The index of the active tab is used directly as an index into the documents, so the two must
    // stay in step.
    const editor::Document* doc = &window.docs.docs[*index];
    // The hex view is tested first: a document that has one gets the offset prompt and is not
    // asked whether it is plain text.
    if (doc->hex_view != nullptr) {
        TextField field;
        // Has to be set before the field is moved into the prompt, because the local field is
        // given up there.
        field.filter = is_hex_digit_or_x;
        prompt_open(window, InputPromptKind{PromptTag::GoToOffset, {}, {}, false},
                    std::move(field));
    } else if (tab_is_plain_text(*doc)) {
        prompt_open(window, InputPromptKind{PromptTag::GoToLine, {}, {}, false},
                    go_to_line_field());
    }
    // Also reached when the document has no hex view and is not plain text; then no prompt opens.
    return true;
}

} // namespace quorv::app
