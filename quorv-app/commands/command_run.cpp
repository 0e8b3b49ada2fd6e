#include "quorv-app/commands/command_run.h"

#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/commands/command_handlers.h"
#include "quorv-app/editor_commands/clipboard.h"
#include "quorv-app/editor_commands/editor_state.h"
#include "quorv-app/editor_commands/inline_rename.h"
#include "quorv-app/fields/field_commands.h"
#include "quorv-app/text_field/text_field.h"

#include <optional>
#include <string>
#include <utility>

namespace quorv::app {

namespace {

/// Every handled command asks for a repaint and lets the file tree scans it queued start.
bool finish(WindowState& window)
{
    mark_redraw(window);
    tree_start_pending_scans(window);
    return true;
}

/// The field's selection goes to the clipboard; Cut also deletes it. Nothing for an empty
/// selection or a masked field.
void field_cut_copy(WindowState& window, TextField& field, bool cut)
{
    std::optional<std::string> text = text_field_cut_copy(field, cut);
    if (!text)
        return;
    (void)clipboard_write_text(window.editing.clipboard, std::move(*text), true);
    if (cut)
        field_edited_followup(window);
}

/// The clipboard's text at the caret of the focused field; without a system clipboard the
/// window's own copy. The text may arrive later: it goes into the field focused then, and only
/// when the focus is still in the area that asked.
void field_paste(WindowState& window)
{
    const FocusArea area = window.focus;
    clipboard_read(
        window, ClipboardRequest{}, [area](WindowState& window, ClipboardReadResult read) {
            TextField* field = focused_text_field(window);
            if (read.status != ClipboardReadStatus::Ok || window.focus != area || field == nullptr)
                return;
            field_type_text(window, *field, read.bytes);
        });
}

/// A focused text field takes the clipboard, undo and select-all commands, so that they never
/// reach the document behind it. None for commands the field leaves alone.
std::optional<bool> run_in_field(WindowState& window, CommandId id)
{
    TextField* field = focused_text_field(window);
    if (field == nullptr)
        return std::nullopt;
    const bool terminal_field = window.focus == FocusArea::TerminalFindField ||
                                window.focus == FocusArea::TerminalRenameField;
    switch (id) {
    case CommandId::Undo:
    case CommandId::Redo:
        field_command_undo_redo(window, *field, id == CommandId::Undo);
        return true;
    case CommandId::Cut:
    case CommandId::Copy:
        field_cut_copy(window, *field, id == CommandId::Cut);
        return true;
    case CommandId::Paste:
        field_paste(window);
        return true;
    case CommandId::SelectAll:
        field_command_select_all(window, *field);
        return true;
    case CommandId::TerminalCopy:
        if (!terminal_field)
            return std::nullopt;
        field_cut_copy(window, *field, false);
        return true;
    case CommandId::TerminalPaste:
        if (!terminal_field)
            return std::nullopt;
        field_paste(window);
        return true;
    default:
        return std::nullopt;
    }
}

/// Views that take a command over before its handler runs: the language-server rename box
/// (committed first by any command that is not an edit inside it), a focused section of the
/// combined changes view, the Vim engine's copy, a diff view's sides, and the working file
/// behind a diff tab. The window holds none of these views yet, so commands go on.
std::optional<bool> run_in_view(WindowState& /*window*/, CommandId /*id*/)
{
    return std::nullopt;
}

/// With the terminal focused, Copy and Select All act on its text; without a terminal session
/// there is nothing to act on.
std::optional<bool> run_in_terminal(WindowState& window, CommandId id)
{
    if (window.focus != FocusArea::Terminal)
        return std::nullopt;
    if (id == CommandId::Copy || id == CommandId::SelectAll)
        return false;
    return std::nullopt;
}

/// The commands that edit the name a running inline rename types; any other command keeps the
/// new name first, so that it runs on the renamed text instead of ending the rename unrun.
bool edits_renamed_name(CommandId id)
{
    switch (id) {
    case CommandId::Undo:
    case CommandId::Redo:
    case CommandId::Cut:
    case CommandId::Copy:
    case CommandId::Paste:
    case CommandId::SelectAll:
    case CommandId::MarkdownPastePlain:
    case CommandId::DeleteAllLeft:
    case CommandId::CursorLeft:
    case CommandId::CursorRight:
    case CommandId::CursorHome:
    case CommandId::CursorEnd:
    case CommandId::DeleteLeft:
    case CommandId::DeleteRight:
    case CommandId::DeleteAllRight:
    case CommandId::LspRename:
        return true;
    default:
        return false;
    }
}

} // namespace

bool command_run(WindowState& window, CommandId id)
{
    if (!command_available(window, id))
        return false;
    if (const std::optional<bool> handled = run_in_field(window, id))
        return *handled && finish(window);
    if (window.editing.rename && !edits_renamed_name(id))
        inline_rename_commit(window);
    if (const std::optional<bool> handled = run_in_view(window, id))
        return *handled && finish(window);
    if (const std::optional<bool> handled = run_in_terminal(window, id))
        return *handled && finish(window);
    return command_handler_run(window, id) && finish(window);
}

} // namespace quorv::app
