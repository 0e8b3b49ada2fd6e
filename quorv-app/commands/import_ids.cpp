/*
 * Translates an action id of a JetBrains editor or a command id of VS Code into this app's own
 * command. Each public function picks one column of a constant table and hands it to a shared
 * search, which walks the rows from the top and returns the command of the first row listing the
 * id. Several ids stand in more than one row, so the position of a row is part of the result. An
 * id that is empty or not listed gives no command. Nothing is changed by a lookup, so calls may
 * come in any order.
 */
#include "quorv-app/commands/import_ids.h"

#include <array>

namespace quorv::app {
namespace {

/// A command and the ids the other editors give it; empty slots are unused.
struct ImportRow {
    // The result when either column of the row matches. The ids on a row need not carry the
    // command's name: the JetBrains id "SaveAll" stands on the Save row, while the SaveAll row has
    // a VS Code id alone, so looking up the JetBrains "SaveAll" gives Save. Differences between
    // two ids on one row are lost as well: "cursorLineStart" and "cursorLineStartSelect" both come
    // back as CursorLineStart, and the caller can't tell from the result which of them it passed.
    CommandId command;
    // Ids are compared character by character, so they must be written just as the other editor
    // writes them. The dollar sign in "$Undo" and the dots in "Vcs.Log.GoToRef" belong to the id,
    // and "NextOccurence" keeps its single r: with the spelling corrected, the id would no longer
    // be found. There is room for two ids; a third initializer doesn't compile until the array is
    // made larger. Slots left out of the braces become empty views, which the search has to keep
    // from matching.
    std::array<std::string_view, 2> jetbrains;
    // Independent of the JetBrains column: a row may fill one and leave the other as {}.
    // HighlightWord, for example, can be reached through its JetBrains id alone, and
    // KeyboardShortcuts through its VS Code id alone. Both columns share one row order, though, so
    // moving a row to settle a JetBrains id can also change a VS Code result. ShowCommit and
    // GitShowChanges both list "workbench.view.scm", and swapping them would change what that id
    // gives, while their JetBrains ids differ and would keep their commands.
    std::array<std::string_view, 2> vscode;
};

// The first row that lists an id wins, so the order matters.
constexpr ImportRow import_rows[] = {
    ImportRow{CommandId::QuickOpen, {"GotoFile"}, {"workbench.action.quickOpen"}},
    ImportRow{CommandId::GoToSymbol, {"FileStructurePopup"}, {"workbench.action.gotoSymbol"}},
    ImportRow{CommandId::GoToLine, {"GotoLine"}, {"workbench.action.gotoLine"}},
    ImportRow{CommandId::GoToDefinition, {"GotoDeclaration"}, {"editor.action.revealDefinition"}},
    ImportRow{CommandId::FindReferences,
              {"FindUsages", "ShowUsages"},
              {"editor.action.goToReferences", "references-view.findReferences"}},
    ImportRow{CommandId::GoBack, {"Back"}, {"workbench.action.navigateBack"}},
    ImportRow{CommandId::GoForward, {"Forward"}, {"workbench.action.navigateForward"}},
    ImportRow{CommandId::ShowCommands, {"GotoAction"}, {"workbench.action.showCommands"}},
    ImportRow{CommandId::Settings, {"ShowSettings"}, {"workbench.action.openSettings"}},
    ImportRow{CommandId::KeyboardShortcuts, {}, {"workbench.action.openGlobalKeybindings"}},
    ImportRow{CommandId::RecordKeys, {}, {"keybindings.editor.recordSearchKeys"}},
    ImportRow{CommandId::Format, {"ReformatCode"}, {"editor.action.formatDocument"}},
    ImportRow{CommandId::FormatSelection, {"ReformatCode"}, {"editor.action.formatSelection"}},
    ImportRow{CommandId::CompareWithClipboard,
              {"CompareClipboardWithSelection"},
              {"workbench.files.action.compareWithClipboard"}},
    ImportRow{CommandId::CompareWithSaved, {}, {"workbench.files.action.compareWithSaved"}},
    ImportRow{CommandId::Fix, {"ShowIntentionActions"}, {"editor.action.quickFix"}},
    ImportRow{CommandId::Find, {"Find"}, {"actions.find"}},
    ImportRow{CommandId::Replace, {"Replace"}, {"editor.action.startFindReplaceAction"}},
    ImportRow{CommandId::FindNext, {"FindNext"}, {"editor.action.nextMatchFindAction"}},
    ImportRow{CommandId::FindPrevious, {"FindPrevious"}, {"editor.action.previousMatchFindAction"}},
    ImportRow{CommandId::HighlightWord, {"HighlightUsagesInFile"}, {}},
    ImportRow{CommandId::ReplaceOne, {}, {"editor.action.replaceOne"}},
    ImportRow{CommandId::ReplaceAll, {}, {"editor.action.replaceAll"}},
    ImportRow{
        CommandId::SelectAllMatches, {"SelectAllOccurrences"}, {"editor.action.selectAllMatches"}},
    ImportRow{CommandId::ToggleCase, {}, {"toggleFindCaseSensitive", "toggleSearchCaseSensitive"}},
    ImportRow{CommandId::ToggleWord, {}, {"toggleFindWholeWord", "toggleSearchWholeWord"}},
    ImportRow{CommandId::ToggleRegex, {}, {"toggleFindRegex", "toggleSearchRegex"}},
    ImportRow{CommandId::FindInFiles, {"FindInPath"}, {"workbench.action.findInFiles"}},
    ImportRow{CommandId::ReplaceInFiles, {"ReplaceInPath"}, {"workbench.action.replaceInFiles"}},
    ImportRow{CommandId::ReplaceAllInFiles, {}, {"search.action.replaceAll"}},
    ImportRow{CommandId::NextResult, {"NextOccurence"}, {"search.action.focusNextSearchResult"}},
    ImportRow{CommandId::PreviousResult,
              {"PreviousOccurence"},
              {"search.action.focusPreviousSearchResult"}},
    ImportRow{CommandId::NewFile,
              {"NewScratchFile", "NewElement"},
              {"workbench.action.files.newUntitledFile"}},
    ImportRow{CommandId::NewWindow, {}, {"workbench.action.newWindow"}},
    ImportRow{CommandId::ReloadFromDisk, {"Synchronize"}, {}},
    ImportRow{CommandId::OpenFile,
              {"OpenFile"},
              {"workbench.action.files.openFile", "workbench.action.files.openFileFolder"}},
    ImportRow{CommandId::OpenFolder, {"OpenFile"}, {"workbench.action.files.openFolder"}},
    ImportRow{CommandId::OpenRecent, {"ManageRecentProjects"}, {"workbench.action.openRecent"}},
    ImportRow{CommandId::OpenRecentFile, {"RecentFiles"}, {}},
    ImportRow{CommandId::Save, {"SaveAll"}, {"workbench.action.files.save"}},
    ImportRow{
        CommandId::SaveWithoutFormatting, {}, {"workbench.action.files.saveWithoutFormatting"}},
    ImportRow{CommandId::SaveAs, {}, {"workbench.action.files.saveAs"}},
    ImportRow{CommandId::SaveAll, {}, {"workbench.action.files.saveAll"}},
    ImportRow{CommandId::CloseTab,
              {"CloseContent", "CloseEditor"},
              {"workbench.action.closeActiveEditor"}},
    ImportRow{CommandId::CloseOtherTabs,
              {"CloseAllEditorsButActive"},
              {"workbench.action.closeOtherEditors"}},
    ImportRow{CommandId::CloseAllTabs, {"CloseAllEditors"}, {"workbench.action.closeAllEditors"}},
    ImportRow{
        CommandId::ReopenClosed, {"ReopenClosedTab"}, {"workbench.action.reopenClosedEditor"}},
    ImportRow{CommandId::NextTab, {"NextTab"}, {"workbench.action.nextEditor"}},
    ImportRow{CommandId::PreviousTab, {"PreviousTab"}, {"workbench.action.previousEditor"}},
    ImportRow{CommandId::ToggleExpandedPane, {}, {"workbench.action.toggleEditorWidths"}},
    ImportRow{CommandId::FocusTab1, {}, {"workbench.action.openEditorAtIndex1"}},
    ImportRow{CommandId::FocusTab2, {}, {"workbench.action.openEditorAtIndex2"}},
    ImportRow{CommandId::FocusTab3, {}, {"workbench.action.openEditorAtIndex3"}},
    ImportRow{CommandId::FocusTab4, {}, {"workbench.action.openEditorAtIndex4"}},
    ImportRow{CommandId::FocusTab5, {}, {"workbench.action.openEditorAtIndex5"}},
    ImportRow{CommandId::FocusTab6, {}, {"workbench.action.openEditorAtIndex6"}},
    ImportRow{CommandId::FocusTab7, {}, {"workbench.action.openEditorAtIndex7"}},
    ImportRow{CommandId::FocusTab8, {}, {"workbench.action.openEditorAtIndex8"}},
    ImportRow{CommandId::FocusTab9, {}, {"workbench.action.openEditorAtIndex9"}},
    ImportRow{CommandId::SendHttpRequest, {}, {"rest-client.request"}},
    ImportRow{CommandId::SwitchTab,
              {"Switcher"},
              {"workbench.action.quickOpenPreviousRecentlyUsedEditorInGroup"}},
    ImportRow{
        CommandId::SwitchTabBack, {}, {"workbench.action.quickOpenLeastRecentlyUsedEditorInGroup"}},
    ImportRow{CommandId::CloseFolder, {"CloseProject"}, {"workbench.action.closeFolder"}},
    ImportRow{CommandId::CloseWindow, {"CloseProject"}, {"workbench.action.closeWindow"}},
    ImportRow{CommandId::CopyPath, {"CopyPaths", "CopyAbsolutePath"}, {"copyFilePath"}},
    ImportRow{CommandId::CopyRelativePath,
              {"CopyContentRootPath", "CopySourceRootPath"},
              {"copyRelativeFilePath"}},
    ImportRow{CommandId::CopyFileName, {"CopyFileName"}, {}},
    ImportRow{CommandId::CopyReference, {"CopyReference"}, {}},
    ImportRow{CommandId::CopyAbsoluteReference, {"CopyReference"}, {}},
    ImportRow{CommandId::RevealInFinder, {"RevealIn"}, {"revealFileInOS"}},
    ImportRow{
        CommandId::CopyActivePath, {"CopyPaths"}, {"workbench.action.files.copyPathOfActiveFile"}},
    ImportRow{CommandId::RevealActiveFile,
              {"RevealIn"},
              {"workbench.action.files.revealActiveFileInWindows"}},
    ImportRow{CommandId::RevealActiveInTree,
              {"SelectInProjectView"},
              {"workbench.files.action.showActiveFileInExplorer"}},
    ImportRow{CommandId::OpenInTerminal,
              {"Terminal.OpenInTerminal"},
              {"workbench.action.terminal.openNativeConsole"}},
    ImportRow{CommandId::Restart, {"RestartIde"}, {"workbench.action.reloadWindow"}},
    ImportRow{CommandId::Quit, {"Exit"}, {"workbench.action.quit"}},
    ImportRow{CommandId::Undo, {"$Undo"}, {"undo"}},
    ImportRow{CommandId::Redo, {"$Redo"}, {"redo"}},
    ImportRow{CommandId::Cut, {"$Cut"}, {"editor.action.clipboardCutAction"}},
    ImportRow{CommandId::Copy, {"$Copy"}, {"editor.action.clipboardCopyAction"}},
    ImportRow{CommandId::Paste, {"$Paste"}, {"editor.action.clipboardPasteAction"}},
    ImportRow{CommandId::SelectAll, {"$SelectAll"}, {"editor.action.selectAll"}},
    ImportRow{CommandId::ToggleComment, {"CommentByLineComment"}, {"editor.action.commentLine"}},
    ImportRow{CommandId::MarkdownBold,
              {"org.intellij.plugins.markdown.ui.actions.styling.ToggleBoldAction"},
              {}},
    ImportRow{CommandId::MarkdownItalic,
              {"org.intellij.plugins.markdown.ui.actions.styling.ToggleItalicAction"},
              {}},
    ImportRow{CommandId::MarkdownCode,
              {"org.intellij.plugins.markdown.ui.actions.styling.ToggleCodeSpanAction"},
              {}},
    ImportRow{CommandId::MarkdownStrikethrough,
              {"org.intellij.plugins.markdown.ui.actions.styling.ToggleStrikethroughAction"},
              {}},
    ImportRow{CommandId::DeleteLine, {"EditorDeleteLine"}, {"editor.action.deleteLines"}},
    ImportRow{CommandId::DeleteAllLeft, {"EditorDeleteToLineStart"}, {"deleteAllLeft"}},
    ImportRow{CommandId::CursorLineStart, {}, {"cursorLineStart", "cursorLineStartSelect"}},
    ImportRow{CommandId::CursorLineEnd, {}, {"cursorLineEnd", "cursorLineEndSelect"}},
    ImportRow{CommandId::DeleteAllRight, {"EditorDeleteToLineEnd"}, {"deleteAllRight"}},
    ImportRow{CommandId::CutToLineEnd, {"EditorCutLineEnd"}, {}},
    ImportRow{CommandId::TransposeLetters, {}, {"editor.action.transposeLetters"}},
    ImportRow{CommandId::InsertLineBreak, {"EditorSplitLine"}, {"lineBreakInsert"}},
    ImportRow{CommandId::ScrollToCenter, {"EditorScrollToCenter"}, {}},
    ImportRow{CommandId::IndentLines, {"EditorIndentSelection"}, {"editor.action.indentLines"}},
    ImportRow{CommandId::OutdentLines, {"EditorUnindentSelection"}, {"editor.action.outdentLines"}},
    ImportRow{CommandId::MoveLinesUp, {"MoveLineUp"}, {"editor.action.moveLinesUpAction"}},
    ImportRow{CommandId::MoveLinesDown, {"MoveLineDown"}, {"editor.action.moveLinesDownAction"}},
    ImportRow{CommandId::CopyLinesUp, {}, {"editor.action.copyLinesUpAction"}},
    ImportRow{CommandId::CopyLinesDown, {"EditorDuplicate"}, {"editor.action.copyLinesDownAction"}},
    ImportRow{CommandId::JoinLines, {"EditorJoinLines"}, {"editor.action.joinLines"}},
    ImportRow{
        CommandId::ExpandSelection, {"EditorSelectWord"}, {"editor.action.smartSelect.expand"}},
    ImportRow{
        CommandId::ShrinkSelection, {"EditorUnSelectWord"}, {"editor.action.smartSelect.shrink"}},
    ImportRow{
        CommandId::AddCursorAbove, {"EditorCloneCaretAbove"}, {"editor.action.insertCursorAbove"}},
    ImportRow{
        CommandId::AddCursorBelow, {"EditorCloneCaretBelow"}, {"editor.action.insertCursorBelow"}},
    ImportRow{CommandId::AddNextOccurrence,
              {"SelectNextOccurrence"},
              {"editor.action.addSelectionToNextFindMatch"}},
    ImportRow{CommandId::SkipToNextOccurrence, {}, {"editor.action.moveSelectionToNextFindMatch"}},
    ImportRow{CommandId::SelectAllOccurrences,
              {"SelectAllOccurrences"},
              {"editor.action.selectHighlights"}},
    ImportRow{CommandId::RemoveSecondaryCursors, {"EditorEscape"}, {"removeSecondaryCursors"}},
    ImportRow{CommandId::AddCursorsToLineEnds,
              {"EditorAddCaretPerSelectedLine"},
              {"editor.action.insertCursorAtEndOfEachLineSelected"}},
    ImportRow{CommandId::CursorUndo, {"UnselectPreviousOccurrence"}, {"cursorUndo"}},
    ImportRow{CommandId::CursorRedo, {}, {"cursorRedo"}},
    ImportRow{CommandId::ColumnSelectUp, {"EditorCloneCaretAbove"}, {"cursorColumnSelectUp"}},
    ImportRow{CommandId::ColumnSelectDown, {"EditorCloneCaretBelow"}, {"cursorColumnSelectDown"}},
    ImportRow{CommandId::ColumnSelectLeft, {}, {"cursorColumnSelectLeft"}},
    ImportRow{CommandId::ColumnSelectRight, {}, {"cursorColumnSelectRight"}},
    ImportRow{CommandId::JumpToBracket, {"EditorMatchBrace"}, {"editor.action.jumpToBracket"}},
    ImportRow{CommandId::TransformToUppercase, {"EditorToggleCase"}, {}},
    ImportRow{CommandId::TrimTrailingWhitespace, {}, {"editor.action.trimTrailingWhitespace"}},
    ImportRow{CommandId::ChangeLanguageMode, {}, {"workbench.action.editor.changeLanguageMode"}},
    ImportRow{CommandId::Fold, {"CollapseRegion"}, {"editor.fold"}},
    ImportRow{CommandId::Unfold, {"ExpandRegion"}, {"editor.unfold"}},
    ImportRow{CommandId::ToggleFold, {"CollapseExpandRegion"}, {"editor.toggleFold"}},
    ImportRow{
        CommandId::FoldRecursively, {"CollapseRegionRecursively"}, {"editor.foldRecursively"}},
    ImportRow{
        CommandId::UnfoldRecursively, {"ExpandRegionRecursively"}, {"editor.unfoldRecursively"}},
    ImportRow{CommandId::FoldAll, {"CollapseAllRegions"}, {"editor.foldAll"}},
    ImportRow{CommandId::UnfoldAll, {"ExpandAllRegions"}, {"editor.unfoldAll"}},
    ImportRow{CommandId::FoldLevel1, {"ExpandAllToLevel1"}, {"editor.foldLevel1"}},
    ImportRow{CommandId::FoldLevel2, {"ExpandAllToLevel2"}, {"editor.foldLevel2"}},
    ImportRow{CommandId::FoldLevel3, {"ExpandAllToLevel3"}, {"editor.foldLevel3"}},
    ImportRow{CommandId::FoldLevel4, {"ExpandAllToLevel4"}, {"editor.foldLevel4"}},
    ImportRow{CommandId::FoldLevel5, {"ExpandAllToLevel5"}, {"editor.foldLevel5"}},
    ImportRow{CommandId::FoldLevel6, {"ExpandAllToLevel6"}, {"editor.foldLevel6"}},
    ImportRow{CommandId::FoldLevel7, {"ExpandAllToLevel7"}, {"editor.foldLevel7"}},
    ImportRow{CommandId::ToggleBookmark, {"ToggleBookmark"}, {}},
    ImportRow{CommandId::NextBookmark, {"GotoNextBookmark"}, {}},
    ImportRow{CommandId::PreviousBookmark, {"GotoPreviousBookmark"}, {}},
    ImportRow{CommandId::ListBookmarks, {"ShowBookmarks"}, {}},
    ImportRow{CommandId::RenameFile, {"RenameElement", "RenameFile"}, {"renameFile"}},
    ImportRow{CommandId::DeleteFile, {"$Delete"}, {"moveFileToTrash"}},
    ImportRow{CommandId::DeleteFilePermanently, {}, {"deleteFile"}},
    ImportRow{
        CommandId::OpenSelected, {"EditSource"}, {"explorer.openAndPassFocus", "list.select"}},
    ImportRow{CommandId::PreviewSelected, {}, {"list.toggleExpand"}},
    ImportRow{CommandId::FindInFolder, {"FindInPath"}, {"filesExplorer.findInFolder"}},
    ImportRow{
        CommandId::ToggleSidebar, {"HideAllWindows"}, {"workbench.action.toggleSidebarVisibility"}},
    ImportRow{
        CommandId::FocusSidebar, {"ActivateProjectToolWindow"}, {"workbench.action.focusSideBar"}},
    ImportRow{CommandId::ShowFiles, {"ActivateProjectToolWindow"}, {"workbench.view.explorer"}},
    ImportRow{CommandId::ShowOutline, {"ActivateStructureToolWindow"}, {}},
    ImportRow{CommandId::IncreaseFontSize,
              {"EditorIncreaseFontSizeGlobal", "EditorIncreaseFontSize"},
              {"editor.action.fontZoomIn"}},
    ImportRow{CommandId::DecreaseFontSize,
              {"EditorDecreaseFontSizeGlobal", "EditorDecreaseFontSize"},
              {"editor.action.fontZoomOut"}},
    ImportRow{CommandId::ResetFontSize, {"EditorResetFontSize"}, {"editor.action.fontZoomReset"}},
    ImportRow{CommandId::ZoomIn, {"ZoomInIdeAction"}, {"workbench.action.zoomIn"}},
    ImportRow{CommandId::ZoomOut, {"ZoomOutIdeAction"}, {"workbench.action.zoomOut"}},
    ImportRow{CommandId::ResetZoom, {"ResetIdeScaleAction"}, {"workbench.action.zoomReset"}},
    ImportRow{
        CommandId::ToggleFullScreen, {"ToggleFullScreen"}, {"workbench.action.toggleFullScreen"}},
    ImportRow{CommandId::ToggleVimMode, {"VimPluginToggle"}, {}},
    ImportRow{
        CommandId::ToggleWordWrap, {"EditorToggleUseSoftWraps"}, {"editor.action.toggleWordWrap"}},
    ImportRow{CommandId::ToggleLineNumbers, {"EditorToggleShowLineNumbers"}, {}},
    ImportRow{CommandId::ToggleWhitespace, {"EditorToggleShowWhitespaces"}, {}},
    ImportRow{CommandId::TogglePreview, {}, {"markdown.showPreview"}},
    ImportRow{CommandId::ToggleReadOnly, {"ToggleReadOnlyAttribute"}, {}},
    ImportRow{CommandId::ShowCommit, {"CheckinProject"}, {"workbench.view.scm"}},
    ImportRow{CommandId::GitShowChanges, {"ActivateCommitToolWindow"}, {"workbench.view.scm"}},
    ImportRow{CommandId::ChangesShowDiff, {"Compare.SameVersion", "ShowDiff"}, {}},
    ImportRow{CommandId::ChangesOpenSource, {"EditSource"}, {}},
    ImportRow{CommandId::ChangesRollback, {"ChangesView.Revert"}, {}},
    ImportRow{CommandId::GitShowLog, {"ActivateVersionControlToolWindow"}, {}},
    ImportRow{CommandId::GitGoToRevision, {"Vcs.Log.GoToRef"}, {}},
    ImportRow{CommandId::GitRewordCommit, {"Git.Reword.Commit"}, {}},
    ImportRow{CommandId::GitGoToChildCommit, {"Vcs.Log.GoToChild"}, {}},
    ImportRow{CommandId::GitGoToParentCommit, {"Vcs.Log.GoToParent"}, {}},
    ImportRow{CommandId::GitSwitchBranch, {"Git.Branches"}, {}},
    ImportRow{CommandId::GitFetch, {"Git.Fetch"}, {}},
    ImportRow{CommandId::GitPull, {"Vcs.UpdateProject"}, {}},
    ImportRow{CommandId::GitPullFrom, {"Git.Pull"}, {"git.pullFrom"}},
    ImportRow{CommandId::GitPush, {"Vcs.Push"}, {}},
    ImportRow{CommandId::GitPushTo, {}, {"git.pushTo"}},
    ImportRow{CommandId::GitStash, {"Git.Stash"}, {}},
    ImportRow{CommandId::GitFileHistory, {"Vcs.ShowTabbedFileHistory"}, {}},
    ImportRow{CommandId::GitSelectionHistory, {"Vcs.ShowHistoryForBlock"}, {}},
    ImportRow{CommandId::GitBlame, {"Annotate"}, {}},
    ImportRow{
        CommandId::GitRevertChange, {"Vcs.RollbackChangedLines"}, {"git.revertSelectedRanges"}},
    ImportRow{CommandId::ToggleTerminal,
              {"ActivateTerminalToolWindow"},
              {"workbench.action.terminal.toggleTerminal"}},
    ImportRow{
        CommandId::ToggleTerminalPanel, {"HideActiveWindow"}, {"workbench.action.togglePanel"}},
    ImportRow{CommandId::RunConfiguration, {"Run", "RunClass"}, {"workbench.action.debug.run"}},
    ImportRow{CommandId::StopConfiguration, {"Stop"}, {"workbench.action.debug.stop"}},
    ImportRow{CommandId::EditRunConfigurations, {"editRunConfigurations"}, {}},
    ImportRow{CommandId::RunCurrentFile, {}, {"python.execInTerminal"}},
    ImportRow{CommandId::SelectPythonInterpreter, {}, {"python.setInterpreter"}},
    ImportRow{CommandId::NewTerminal, {"Terminal.NewTab"}, {"workbench.action.terminal.new"}},
    ImportRow{
        CommandId::ClearTerminal, {"Terminal.ClearBuffer"}, {"workbench.action.terminal.clear"}},
    ImportRow{CommandId::TerminalCopy,
              {"Terminal.CopySelectedText"},
              {"workbench.action.terminal.copySelection",
               "workbench.action.terminal.copyAndClearSelection"}},
    ImportRow{CommandId::TerminalPaste, {}, {"workbench.action.terminal.paste"}},
    ImportRow{CommandId::FindInTerminal, {"Find"}, {"workbench.action.terminal.focusFind"}},
    ImportRow{CommandId::MaximizeTerminal,
              {"MaximizeToolWindow"},
              {"workbench.action.toggleMaximizedPanel"}},
    ImportRow{CommandId::MoveTerminalToEditor, {}, {"workbench.action.terminal.moveToEditor"}},
    ImportRow{
        CommandId::MoveTerminalToPanel, {}, {"workbench.action.terminal.moveToTerminalPanel"}},
    ImportRow{CommandId::ScrollTerminalTop, {}, {"workbench.action.terminal.scrollToTop"}},
    ImportRow{CommandId::ScrollTerminalBottom, {}, {"workbench.action.terminal.scrollToBottom"}},
    ImportRow{CommandId::CloseTerminal, {"CloseContent"}, {"workbench.action.terminal.kill"}},
    ImportRow{CommandId::NextTerminal, {"NextTab"}, {"workbench.action.terminal.focusNext"}},
    ImportRow{
        CommandId::PreviousTerminal, {"PreviousTab"}, {"workbench.action.terminal.focusPrevious"}},
    ImportRow{CommandId::FocusTerminal1, {}, {"workbench.action.terminal.focusAtIndex1"}},
    ImportRow{CommandId::FocusTerminal2, {}, {"workbench.action.terminal.focusAtIndex2"}},
    ImportRow{CommandId::FocusTerminal3, {}, {"workbench.action.terminal.focusAtIndex3"}},
    ImportRow{CommandId::FocusTerminal4, {}, {"workbench.action.terminal.focusAtIndex4"}},
    ImportRow{CommandId::FocusTerminal5, {}, {"workbench.action.terminal.focusAtIndex5"}},
    ImportRow{CommandId::FocusTerminal6, {}, {"workbench.action.terminal.focusAtIndex6"}},
    ImportRow{CommandId::FocusTerminal7, {}, {"workbench.action.terminal.focusAtIndex7"}},
    ImportRow{CommandId::FocusTerminal8, {}, {"workbench.action.terminal.focusAtIndex8"}},
    ImportRow{CommandId::FocusTerminal9, {}, {"workbench.action.terminal.focusAtIndex9"}},
    ImportRow{
        CommandId::PreviousCommand, {}, {"workbench.action.terminal.scrollToPreviousCommand"}},
    ImportRow{CommandId::NextCommand, {}, {"workbench.action.terminal.scrollToNextCommand"}},
    ImportRow{CommandId::NextError, {"GotoNextError"}, {"editor.action.marker.nextInFiles"}},
    ImportRow{
        CommandId::PreviousError, {"GotoPreviousError"}, {"editor.action.marker.prevInFiles"}},
    ImportRow{CommandId::SendToTerminal,
              {"Terminal.RunSelection"},
              {"workbench.action.terminal.runSelectedText"}},
    ImportRow{CommandId::NextDifference,
              {"NextDiff"},
              {"workbench.action.compareEditor.nextChange", "editor.action.dirtydiff.next"}},
    ImportRow{
        CommandId::PreviousDifference,
        {"PreviousDiff"},
        {"workbench.action.compareEditor.previousChange", "editor.action.dirtydiff.previous"}},
    ImportRow{CommandId::NextDiffFile, {"NextDiffFile", "Diff.NextChange"}, {}},
    ImportRow{CommandId::PreviousDiffFile, {"PreviousDiffFile"}, {}},
    ImportRow{CommandId::ToggleDiffLayout, {"Diff.ToggleDiffAligningMode"}, {}},
};

// Searches one column of the table. Member is a pointer to a data member fixed at compile time, so
// each public function gets its own instance and the other column is not looked at: "undo" is
// found in the VS Code column but gives nothing in the JetBrains one. The search is linear, and an
// unknown id is compared with both slots of every row before it fails. The id is read during the
// call and not kept, so the text behind the view need not outlive it.
template <auto Member>
std::optional<CommandId> first_row_listing(std::string_view id)
{
    // Must come before the loops, because unused slots are empty views and compare equal to an
    // empty id. The first row, QuickOpen, fills one of its two JetBrains slots, so without this
    // check an empty id would pass over "GotoFile", match the empty second slot and come back as
    // QuickOpen. The same would happen in the VS Code column. With the check in place, the loops
    // below need no test for unused slots.
    if (id.empty())
        return std::nullopt;
    // Goes from top to bottom and stops at the first hit, which is what gives the row order its
    // meaning. "OpenFile" is listed on the OpenFile row and again on the OpenFolder row below it,
    // so the lookup gives OpenFile. In the same way "ReformatCode" gives Format and not
    // FormatSelection, and "CloseProject" gives CloseFolder and not CloseWindow. Before placing a
    // new row, look for its ids elsewhere in the column: put above an existing row, it takes over
    // the ids they share.
    for (const ImportRow& row : import_rows) {
        // Both slots lead to the same command, so their order within a row has no effect on the
        // result. "ShowUsages" matches nothing in the first four rows, then the second slot of the
        // fifth, and gives FindReferences. Whole strings must be equal, with no match on a prefix
        // or on other letter case: "Find" passes over "FindUsages" in that fifth row and goes on
        // until the row of the Find command, and "gotoline" doesn't match "GotoLine".
        for (std::string_view listed : row.*Member) {
            if (listed == id)
                return row.command;
        }
    }
    // Reached once no slot of the column equals the id. The empty optional keeps an unknown id
    // apart from every real command, so the caller has to test the result before reading it. An id
    // that differs in a single letter's case ends here too: "editor.action.quickfix" isn't found,
    // because the Fix row writes "quickFix". Nothing is reported from here, so a caller that wants
    // to tell the user about an id without a counterpart must do so itself.
    return std::nullopt;
}

} // namespace

// The id is all that goes in, with no hint of where in the other editor the action applied. Ids
// that JetBrains uses for both editor tabs and tool windows therefore get a single answer, set by
// the row order: "NextTab" gives NextTab and not NextTerminal, "CloseContent" gives CloseTab and
// not CloseTerminal, and "Find" gives Find and not FindInTerminal, since the terminal rows stand
// lower in the table. A caller that wants the terminal command for such an id can't get it from
// this function.
std::optional<CommandId> import_command_for_jetbrains_id(std::string_view id)
{
    // The template argument alone decides which editor's ids are searched. Both columns have the
    // same type, so naming the wrong one would still compile and would show up only as failed
    // lookups: "$Undo" is listed in the JetBrains column, while the VS Code column has "undo" on
    // that row.
    return first_row_listing<&ImportRow::jetbrains>(id);
}

// Expects the bare command id. VS Code marks a removed key binding with a minus sign in front of
// the command, and since whole strings are compared, "-undo" gives nothing where "undo" gives
// Undo; a caller that wants to handle removals has to take the sign off and remember it. Arguments
// and conditions attached to a binding have no place here either, so two bindings that differ only
// in those give the same command.
std::optional<CommandId> import_command_for_vscode_id(std::string_view id)
{
    // Uses the same search as the JetBrains lookup, so a change to its matching or its handling of
    // empty ids affects both. As an example in this column, "editor.action.dirtydiff.next" is the
    // second id on the NextDifference row: the row's first id,
    // "workbench.action.compareEditor.nextChange", fails the comparison, the second one matches,
    // and NextDifference is returned without looking at the rows below.
    return first_row_listing<&ImportRow::vscode>(id);
}

} // namespace quorv::app
