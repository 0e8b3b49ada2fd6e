#pragma once

#include "quorv-app/command_id.h"

#include <array>

// The commands on the active document's file and its other versions: Save As, comparing with
// the clipboard or the saved file, copying changes out of a compare tab (with Undo and Redo of
// those copies there), the local history and going to definitions.
namespace quorv::app {

struct WindowState;

inline constexpr std::array document_tool_commands{
    CommandId::SaveAs,         CommandId::CompareWithClipboard, CommandId::CompareWithSaved,
    CommandId::DiffCopyToLeft, CommandId::DiffCopyToRight,      CommandId::Undo,
    CommandId::Redo,           CommandId::LocalHistory,         CommandId::GoToDefinition,
    CommandId::FindReferences,
};

/// Runs one of `document_tool_commands`; false when it does not apply (Undo and Redo outside
/// a compare tab, copies outside one), so that the command goes on to the editor.
bool document_tool_command(WindowState& window, CommandId id);

} // namespace quorv::app
