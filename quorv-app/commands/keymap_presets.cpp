/*
 * Turns fixed tables of key texts into the list of key bindings for a chosen keymap preset. Each
 * table row names a command, the context it works in and up to three key texts, and the texts are
 * parsed into key sequences when a list is asked for. Two presets are read straight from their own
 * table, while the eclipse one is laid over the idea table and takes from it only what does not
 * clash. The shared rows are then added wherever the preset has left the key free in that context,
 * and the result is sorted by context priority with mouse bindings behind keyboard ones. No state
 * is kept between calls, so each call builds a fresh list.
 */
#include "quorv-app/commands/keymap_presets.h"

#include <algorithm>
#include <array>

namespace quorv::app {
namespace {

/// One row of a preset table: its key texts give one binding each, in order.
struct PresetRow {
    // A command may have several rows, one for each context it works in. Copy, for instance, has
    // an Editor row and a FileTree row in the idea table, and each gives its own binding.
    CommandId command;
    // The context is part of what makes a binding distinct, so one key can serve several commands.
    // In the idea table ctrl+d means ChangesShowDiff in ChangesList and CopyLinesDown in Editor,
    // and neither row disturbs the other.
    BindingContext context;
    // Slots that a row leaves out are value-initialised to empty views, and table_bindings skips
    // those. A row written {"enter", "f4"} therefore gives two bindings, not three. The views
    // point at string literals, which live as long as the program, so nothing here owns or frees
    // text. A fourth key for one command needs a larger array or a second row with the same
    // command and context.
    std::array<std::string_view, 3> keys;
};

// This table serves two presets: it is the whole of the idea preset before the shared rows, and
// the base that eclipse_bindings draws from. A row added here also turns up under eclipse unless
// one of the filters there removes it. Row order matters where a key repeats within one context:
// f2 in Editor belongs to GitRewordCommit first and LspNextProblem second, and escape to
// RemoveSecondaryCursors and then ClearWordHighlights. Both bindings are kept, and later steps
// keep their order.
constexpr PresetRow idea_rows[] = {
    PresetRow{CommandId::MarkdownLink, BindingContext::MarkdownPreview, {"ctrl+k"}},
    PresetRow{CommandId::MarkdownBold, BindingContext::MarkdownPreview, {"ctrl+b"}},
    PresetRow{CommandId::MarkdownItalic, BindingContext::MarkdownPreview, {"ctrl+i"}},
    PresetRow{CommandId::MarkdownCode, BindingContext::MarkdownPreview, {"ctrl+shift+c"}},
    PresetRow{CommandId::MarkdownStrikethrough, BindingContext::MarkdownPreview, {"ctrl+shift+s"}},
    PresetRow{CommandId::RenameFile, BindingContext::FileTree, {"shift+f6"}},
    PresetRow{CommandId::DeleteFile, BindingContext::FileTree, {"delete"}},
    PresetRow{CommandId::OpenSelected, BindingContext::FileTree, {"enter", "f4"}},
    PresetRow{CommandId::FindInFolder, BindingContext::FileTree, {"ctrl+shift+f"}},
    PresetRow{CommandId::Copy, BindingContext::FileTree, {"ctrl+c"}},
    PresetRow{CommandId::ChangesShowDiff, BindingContext::ChangesList, {"ctrl+d"}},
    PresetRow{CommandId::ChangesOpenSource, BindingContext::ChangesList, {"f4"}},
    PresetRow{CommandId::ChangesRollback, BindingContext::ChangesList, {"ctrl+alt+z"}},
    PresetRow{CommandId::MaximizeTerminal, BindingContext::Everywhere, {"ctrl+shift+'"}},
    PresetRow{CommandId::NextError, BindingContext::Terminal, {"f2"}},
    PresetRow{CommandId::PreviousError, BindingContext::Terminal, {"shift+f2"}},
    PresetRow{CommandId::QuickOpen, BindingContext::Anywhere, {"ctrl+shift+n", "shift shift"}},
    PresetRow{CommandId::GoToSymbol, BindingContext::Anywhere, {"ctrl+f12"}},
    PresetRow{CommandId::GoToLine, BindingContext::Anywhere, {"ctrl+g"}},
    PresetRow{CommandId::GoToDefinition, BindingContext::Editor, {"ctrl+b"}},
    PresetRow{CommandId::FindReferences, BindingContext::Editor, {"alt+f7"}},
    PresetRow{CommandId::GoBack, BindingContext::Anywhere, {"ctrl+alt+left"}},
    PresetRow{CommandId::GoForward, BindingContext::Anywhere, {"ctrl+alt+right"}},
    PresetRow{CommandId::ShowCommands, BindingContext::Anywhere, {"ctrl+shift+a"}},
    PresetRow{CommandId::Settings, BindingContext::Anywhere, {"ctrl+alt+s"}},
    PresetRow{CommandId::Format, BindingContext::Editor, {"ctrl+alt+l"}},
    PresetRow{CommandId::Undo, BindingContext::Editor, {"ctrl+z"}},
    PresetRow{CommandId::Redo, BindingContext::Editor, {"ctrl+shift+z"}},
    PresetRow{CommandId::Cut, BindingContext::Editor, {"ctrl+x", "shift+delete"}},
    PresetRow{CommandId::Copy, BindingContext::Editor, {"ctrl+c", "ctrl+insert"}},
    PresetRow{CommandId::SelectAll, BindingContext::Editor, {"ctrl+a"}},
    PresetRow{CommandId::ToggleComment, BindingContext::Editor, {"ctrl+/"}},
    PresetRow{CommandId::DeleteLine, BindingContext::Editor, {"ctrl+y"}},
    PresetRow{CommandId::MoveLinesUp, BindingContext::Editor, {"shift+alt+up"}},
    PresetRow{CommandId::MoveLinesDown, BindingContext::Editor, {"shift+alt+down"}},
    PresetRow{CommandId::CopyLinesDown, BindingContext::Editor, {"ctrl+d"}},
    PresetRow{CommandId::JoinLines, BindingContext::Editor, {"ctrl+shift+j"}},
    PresetRow{CommandId::ExpandSelection, BindingContext::Editor, {"ctrl+w"}},
    PresetRow{CommandId::ShrinkSelection, BindingContext::Editor, {"ctrl+shift+w"}},
    PresetRow{CommandId::AddNextOccurrence, BindingContext::Editor, {"alt+j"}},
    PresetRow{CommandId::SelectAllOccurrences, BindingContext::Editor, {"ctrl+shift+alt+j"}},
    PresetRow{CommandId::RemoveSecondaryCursors, BindingContext::Editor, {"escape"}},
    PresetRow{CommandId::ClearWordHighlights, BindingContext::Editor, {"escape"}},
    PresetRow{CommandId::AddCursorsToLineEnds, BindingContext::Editor, {"shift+alt+g"}},
    PresetRow{CommandId::CursorUndo, BindingContext::Editor, {"shift+alt+j"}},
    PresetRow{CommandId::JumpToBracket, BindingContext::Editor, {"ctrl+shift+m"}},
    PresetRow{CommandId::Fold, BindingContext::Editor, {"ctrl+-"}},
    PresetRow{CommandId::Unfold, BindingContext::Editor, {"ctrl+="}},
    PresetRow{CommandId::FoldRecursively, BindingContext::Editor, {"ctrl+alt+-"}},
    PresetRow{CommandId::UnfoldRecursively, BindingContext::Editor, {"ctrl+alt+="}},
    PresetRow{CommandId::FoldAll, BindingContext::Editor, {"ctrl+shift+-"}},
    PresetRow{CommandId::UnfoldAll, BindingContext::Editor, {"ctrl+shift+="}},
    PresetRow{CommandId::FoldLevel1, BindingContext::Editor, {"ctrl+shift+numpad_multiply 1"}},
    PresetRow{CommandId::FoldLevel2, BindingContext::Editor, {"ctrl+shift+numpad_multiply 2"}},
    PresetRow{CommandId::FoldLevel3, BindingContext::Editor, {"ctrl+shift+numpad_multiply 3"}},
    PresetRow{CommandId::FoldLevel4, BindingContext::Editor, {"ctrl+shift+numpad_multiply 4"}},
    PresetRow{CommandId::FoldLevel5, BindingContext::Editor, {"ctrl+shift+numpad_multiply 5"}},
    PresetRow{CommandId::ToggleBookmark, BindingContext::Editor, {"f11"}},
    PresetRow{CommandId::ListBookmarks, BindingContext::Editor, {"shift+f11"}},
    PresetRow{CommandId::CopyReference, BindingContext::Editor, {"ctrl+shift+alt+c"}},
    PresetRow{CommandId::HighlightWord, BindingContext::Editor, {"ctrl+shift+f7"}},
    PresetRow{CommandId::LspHover, BindingContext::Editor, {"ctrl+q"}},
    PresetRow{CommandId::LspComplete, BindingContext::Editor, {"ctrl+space"}},
    PresetRow{CommandId::NextDifference, BindingContext::Editor, {"f7"}},
    PresetRow{CommandId::PreviousDifference, BindingContext::Editor, {"shift+f7"}},
    PresetRow{CommandId::NextDiffFile, BindingContext::Editor, {"shift+alt+right"}},
    PresetRow{CommandId::PreviousDiffFile, BindingContext::Editor, {"shift+alt+left"}},
    PresetRow{CommandId::GitRevertChange, BindingContext::Editor, {"ctrl+alt+z"}},
    PresetRow{CommandId::FindNext, BindingContext::EditorOrFind, {"f3"}},
    PresetRow{CommandId::FindPrevious, BindingContext::EditorOrFind, {"shift+f3"}},
    PresetRow{CommandId::Find, BindingContext::Anywhere, {"ctrl+f"}},
    PresetRow{CommandId::Replace, BindingContext::Anywhere, {"ctrl+r"}},
    PresetRow{CommandId::FindInFiles, BindingContext::Anywhere, {"ctrl+shift+f"}},
    PresetRow{CommandId::ReplaceInFiles, BindingContext::Anywhere, {"ctrl+shift+r"}},
    PresetRow{CommandId::NextResult, BindingContext::Anywhere, {"ctrl+alt+down"}},
    PresetRow{CommandId::PreviousResult, BindingContext::Anywhere, {"ctrl+alt+up"}},
    PresetRow{
        CommandId::NewFile, BindingContext::Anywhere, {"alt+insert", "ctrl+shift+alt+insert"}},
    PresetRow{CommandId::Save, BindingContext::Anywhere, {"ctrl+s"}},
    PresetRow{CommandId::OpenRecentFile, BindingContext::Anywhere, {"ctrl+e"}},
    PresetRow{CommandId::CloseTab, BindingContext::Anywhere, {"ctrl+f4"}},
    PresetRow{CommandId::NextTab, BindingContext::Anywhere, {"alt+right"}},
    PresetRow{CommandId::PreviousTab, BindingContext::Anywhere, {"alt+left"}},
    PresetRow{CommandId::SwitchTab, BindingContext::Anywhere, {"ctrl+tab"}},
    PresetRow{CommandId::SwitchTabBack, BindingContext::Anywhere, {"ctrl+shift+tab"}},
    PresetRow{CommandId::CopyPath, BindingContext::Anywhere, {"ctrl+shift+c"}},
    PresetRow{CommandId::Paste, BindingContext::Anywhere, {"ctrl+v", "shift+insert"}},
    PresetRow{CommandId::ToggleSidebar, BindingContext::Anywhere, {"ctrl+shift+f12"}},
    PresetRow{CommandId::ShowFiles, BindingContext::Anywhere, {"alt+1"}},
    PresetRow{CommandId::ShowOutline, BindingContext::Anywhere, {"alt+7"}},
    PresetRow{CommandId::GitShowChanges, BindingContext::Anywhere, {"alt+0"}},
    PresetRow{CommandId::ShowCommit, BindingContext::Anywhere, {"ctrl+k"}},
    PresetRow{CommandId::GitShowLog, BindingContext::Anywhere, {"alt+9"}},
    PresetRow{CommandId::GitRewordCommit, BindingContext::Editor, {"f2"}},
    PresetRow{CommandId::LspNextProblem, BindingContext::Editor, {"f2"}},
    PresetRow{CommandId::LspPreviousProblem, BindingContext::Editor, {"shift+f2"}},
    PresetRow{CommandId::LatexFocusMode, BindingContext::Editor, {"f8"}},
    PresetRow{CommandId::LspRename, BindingContext::Editor, {"shift+f6"}},
    PresetRow{CommandId::LspCodeActions, BindingContext::Editor, {"alt+enter"}},
    PresetRow{CommandId::InsertLineBelow, BindingContext::Editor, {"shift+enter"}},
    PresetRow{CommandId::InsertLineAbove, BindingContext::Editor, {"ctrl+alt+enter"}},
    PresetRow{CommandId::GitGoToChildCommit, BindingContext::Editor, {"left"}},
    PresetRow{CommandId::GitGoToParentCommit, BindingContext::Editor, {"right"}},
    PresetRow{CommandId::GitPull, BindingContext::Anywhere, {"ctrl+t"}},
    PresetRow{CommandId::GitPush, BindingContext::Anywhere, {"ctrl+shift+k"}},
    PresetRow{CommandId::ToggleTerminal, BindingContext::Everywhere, {"alt+f12"}},
    PresetRow{CommandId::FocusTerminal1, BindingContext::Everywhere, {"ctrl+shift+1"}},
    PresetRow{CommandId::FocusTerminal2, BindingContext::Everywhere, {"ctrl+shift+2"}},
    PresetRow{CommandId::FocusTerminal3, BindingContext::Everywhere, {"ctrl+shift+3"}},
    PresetRow{CommandId::FocusTerminal4, BindingContext::Everywhere, {"ctrl+shift+4"}},
    PresetRow{CommandId::FocusTerminal5, BindingContext::Everywhere, {"ctrl+shift+5"}},
    PresetRow{CommandId::FocusTerminal6, BindingContext::Everywhere, {"ctrl+shift+6"}},
    PresetRow{CommandId::FocusTerminal7, BindingContext::Everywhere, {"ctrl+shift+7"}},
    PresetRow{CommandId::FocusTerminal8, BindingContext::Everywhere, {"ctrl+shift+8"}},
    PresetRow{CommandId::FocusTerminal9, BindingContext::Everywhere, {"ctrl+shift+9"}},
    PresetRow{CommandId::RunConfiguration, BindingContext::Anywhere, {"shift+f10"}},
    PresetRow{CommandId::StopConfiguration, BindingContext::Anywhere, {"ctrl+f2"}},
    PresetRow{CommandId::IncreaseFontSize, BindingContext::Anywhere, {"shift+alt+."}},
    PresetRow{CommandId::DecreaseFontSize, BindingContext::Anywhere, {"shift+alt+,"}},
    PresetRow{CommandId::ZoomIn, BindingContext::Everywhere, {"ctrl+shift+alt+="}},
    PresetRow{CommandId::ZoomOut, BindingContext::Everywhere, {"ctrl+shift+alt+-"}},
    PresetRow{CommandId::ResetZoom, BindingContext::Everywhere, {"ctrl+shift+alt+0"}},
};

// Stands alone: nothing is inherited from another table, so a command missing here and in the
// shared rows has no binding in this preset. Many rows are two-step sequences that start with
// ctrl+k, and no row binds ctrl+k by itself. Some commands change key with the context, as
// CopyPath does: ctrl+alt+c in OutsideEditor, but ctrl+k ctrl+alt+c in EditorOrFind. As in the
// idea table, order counts for repeated keys; f8 in Editor lists LatexFocusMode before
// LspNextProblem.
constexpr PresetRow vscode_rows[] = {
    PresetRow{CommandId::MarkdownLink, BindingContext::MarkdownPreview, {"ctrl+alt+k"}},
    PresetRow{CommandId::NextError, BindingContext::Terminal, {"f8"}},
    PresetRow{CommandId::PreviousError, BindingContext::Terminal, {"shift+f8"}},
    PresetRow{CommandId::RenameFile, BindingContext::FileTree, {"f2"}},
    PresetRow{CommandId::DeleteFile, BindingContext::FileTree, {"delete"}},
    PresetRow{CommandId::DeleteFilePermanently, BindingContext::FileTree, {"shift+delete"}},
    PresetRow{CommandId::OpenSelected, BindingContext::FileTree, {"enter"}},
    PresetRow{CommandId::FindInFolder, BindingContext::FileTree, {"shift+alt+f"}},
    PresetRow{CommandId::FindNext, BindingContext::EditorOrFind, {"f3"}},
    PresetRow{CommandId::FindPrevious, BindingContext::EditorOrFind, {"shift+f3"}},
    PresetRow{CommandId::GoToDefinition, BindingContext::Editor, {"f12"}},
    PresetRow{CommandId::FindReferences, BindingContext::Editor, {"shift+f12"}},
    PresetRow{CommandId::Undo, BindingContext::Editor, {"ctrl+z"}},
    PresetRow{CommandId::Redo, BindingContext::Editor, {"ctrl+y", "ctrl+shift+z"}},
    PresetRow{CommandId::Cut, BindingContext::Editor, {"ctrl+x"}},
    PresetRow{CommandId::Copy, BindingContext::Editor, {"ctrl+c"}},
    PresetRow{CommandId::Copy, BindingContext::FileTree, {"ctrl+c"}},
    PresetRow{CommandId::SelectAll, BindingContext::Editor, {"ctrl+a"}},
    PresetRow{CommandId::ToggleComment, BindingContext::Editor, {"ctrl+/"}},
    PresetRow{CommandId::DeleteLine, BindingContext::Editor, {"ctrl+shift+k"}},
    PresetRow{CommandId::IndentLines, BindingContext::Editor, {"ctrl+]"}},
    PresetRow{CommandId::OutdentLines, BindingContext::Editor, {"ctrl+["}},
    PresetRow{CommandId::MoveLinesUp, BindingContext::Editor, {"alt+up"}},
    PresetRow{CommandId::MoveLinesDown, BindingContext::Editor, {"alt+down"}},
    PresetRow{CommandId::CopyLinesUp, BindingContext::Editor, {"ctrl+shift+alt+up"}},
    PresetRow{CommandId::CopyLinesDown, BindingContext::Editor, {"ctrl+shift+alt+down"}},
    PresetRow{CommandId::Format, BindingContext::Editor, {"ctrl+shift+i"}},
    PresetRow{CommandId::FormatSelection, BindingContext::Editor, {"ctrl+k ctrl+f"}},
    PresetRow{CommandId::TrimTrailingWhitespace, BindingContext::Editor, {"ctrl+k ctrl+x"}},
    PresetRow{CommandId::ChangeLanguageMode, BindingContext::Anywhere, {"ctrl+k m"}},
    PresetRow{CommandId::Fold, BindingContext::Editor, {"ctrl+shift+["}},
    PresetRow{CommandId::Unfold, BindingContext::Editor, {"ctrl+shift+]"}},
    PresetRow{CommandId::ToggleFold, BindingContext::Editor, {"ctrl+k ctrl+l"}},
    PresetRow{CommandId::FoldRecursively, BindingContext::Editor, {"ctrl+k ctrl+["}},
    PresetRow{CommandId::UnfoldRecursively, BindingContext::Editor, {"ctrl+k ctrl+]"}},
    PresetRow{CommandId::FoldAll, BindingContext::Editor, {"ctrl+k ctrl+0"}},
    PresetRow{CommandId::UnfoldAll, BindingContext::Editor, {"ctrl+k ctrl+j"}},
    PresetRow{CommandId::FoldLevel1, BindingContext::Editor, {"ctrl+k ctrl+1"}},
    PresetRow{CommandId::FoldLevel2, BindingContext::Editor, {"ctrl+k ctrl+2"}},
    PresetRow{CommandId::FoldLevel3, BindingContext::Editor, {"ctrl+k ctrl+3"}},
    PresetRow{CommandId::FoldLevel4, BindingContext::Editor, {"ctrl+k ctrl+4"}},
    PresetRow{CommandId::FoldLevel5, BindingContext::Editor, {"ctrl+k ctrl+5"}},
    PresetRow{CommandId::FoldLevel6, BindingContext::Editor, {"ctrl+k ctrl+6"}},
    PresetRow{CommandId::FoldLevel7, BindingContext::Editor, {"ctrl+k ctrl+7"}},
    PresetRow{CommandId::JumpToBracket, BindingContext::Editor, {"ctrl+shift+\\"}},
    PresetRow{CommandId::ExpandSelection, BindingContext::Editor, {"shift+alt+right"}},
    PresetRow{CommandId::ShrinkSelection, BindingContext::Editor, {"shift+alt+left"}},
    PresetRow{CommandId::AddCursorAbove, BindingContext::Editor, {"shift+alt+up"}},
    PresetRow{CommandId::AddCursorBelow, BindingContext::Editor, {"shift+alt+down"}},
    PresetRow{CommandId::AddNextOccurrence, BindingContext::Editor, {"ctrl+d"}},
    PresetRow{CommandId::SkipToNextOccurrence, BindingContext::Editor, {"ctrl+k ctrl+d"}},
    PresetRow{CommandId::SelectAllOccurrences, BindingContext::Editor, {"ctrl+shift+l"}},
    PresetRow{CommandId::RemoveSecondaryCursors, BindingContext::Editor, {"escape"}},
    PresetRow{CommandId::AddCursorsToLineEnds, BindingContext::Editor, {"shift+alt+i"}},
    PresetRow{CommandId::CursorUndo, BindingContext::Editor, {"ctrl+u"}},
    PresetRow{CommandId::CopyPath, BindingContext::OutsideEditor, {"ctrl+alt+c"}},
    PresetRow{CommandId::CopyPath, BindingContext::EditorOrFind, {"ctrl+k ctrl+alt+c"}},
    PresetRow{CommandId::CopyRelativePath, BindingContext::OutsideEditor, {"ctrl+shift+alt+c"}},
    PresetRow{
        CommandId::CopyRelativePath, BindingContext::EditorOrFind, {"ctrl+k ctrl+shift+alt+c"}},
    PresetRow{CommandId::RevealInFinder, BindingContext::OutsideEditor, {"ctrl+alt+r"}},
    PresetRow{CommandId::MarkdownBold, BindingContext::MarkdownPreview, {"ctrl+b"}},
    PresetRow{CommandId::MarkdownItalic, BindingContext::MarkdownPreview, {"ctrl+i"}},
    PresetRow{CommandId::CopyActivePath, BindingContext::Anywhere, {"ctrl+k p"}},
    PresetRow{CommandId::RevealActiveFile, BindingContext::Anywhere, {"ctrl+k r"}},
    PresetRow{CommandId::OpenInTerminal, BindingContext::Anywhere, {"ctrl+shift+c"}},
    PresetRow{CommandId::ToggleWordWrap, BindingContext::Anywhere, {"alt+z"}},
    PresetRow{CommandId::TogglePreview, BindingContext::Editor, {"ctrl+shift+v"}},
    PresetRow{CommandId::ShowCommands, BindingContext::Anywhere, {"ctrl+shift+p", "f1"}},
    PresetRow{CommandId::QuickOpen, BindingContext::Anywhere, {"ctrl+p", "ctrl+e"}},
    PresetRow{CommandId::GoToSymbol, BindingContext::Anywhere, {"ctrl+shift+o"}},
    PresetRow{CommandId::GoToLine, BindingContext::Anywhere, {"ctrl+g"}},
    PresetRow{CommandId::GoBack, BindingContext::Anywhere, {"ctrl+alt+-"}},
    PresetRow{CommandId::GoForward, BindingContext::Anywhere, {"ctrl+shift+-"}},
    PresetRow{CommandId::Settings, BindingContext::Anywhere, {"ctrl+,"}},
    PresetRow{CommandId::KeyboardShortcuts, BindingContext::Anywhere, {"ctrl+k ctrl+s"}},
    PresetRow{CommandId::NewFile, BindingContext::Anywhere, {"ctrl+n"}},
    PresetRow{CommandId::NewWindow, BindingContext::Anywhere, {"ctrl+shift+n"}},
    PresetRow{CommandId::OpenFile, BindingContext::Anywhere, {"ctrl+o"}},
    PresetRow{CommandId::OpenRecent, BindingContext::Anywhere, {"ctrl+r"}},
    PresetRow{CommandId::Save, BindingContext::Anywhere, {"ctrl+s"}},
    PresetRow{CommandId::SaveAs, BindingContext::Anywhere, {"ctrl+shift+s"}},
    PresetRow{CommandId::SaveAll, BindingContext::Anywhere, {"ctrl+k s"}},
    PresetRow{CommandId::SaveWithoutFormatting, BindingContext::Anywhere, {"ctrl+k ctrl+shift+s"}},
    PresetRow{CommandId::CloseTab, BindingContext::Anywhere, {"ctrl+w"}},
    PresetRow{CommandId::CloseWindow, BindingContext::Anywhere, {"ctrl+shift+w"}},
    PresetRow{CommandId::CloseAllTabs, BindingContext::Anywhere, {"ctrl+k ctrl+w"}},
    PresetRow{CommandId::SplitRight, BindingContext::Anywhere, {"ctrl+\\"}},
    PresetRow{CommandId::SplitDown, BindingContext::Anywhere, {"ctrl+k ctrl+\\"}},
    PresetRow{CommandId::NextPane, BindingContext::Anywhere, {"ctrl+k ctrl+right"}},
    PresetRow{CommandId::PreviousPane, BindingContext::Anywhere, {"ctrl+k ctrl+left"}},
    PresetRow{CommandId::SplitTerminal, BindingContext::Terminal, {"ctrl+shift+5"}},
    PresetRow{CommandId::NextTerminalPane, BindingContext::Terminal, {"alt+right"}},
    PresetRow{CommandId::PreviousTerminalPane, BindingContext::Terminal, {"alt+left"}},
    PresetRow{CommandId::ReopenClosed, BindingContext::Anywhere, {"ctrl+shift+t"}},
    PresetRow{CommandId::NextTab, BindingContext::Anywhere, {"ctrl+pagedown"}},
    PresetRow{CommandId::PreviousTab, BindingContext::Anywhere, {"ctrl+pageup"}},
    PresetRow{CommandId::SwitchTab, BindingContext::Anywhere, {"ctrl+tab"}},
    PresetRow{CommandId::SwitchTabBack, BindingContext::Anywhere, {"ctrl+shift+tab"}},
    PresetRow{CommandId::FocusTab1, BindingContext::Anywhere, {"alt+1"}},
    PresetRow{CommandId::FocusTab2, BindingContext::Anywhere, {"alt+2"}},
    PresetRow{CommandId::FocusTab3, BindingContext::Anywhere, {"alt+3"}},
    PresetRow{CommandId::FocusTab4, BindingContext::Anywhere, {"alt+4"}},
    PresetRow{CommandId::FocusTab5, BindingContext::Anywhere, {"alt+5"}},
    PresetRow{CommandId::FocusTab6, BindingContext::Anywhere, {"alt+6"}},
    PresetRow{CommandId::FocusTab7, BindingContext::Anywhere, {"alt+7"}},
    PresetRow{CommandId::FocusTab8, BindingContext::Anywhere, {"alt+8"}},
    PresetRow{CommandId::FocusTab9, BindingContext::Anywhere, {"alt+9"}},
    PresetRow{CommandId::CloseFolder, BindingContext::Anywhere, {"ctrl+k f"}},
    PresetRow{CommandId::Quit, BindingContext::Anywhere, {"ctrl+q"}},
    PresetRow{CommandId::Paste, BindingContext::Anywhere, {"ctrl+v"}},
    PresetRow{CommandId::Find, BindingContext::Anywhere, {"ctrl+f"}},
    PresetRow{CommandId::Replace, BindingContext::Anywhere, {"ctrl+h"}},
    PresetRow{CommandId::FindInFiles, BindingContext::Anywhere, {"ctrl+shift+f"}},
    PresetRow{CommandId::ReplaceInFiles, BindingContext::Anywhere, {"ctrl+shift+h"}},
    PresetRow{CommandId::NextResult, BindingContext::Anywhere, {"f4"}},
    PresetRow{CommandId::PreviousResult, BindingContext::Anywhere, {"shift+f4"}},
    PresetRow{CommandId::LatexFocusMode, BindingContext::Editor, {"f8"}},
    PresetRow{CommandId::LspNextProblem, BindingContext::Editor, {"f8"}},
    PresetRow{CommandId::LspPreviousProblem, BindingContext::Editor, {"shift+f8"}},
    PresetRow{CommandId::LspHover, BindingContext::Editor, {"ctrl+k ctrl+i"}},
    PresetRow{CommandId::LspComplete, BindingContext::Editor, {"ctrl+space"}},
    PresetRow{CommandId::NextDifference, BindingContext::Editor, {"f7", "alt+f5"}},
    PresetRow{CommandId::PreviousDifference, BindingContext::Editor, {"shift+f7", "shift+alt+f5"}},
    PresetRow{CommandId::GitRevertChange, BindingContext::Editor, {"ctrl+k ctrl+r"}},
    PresetRow{CommandId::ToggleSidebar, BindingContext::Anywhere, {"ctrl+b"}},
    PresetRow{CommandId::FocusSidebar, BindingContext::Anywhere, {"ctrl+0"}},
    PresetRow{CommandId::ShowFiles, BindingContext::Anywhere, {"ctrl+shift+e"}},
    PresetRow{CommandId::ShowCommit, BindingContext::Anywhere, {"ctrl+shift+g"}},
    PresetRow{CommandId::GitRewordCommit, BindingContext::Editor, {"f2"}},
    PresetRow{CommandId::LspRename, BindingContext::Editor, {"f2"}},
    PresetRow{CommandId::LspCodeActions, BindingContext::Editor, {"ctrl+."}},
    PresetRow{CommandId::InsertLineBelow, BindingContext::Editor, {"ctrl+enter"}},
    PresetRow{CommandId::InsertLineAbove, BindingContext::Editor, {"ctrl+shift+enter"}},
    PresetRow{CommandId::GitGoToChildCommit, BindingContext::Editor, {"left"}},
    PresetRow{CommandId::GitGoToParentCommit, BindingContext::Editor, {"right"}},
    PresetRow{CommandId::ToggleTerminal, BindingContext::Everywhere, {"ctrl+`"}},
    PresetRow{CommandId::FocusTerminal1, BindingContext::Everywhere, {"ctrl+shift+1"}},
    PresetRow{CommandId::FocusTerminal2, BindingContext::Everywhere, {"ctrl+shift+2"}},
    PresetRow{CommandId::FocusTerminal3, BindingContext::Everywhere, {"ctrl+shift+3"}},
    PresetRow{CommandId::FocusTerminal4, BindingContext::Everywhere, {"ctrl+shift+4"}},
    PresetRow{CommandId::FocusTerminal5, BindingContext::Everywhere, {"ctrl+shift+5"}},
    PresetRow{CommandId::FocusTerminal6, BindingContext::Everywhere, {"ctrl+shift+6"}},
    PresetRow{CommandId::FocusTerminal7, BindingContext::Everywhere, {"ctrl+shift+7"}},
    PresetRow{CommandId::FocusTerminal8, BindingContext::Everywhere, {"ctrl+shift+8"}},
    PresetRow{CommandId::FocusTerminal9, BindingContext::Everywhere, {"ctrl+shift+9"}},
    PresetRow{CommandId::ToggleTerminalPanel, BindingContext::Everywhere, {"ctrl+j"}},
    PresetRow{CommandId::StopConfiguration, BindingContext::Anywhere, {"shift+f5"}},
    PresetRow{CommandId::OpenFolder, BindingContext::Anywhere, {"ctrl+k ctrl+o"}},
    PresetRow{CommandId::ZoomIn,
              BindingContext::Everywhere,
              {"ctrl+=", "ctrl+shift+=", "ctrl+numpad_add"}},
    PresetRow{CommandId::ZoomOut, BindingContext::Everywhere, {"ctrl+-", "ctrl+numpad_subtract"}},
    PresetRow{CommandId::ResetZoom, BindingContext::Everywhere, {"ctrl+numpad0"}},
    PresetRow{CommandId::ToggleFullScreen, BindingContext::Anywhere, {"f11"}},
    PresetRow{CommandId::RunConfiguration, BindingContext::Anywhere, {"ctrl+f5"}},
    PresetRow{CommandId::SendHttpRequest, BindingContext::Editor, {"ctrl+alt+r"}},
};

// Holds only what eclipse sets for itself; the rest comes from the idea table through
// eclipse_bindings. A row here has two effects beyond its own binding: it removes the idea
// bindings of the same command in the same context, and it removes every idea binding on the same
// keys, whatever the context. The FindNext row on ctrl+k, for example, also keeps out the idea
// rows that put MarkdownLink and ShowCommit on ctrl+k. Check both effects when a row is added or a
// key is changed.
constexpr PresetRow eclipse_rows[] = {
    PresetRow{CommandId::RenameFile, BindingContext::FileTree, {"f2"}},
    PresetRow{CommandId::DeleteFile, BindingContext::FileTree, {"delete"}},
    PresetRow{CommandId::OpenSelected, BindingContext::FileTree, {"enter", "f3"}},
    PresetRow{CommandId::FindInFolder, BindingContext::FileTree, {"ctrl+h"}},
    PresetRow{CommandId::Copy, BindingContext::FileTree, {"ctrl+c"}},
    PresetRow{CommandId::QuickOpen, BindingContext::Anywhere, {"ctrl+shift+r"}},
    PresetRow{CommandId::GoToSymbol, BindingContext::Anywhere, {"ctrl+o"}},
    PresetRow{CommandId::ShowCommands, BindingContext::Anywhere, {"ctrl+3"}},
    PresetRow{CommandId::GoToLine, BindingContext::Anywhere, {"ctrl+l"}},
    PresetRow{CommandId::GoToDefinition, BindingContext::Editor, {"f3"}},
    PresetRow{CommandId::FindReferences, BindingContext::Editor, {"ctrl+shift+g"}},
    PresetRow{CommandId::GoBack, BindingContext::Anywhere, {"alt+left"}},
    PresetRow{CommandId::GoForward, BindingContext::Anywhere, {"alt+right"}},
    PresetRow{CommandId::KeyboardShortcuts, BindingContext::Anywhere, {"ctrl+shift+l"}},
    PresetRow{CommandId::Format, BindingContext::Editor, {"ctrl+shift+f"}},
    PresetRow{CommandId::Undo, BindingContext::Editor, {"ctrl+z"}},
    PresetRow{CommandId::Redo, BindingContext::Editor, {"ctrl+y"}},
    PresetRow{CommandId::Cut, BindingContext::Editor, {"ctrl+x", "shift+delete"}},
    PresetRow{CommandId::Copy, BindingContext::Editor, {"ctrl+c", "ctrl+insert"}},
    PresetRow{CommandId::SelectAll, BindingContext::Editor, {"ctrl+a"}},
    PresetRow{CommandId::ToggleComment, BindingContext::Editor, {"ctrl+/", "ctrl+7"}},
    PresetRow{CommandId::DeleteLine, BindingContext::Editor, {"ctrl+d"}},
    PresetRow{CommandId::MoveLinesUp, BindingContext::Editor, {"alt+up"}},
    PresetRow{CommandId::MoveLinesDown, BindingContext::Editor, {"alt+down"}},
    PresetRow{CommandId::CopyLinesUp, BindingContext::Editor, {"ctrl+alt+up"}},
    PresetRow{CommandId::CopyLinesDown, BindingContext::Editor, {"ctrl+alt+down"}},
    PresetRow{CommandId::JoinLines, BindingContext::Editor, {"ctrl+alt+j"}},
    PresetRow{CommandId::ExpandSelection, BindingContext::Editor, {"shift+alt+up"}},
    PresetRow{CommandId::ShrinkSelection, BindingContext::Editor, {"shift+alt+down"}},
    PresetRow{CommandId::JumpToBracket, BindingContext::Editor, {"ctrl+shift+p"}},
    PresetRow{CommandId::InsertLineBelow, BindingContext::Editor, {"shift+enter"}},
    PresetRow{CommandId::InsertLineAbove, BindingContext::Editor, {"ctrl+shift+enter"}},
    PresetRow{CommandId::TransformToUppercase, BindingContext::Editor, {"ctrl+shift+x"}},
    PresetRow{CommandId::TransformToLowercase, BindingContext::Editor, {"ctrl+shift+y"}},
    PresetRow{CommandId::Fold, BindingContext::Editor, {"ctrl+numpad_subtract"}},
    PresetRow{CommandId::Unfold, BindingContext::Editor, {"ctrl+numpad_add"}},
    PresetRow{CommandId::FoldAll, BindingContext::Editor, {"ctrl+shift+numpad_divide"}},
    PresetRow{CommandId::UnfoldAll, BindingContext::Editor, {"ctrl+numpad_multiply"}},
    PresetRow{CommandId::GitRewordCommit, BindingContext::Editor, {"f2"}},
    PresetRow{CommandId::LspHover, BindingContext::Editor, {"f2"}},
    PresetRow{CommandId::LspComplete, BindingContext::Editor, {"ctrl+space"}},
    PresetRow{CommandId::LspCodeActions, BindingContext::Editor, {"ctrl+1"}},
    PresetRow{CommandId::LspRename, BindingContext::Editor, {"shift+alt+r"}},
    PresetRow{CommandId::LspNextProblem, BindingContext::Editor, {"ctrl+."}},
    PresetRow{CommandId::LspPreviousProblem, BindingContext::Editor, {"ctrl+,"}},
    PresetRow{CommandId::NextDifference, BindingContext::Editor, {"ctrl+."}},
    PresetRow{CommandId::PreviousDifference, BindingContext::Editor, {"ctrl+,"}},
    PresetRow{CommandId::FindNext, BindingContext::EditorOrFind, {"ctrl+k"}},
    PresetRow{CommandId::FindPrevious, BindingContext::EditorOrFind, {"ctrl+shift+k"}},
    PresetRow{CommandId::Find, BindingContext::Anywhere, {"ctrl+f"}},
    PresetRow{CommandId::FindInFiles, BindingContext::Anywhere, {"ctrl+h"}},
    PresetRow{CommandId::NewFile, BindingContext::Anywhere, {"ctrl+n"}},
    PresetRow{CommandId::Save, BindingContext::Anywhere, {"ctrl+s"}},
    PresetRow{CommandId::SaveAll, BindingContext::Anywhere, {"ctrl+shift+s"}},
    PresetRow{CommandId::OpenRecentFile, BindingContext::Anywhere, {"ctrl+e"}},
    PresetRow{CommandId::CloseTab, BindingContext::Anywhere, {"ctrl+w", "ctrl+f4"}},
    PresetRow{CommandId::CloseAllTabs, BindingContext::Anywhere, {"ctrl+shift+w", "ctrl+shift+f4"}},
    PresetRow{CommandId::NextTab, BindingContext::Anywhere, {"ctrl+pagedown"}},
    PresetRow{CommandId::PreviousTab, BindingContext::Anywhere, {"ctrl+pageup"}},
    PresetRow{CommandId::SwitchTab, BindingContext::Anywhere, {"ctrl+tab", "ctrl+f6"}},
    PresetRow{
        CommandId::SwitchTabBack, BindingContext::Anywhere, {"ctrl+shift+tab", "ctrl+shift+f6"}},
    PresetRow{CommandId::RevealActiveInTree, BindingContext::Anywhere, {"shift+alt+w"}},
    PresetRow{CommandId::Paste, BindingContext::Anywhere, {"ctrl+v", "shift+insert"}},
    PresetRow{CommandId::RunConfiguration, BindingContext::Anywhere, {"ctrl+f11"}},
    PresetRow{CommandId::StopConfiguration, BindingContext::Anywhere, {"ctrl+f2"}},
    PresetRow{CommandId::IncreaseFontSize, BindingContext::Anywhere, {"ctrl+="}},
    PresetRow{CommandId::DecreaseFontSize, BindingContext::Anywhere, {"ctrl+-"}},
    PresetRow{CommandId::ToggleTerminal, BindingContext::Everywhere, {"ctrl+shift+alt+t"}},
};

// Bindings for the program's own views, shared by all presets.
constexpr PresetRow common_rows[] = {
    PresetRow{CommandId::ShowPreviewSource, BindingContext::Editor, {"shift+alt+1"}},
    PresetRow{CommandId::ShowPreviewSplit, BindingContext::Editor, {"shift+alt+2"}},
    PresetRow{CommandId::ShowPreviewOnly, BindingContext::Editor, {"shift+alt+3"}},
    PresetRow{CommandId::NewTerminal, BindingContext::Terminal, {"ctrl+shift+t"}},
    PresetRow{CommandId::CloseTerminal, BindingContext::Terminal, {"ctrl+shift+w"}},
    PresetRow{CommandId::FindInTerminal, BindingContext::Terminal, {"ctrl+shift+f"}},
    PresetRow{CommandId::ScrollTerminalTop, BindingContext::Terminal, {"ctrl+shift+home"}},
    PresetRow{CommandId::ScrollTerminalBottom, BindingContext::Terminal, {"ctrl+shift+end"}},
    PresetRow{CommandId::TerminalCopy, BindingContext::Terminal, {"ctrl+shift+c", "ctrl+insert"}},
    PresetRow{CommandId::SelectAll, BindingContext::Terminal, {"ctrl+shift+a"}},
    PresetRow{CommandId::NextTerminal, BindingContext::Terminal, {"ctrl+shift+]"}},
    PresetRow{CommandId::PreviousTerminal, BindingContext::Terminal, {"ctrl+shift+["}},
    PresetRow{CommandId::PreviousCommand, BindingContext::Terminal, {"ctrl+up"}},
    PresetRow{CommandId::NextCommand, BindingContext::Terminal, {"ctrl+down"}},
    PresetRow{CommandId::RecordKeys, BindingContext::ShortcutSearch, {"alt+k"}},
    PresetRow{CommandId::GoBack, BindingContext::Anywhere, {"mouse_back"}},
    PresetRow{CommandId::GoForward, BindingContext::Anywhere, {"mouse_forward"}},
    PresetRow{CommandId::PreviewSelected, BindingContext::FileTree, {"space"}},
    PresetRow{CommandId::ToggleCase, BindingContext::SearchView, {"alt+c"}},
    PresetRow{CommandId::ToggleWord, BindingContext::SearchView, {"alt+w"}},
    PresetRow{CommandId::ToggleRegex, BindingContext::SearchView, {"alt+r"}},
    PresetRow{CommandId::ToggleCase, BindingContext::EditorOrFind, {"alt+c"}},
    PresetRow{CommandId::ToggleWord, BindingContext::EditorOrFind, {"alt+w"}},
    PresetRow{CommandId::ToggleRegex, BindingContext::EditorOrFind, {"alt+r"}},
    PresetRow{CommandId::ReplaceAllInFiles, BindingContext::SearchView, {"ctrl+alt+enter"}},
    PresetRow{CommandId::ReplaceAll, BindingContext::EditorOrFind, {"ctrl+alt+enter"}},
    PresetRow{CommandId::ReplaceOne, BindingContext::EditorOrFind, {"ctrl+shift+1"}},
    PresetRow{CommandId::SelectAllMatches, BindingContext::EditorOrFind, {"alt+enter"}},
    PresetRow{CommandId::ClearTerminal, BindingContext::Terminal, {"ctrl+shift+k"}},
    PresetRow{CommandId::TerminalPaste, BindingContext::Terminal, {"ctrl+shift+v", "shift+insert"}},
    PresetRow{CommandId::MarkdownHeading1, BindingContext::MarkdownPreview, {"ctrl+1"}},
    PresetRow{CommandId::MarkdownHeading2, BindingContext::MarkdownPreview, {"ctrl+2"}},
    PresetRow{CommandId::MarkdownHeading3, BindingContext::MarkdownPreview, {"ctrl+3"}},
    PresetRow{CommandId::MarkdownHeading4, BindingContext::MarkdownPreview, {"ctrl+4"}},
    PresetRow{CommandId::MarkdownHeading5, BindingContext::MarkdownPreview, {"ctrl+5"}},
    PresetRow{CommandId::MarkdownHeading6, BindingContext::MarkdownPreview, {"ctrl+6"}},
    PresetRow{CommandId::MarkdownParagraph, BindingContext::MarkdownPreview, {"ctrl+0"}},
    PresetRow{CommandId::MarkdownTable, BindingContext::MarkdownPreview, {"ctrl+t"}},
    PresetRow{CommandId::MarkdownCodeBlock, BindingContext::MarkdownPreview, {"ctrl+shift+k"}},
    PresetRow{CommandId::MarkdownMathBlock, BindingContext::MarkdownPreview, {"ctrl+shift+m"}},
    PresetRow{CommandId::MarkdownQuote, BindingContext::MarkdownPreview, {"ctrl+shift+q"}},
    PresetRow{CommandId::MarkdownOrderedList, BindingContext::MarkdownPreview, {"ctrl+shift+["}},
    PresetRow{CommandId::MarkdownBulletList, BindingContext::MarkdownPreview, {"ctrl+shift+]"}},
    PresetRow{CommandId::MarkdownImage, BindingContext::MarkdownPreview, {"ctrl+shift+i"}},
    PresetRow{CommandId::MarkdownToggleTask, BindingContext::MarkdownPreview, {"alt+x"}},
    PresetRow{CommandId::MarkdownFocusMode, BindingContext::MarkdownPreview, {"f8"}},
    PresetRow{CommandId::MarkdownTypewriterMode, BindingContext::MarkdownPreview, {"f9"}},
    PresetRow{CommandId::MarkdownPastePlain, BindingContext::MarkdownPreview, {"ctrl+alt+shift+v"}},
};

// Keys the eclipse preset takes back from the idea bindings it inherits.
constexpr std::string_view eclipse_freed_keys[] = {
    "ctrl+t", "ctrl+shift+t", "ctrl+shift+o", "ctrl+q", "ctrl+m", "ctrl+j", "ctrl+b", "f11",
};

// Flattens a table into bindings, row by row and key by key, so the result has the order in which
// the table is written. Nothing is merged or checked for clashes: two rows with the same keys and
// context give two bindings, and the callers decide what to do about overlaps. An empty table
// gives an empty list.
std::vector<KeyBinding> table_bindings(std::span<const PresetRow> rows)
{
    // The final size is not known from the row count, since a row yields anything from zero to
    // three bindings. The vscode ZoomIn row fills all three slots, while most rows fill one.
    std::vector<KeyBinding> bindings;
    // Rows are visited in written order, and that order is what later separates two commands
    // sharing a key in one context, because the final sort is stable and does not compare
    // commands.
    for (const PresetRow& row : rows) {
        // Each key text becomes a full binding of its own with the row's command and context
        // repeated. The eclipse ToggleComment row with ctrl+/ and ctrl+7 comes out as two
        // neighbouring entries, ctrl+/ first, and from here on nothing records that they came from
        // one row.
        for (std::string_view text : row.keys) {
            // Skips the slots a row did not fill. The loop goes on instead of stopping, so a gap
            // between two texts would not hide the later one.
            if (text.empty())
                continue;
            // A text that does not parse is dropped without any report, and the other keys of the
            // row still count. A misspelt key in a table therefore shows up only as a missing
            // binding, so a new row is worth checking in the resulting list.
            if (std::optional<KeySequence> keys = key_sequence_parse(text))
                bindings.push_back(KeyBinding{*keys, row.command, row.context});
        }
    }
    // The bindings hold parsed key sequences, so the eclipse filters and the shared-row check
    // compare sequences and not the spelling used in the tables.
    return bindings;
}

// Looks at the first step of the sequence only, so a sequence is classed by how it begins. It is
// used solely by the final sort in keymap_preset_bindings, to place mouse bindings after keyboard
// ones.
bool is_mouse(const KeyBinding& binding)
{
    // Every binding has a first step, including one-step bindings such as ctrl+s, so no check for
    // a missing step is needed here.
    const KeyKind kind = binding.keys.first.kind;
    // These three kinds are the whole list. A binding that starts with any other kind is sorted as
    // a keyboard binding, so a new mouse kind has to be added here if it should also go to the
    // back.
    return kind == KeyKind::MouseMiddle || kind == KeyKind::MouseBack ||
           kind == KeyKind::MouseForward;
}

// Tells whether any binding in the list uses exactly these keys, without regard to context or
// command. That is stricter than the check for the shared rows, which also needs the contexts to
// match.
bool has_keys(std::span<const KeyBinding> list, const KeySequence& keys)
{
    // Compares whole sequences for equality and stops at the first match. An empty list gives
    // false, because any_of finds nothing in an empty range.
    return std::any_of(list.begin(), list.end(),
                       [&](const KeyBinding& b) { return b.keys == keys; });
}

// Builds the eclipse list in two layers: all of its own bindings first, then those idea bindings
// that pass three filters. An idea binding is left out if its keys are among the freed ones, if
// eclipse already binds the same command in the same context, or if eclipse uses the same keys
// anywhere. Example: Replace on ctrl+r passes all three and is inherited, whereas GoBack on
// ctrl+alt+left is left out because eclipse has GoBack in Anywhere on alt+left. The shared rows
// are not handled here; the caller adds them later.
std::vector<KeyBinding> eclipse_bindings()
{
    // The own bindings go in first and unfiltered, so they stand ahead of the inherited ones, and
    // the stable sort keeps that lead among keyboard bindings of equal context priority.
    std::vector<KeyBinding> list = table_bindings(eclipse_rows);
    // Taken before anything is inherited, so it counts the bindings that eclipse itself defines.
    // These are bindings and not rows: a row with two parsed keys, such as OpenSelected with enter
    // and f3, counts twice.
    const std::size_t eclipse_count = list.size();
    // Freed keys are parsed to the same form as the bindings, so that they can be compared as key
    // sequences.
    std::vector<KeySequence> freed;
    // Freed keys carry no context, so each one blocks the idea table everywhere. Freeing ctrl+b
    // removes GoToDefinition in Editor as well as MarkdownBold in MarkdownPreview. The shared rows
    // are merged after this function and are not tested against these keys, so MarkdownTable still
    // gets ctrl+t.
    for (std::string_view text : eclipse_freed_keys) {
        // A text that fails to parse frees nothing, again without a report, and idea bindings on
        // that key would then be inherited as usual.
        if (std::optional<KeySequence> keys = key_sequence_parse(text))
            freed.push_back(*keys);
    }
    // A view into the storage of list, not a copy. It stays valid only while list does not grow,
    // which is why the loop below collects into a separate vector. Appending to list inside the
    // loop could move its storage and leave this view pointing at freed memory. After the final
    // insert it must not be read again.
    const std::span<const KeyBinding> own(list.data(), eclipse_count);
    // Collecting apart from list also means that idea bindings are tested only against eclipse's
    // own, never against each other. RemoveSecondaryCursors and ClearWordHighlights, both on
    // escape in Editor, therefore both come through.
    std::vector<KeyBinding> inherited;
    // The filters work on single bindings and not on table rows, so one key of a row could be kept
    // while another is dropped. The temporary vector returned by the call lives until the loop
    // ends, so the reference into it is good for each pass.
    for (const KeyBinding& binding : table_bindings(idea_rows)) {
        // True when eclipse has its own say on this command in this context. Its keys then replace
        // the idea keys instead of adding to them: eclipse puts QuickOpen in Anywhere on
        // ctrl+shift+r, so both ctrl+shift+n and shift shift from the idea row are dropped.
        const bool same_command_and_context =
            std::any_of(own.begin(), own.end(), [&](const KeyBinding& b) {
                // Both parts must match. With the command alone, an eclipse row for one context
                // would also wipe out the idea binding of that command in a different context.
                return b.command == binding.command && b.context == binding.context;
            });
        // Any one of the three reasons is enough to leave the binding out. The last one ignores
        // context, so ChangesShowDiff on ctrl+d in ChangesList is dropped because eclipse uses
        // ctrl+d for DeleteLine in Editor. In the same way ReplaceInFiles on ctrl+shift+r gives
        // way to QuickOpen. A command dropped for its keys is not moved to another key.
        if (key_sequence_list_contains(freed, binding.keys) || same_command_and_context ||
            has_keys(own, binding.keys))
            continue;
        // What arrives here uses keys that eclipse neither binds nor frees, for a command it does
        // not set in that context. Settings on ctrl+alt+s and FocusTerminal1 on ctrl+shift+1 are
        // two such cases.
        inherited.push_back(binding);
    }
    // Safe to let list grow from here on, since the view into it has done its work. The inherited
    // bindings keep the order of the idea table.
    list.insert(list.end(), inherited.begin(), inherited.end());
    return list;
}

} // namespace

// Gives the complete binding list for a preset, in three steps whose order matters: the preset's
// own bindings, then the shared rows that find their place free, then the sort. The preset has to
// be in the list before the shared rows are tried, because that is how it wins a clash over the
// same keys in the same context. The caller receives its own vector and may change it freely.
std::vector<KeyBinding> keymap_preset_bindings(KeymapPreset preset)
{
    // Starts empty and stays so if the preset matches none of the cases below. The result is then
    // just the shared rows, sorted, and not an error.
    std::vector<KeyBinding> list;
    // There is no default case, so compilers that warn about unhandled enumerators can point here
    // when a preset is added to the enum.
    switch (preset) {
    case KeymapPreset::Vscode:
        list = table_bindings(vscode_rows);
        break;
    case KeymapPreset::Eclipse:
        // The only preset made from two tables, hence its own function in place of a plain table
        // read.
        list = eclipse_bindings();
        break;
    case KeymapPreset::Idea:
        list = table_bindings(idea_rows);
        break;
    }
    // Shared rows are tested one at a time against a list that grows as they are added, so a later
    // shared row would also yield to an earlier one on the same keys and context. The command
    // plays no part in the test: GoBack in Anywhere gets mouse_back in addition to the keyboard
    // key the preset gives it.
    for (const KeyBinding& binding : table_bindings(common_rows)) {
        // Here the context does count, unlike in the eclipse filter. In the vscode preset
        // ctrl+shift+t is ReopenClosed in Anywhere, and the shared NewTerminal row uses the same
        // keys in Terminal. The contexts differ, so both bindings stay in the list.
        const bool taken = std::any_of(list.begin(), list.end(), [&](const KeyBinding& b) {
            // Contexts are compared for equality only, with no notion of one covering another. In
            // the idea preset alt+enter is LspCodeActions in Editor, and the shared
            // SelectAllMatches in EditorOrFind is still added beside it.
            return b.context == binding.context && b.keys == binding.keys;
        });
        // A shared binding whose place is taken is left out altogether, so the preset's command
        // keeps the key to itself in that context. Other keys of the same shared row are judged
        // separately: TerminalPaste could lose ctrl+shift+v and still keep shift+insert.
        if (!taken)
            list.push_back(binding);
    }
    // The sort has to be stable. Some bindings share both keys and context, and only their table
    // order tells them apart: in the eclipse preset ctrl+. in Editor is LspNextProblem and then
    // NextDifference. The comparison sees these two as equal, so an unstable sort could swap them.
    // Stability also keeps preset bindings ahead of shared ones when both are of the same kind and
    // priority.
    std::stable_sort(list.begin(), list.end(), [](const KeyBinding& a, const KeyBinding& b) {
        // Only the priority number is compared, not the context itself. If two contexts had the
        // same number, their bindings would be mixed in the order they were added.
        const std::uint8_t pa = binding_context_priority(a.context);
        const std::uint8_t pb = binding_context_priority(b.context);
        // Priority decides first and the smaller number goes to the front. Whether a binding is a
        // mouse one matters only between equal priorities, so a mouse binding still comes before
        // keyboard bindings of a context with a larger number.
        if (pa != pb)
            return pa < pb;
        // True only when a is a keyboard binding and b a mouse one. Two of the same kind give
        // false both ways, which marks them as equal and meets the strict ordering that the sort
        // requires. In the vscode preset GoBack in Anywhere thus lists ctrl+alt+- before
        // mouse_back, so the first GoBack entry found in that context is the keyboard one.
        return !is_mouse(a) && is_mouse(b);
    });
    // The list can still hold several bindings for the same keys, within one context as well as
    // across contexts. Code that looks up a key must expect more than one match and can rely on
    // the order set above.
    return list;
}

} // namespace quorv::app
