/*
 * Routes one command id to the function that carries it out. Commands that open a prompt, a menu
 * or a search report true once called, whatever comes of them. Copying a hunk and undoing such a
 * copy pass on their own answer instead, so false can also come from a listed command.
 */
#include "quorv-app/compare/document_tools.h"

#include "quorv-app/compare/compare_commands.h"
#include "quorv-app/compare/history_view.h"
#include "quorv-app/definitions/definitions.h"
#include "quorv-app/save/save_document.h"

namespace quorv::app {

bool document_tool_command(WindowState& window, CommandId id)
{
    switch (id) {
    case CommandId::SaveAs:
        save_as_prompt_open(window);
        return true;
    case CommandId::CompareWithClipboard:
        cmd_compare_with_clipboard(window);
        return true;
    case CommandId::CompareWithSaved:
        cmd_compare_with_saved(window);
        return true;
    case CommandId::DiffCopyToLeft:
    case CommandId::DiffCopyToRight:
        // Side 0 is the left text and side 1 the right.
        return compare_copy_hunk(window, id == CommandId::DiffCopyToLeft ? 0 : 1);
    case CommandId::Undo:
    case CommandId::Redo:
        return compare_copy_undo(window, id == CommandId::Redo);
    case CommandId::LocalHistory:
        cmd_local_history(window);
        return true;
    case CommandId::GoToDefinition:
        cmd_go_to_definition(window);
        return true;
    case CommandId::FindReferences:
        cmd_find_references(window);
        return true;
    default:
        return false;
    }
}

} // namespace quorv::app
