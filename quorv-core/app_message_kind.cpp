/*
 * Maps message kind numbers to their names through one table that is filled at compile time and
 * indexed by the enumerator's value. An empty entry marks a number without a name. Both lookups
 * rest on that: one returns the entry for a kind, the other tells whether a raw number has a name,
 * and both check the table's bounds first, so a number outside it gives an empty name or false.
 */
#include "quorv-core/app_message_kind.h"

#include <array>

namespace quorv {

namespace {

// Assigns by explicit index instead of listing the names in a braced initialiser, so a number can
// be left out without shifting the names after it. Each index has to equal the value of its
// enumerator in AppMessageKind, because the lookup casts the kind and uses it directly as the
// index.
constexpr std::array<std::string_view, app_message_kind_count> make_names()
{
    // The braces start every entry as an empty view, so numbers not assigned below read as
    // unassigned.
    std::array<std::string_view, app_message_kind_count> names{};
    names[0] = "LspInboxReady";
    names[1] = "LspJobResult";
    names[2] = "FileDialogResult";
    names[3] = "BrowserOpenResult";
    names[4] = "ProjectSearchProgress";
    names[5] = "PickerResultsReady";
    names[6] = "CloseWindowRequested";
    names[7] = "ToggleSettings";
    names[8] = "OpenReleaseNotes";
    names[9] = "ShellCommandCheck";
    names[10] = "RefreshWindow";
    names[11] = "WakeOnly";
    // Number 12 is skipped and keeps its empty entry: its name lookup gives empty text and
    // app_message_kind_assigned(12) gives false.
    names[13] = "FileDialogUnavailable";
    names[14] = "DocumentBytesReady";
    names[15] = "SharedTextChanged";
    names[16] = "UpdateCheckTick";
    names[17] = "SharedRecordChanged";
    names[18] = "SystemColorSchemeChanged";
    names[19] = "UserThemesReloaded";
    names[20] = "ThemeImportReady";
    names[21] = "RunOnWindow";
    names[22] = "CombinedSectionUpdate";
    // Number 23 is left empty in the same way as 12. Closing the gap by renumbering would detach
    // the later names from their enumerators.
    names[24] = "DeletePaths";
    names[25] = "TrashThemeFile";
    names[26] = "PendingSaveChoice";
    names[27] = "OpenPath";
    names[28] = "MovePathsIntoFolder";
    names[29] = "OpenFolderWhereChoice";
    names[30] = "AddWorkspaceFolder";
    names[31] = "FormatOnSaveStep";
    names[32] = "HttpResponseReady";
    names[33] = "FormatRunFinished";
    names[34] = "RunTargetResolved";
    names[35] = "FolderStateUpdate";
    names[36] = "FormatToolsChanged";
    names[37] = "FormatToolsReprobe";
    names[38] = "DiffViewRefresh";
    names[39] = "TreeWatchEvent";
    names[40] = "StdinStreamReady";
    names[41] = "InstanceOpenRequest";
    names[42] = "OpenFileList";
    names[43] = "NewWindow";
    names[44] = "OpenFolderElsewhere";
    names[45] = "DiskChangeChoice";
    names[46] = "ReopenDocument";
    names[47] = "ReloadDocument";
    names[48] = "CopyImageFinished";
    names[49] = "TreeMoveFinished";
    names[50] = "DownloadFinished";
    names[51] = "TreeCopyFinished";
    names[52] = "CopyAsPromptReady";
    names[53] = "PaintNow";
    names[54] = "GitRepoStateReady";
    names[55] = "GitFileDiffReady";
    names[56] = "CombinedDiffReady";
    names[57] = "DiffRowsReady";
    names[58] = "SymbolsReady";
    names[59] = "GitPanelJobDone";
    names[60] = "GitRollbackRequested";
    names[61] = "GitRollbackChoice";
    names[62] = "GitAbortRequested";
    names[63] = "GitSkipRequested";
    names[64] = "GitCheckoutRequested";
    names[65] = "GitSyncRequested";
    names[66] = "CommitDialogAnswer";
    names[67] = "GitOpConfirmed";
    names[68] = "OpenGitLog";
    names[69] = "OpenGitOutput";
    names[70] = "GitPanelRedraw";
    names[71] = "CommitConfirmed";
    names[72] = "CommitConfirmedAll";
    names[73] = "GitPushRequested";
    names[74] = "GitLineChangesReady";
    names[75] = "GitOpFinished";
    names[76] = "MediaEventsReady";
    names[77] = "RemoteConnectDone";
    names[78] = "RemoteFolderListReady";
    names[79] = "MenuSubitemsReady";
    names[80] = "PathInfoReady";
    names[81] = "FolderInfoReady";
    names[82] = "ConnectRemoteFolder";
    names[83] = "PortForwardResult";
    names[84] = "RefreshAllWindows";
    names[85] = "FileOpDone";
    names[86] = "FormatDone";
    names[87] = "FormatToolsProbed";
    names[88] = "TerminalJobEvents";
    names[89] = "RemoteSetupStatus";
    names[90] = "Redraw";
    names[91] = "MergeViewLoaded";
    names[92] = "GitLogJobDone";
    names[93] = "TerminalHelperExited";
    names[94] = "TerminalSessionExit";
    names[95] = "TerminalRunReady";
    names[96] = "PersistedListToggle";
    names[97] = "ShellCommandInstall";
    names[98] = "WindowTextUpdate";
    names[99] = "CloseTabsRequested";
    names[100] = "CloseConfirmed";
    names[101] = "TerminalSendText";
    names[102] = "TerminalUploadResult";
    names[103] = "TerminalImagePasteResult";
    names[104] = "GitActionRequested";
    names[105] = "RemoveWorktree";
    names[106] = "OpenProjectWhereChoice";
    names[107] = "DropFolderAsk";
    names[108] = "DropFolderChoice";
    names[109] = "StateChangeRequest";
    names[110] = "GitBlameReady";
    names[111] = "LatexBuildUpdate";
    names[112] = "ToolRunRequested";
    names[113] = "RunConfigsLoaded";
    names[114] = "FolderSessionReady";
    names[115] = "StateRecordUpdated";
    names[116] = "DiskSyncReady";
    names[117] = "TreeListingReady";
    names[118] = "SaveFinished";
    names[119] = "DocumentLoaded";
    names[120] = "Repaint";
    names[121] = "HexCopyReady";
    names[122] = "TextCountsReady";
    names[123] = "BackupJobDone";
    names[124] = "ReplaceProgress";
    names[125] = "WrapLayoutReady";
    names[126] = "CompareReady";
    names[127] = "FileCompareReady";
    names[128] = "ReplaceAllStart";
    names[129] = "BatchReplaceStart";
    names[130] = "QuitRequested";
    names[131] = "ContextMenuActionReady";
    names[132] = "FormatApprovalAnswer";
    names[133] = "DefinitionSearchReady";
    names[134] = "PreviewResultsReady";
    names[135] = "WindowBringBack";
    names[136] = "UndoCommitConfirmed";
    names[137] = "AskpassKeyringResult";
    names[138] = "AskpassPromptPosted";
    names[139] = "TerminalHelperEvents";
    names[140] = "TerminalCloseConfirmed";
    names[141] = "TerminalRestartConfirmed";
    names[142] = "ShellsDiscovered";
    names[143] = "LatexRcApproved";
    names[144] = "PathAliasResult";
    names[145] = "ReplaceBatchFinished";
    // The highest index in use, so app_message_kind_count must be at least 147. The table is a
    // constexpr value, so an index past its end stops the build instead of writing out of bounds.
    // A further name at 147 needs a count of at least 148.
    names[146] = "GitOutputChanged";
    return names;
}

// Being constexpr, the table exists before any code runs and can be used from the initialisers of
// other static objects. Its views point at string literals, so a returned name stays valid for the
// whole run and needs no copy.
constexpr std::array<std::string_view, app_message_kind_count> k_names = make_names();

} // namespace

std::string_view app_message_kind_name(AppMessageKind kind)
{
    const auto number = static_cast<std::size_t>(kind);
    // An enum variable can hold a number that has no enumerator, for instance after a cast, so the
    // bound is checked before indexing. Empty text therefore means either out of range or a gap in
    // the table.
    return number < k_names.size() ? k_names[number] : std::string_view();
}

bool app_message_kind_assigned(std::size_t number)
{
    // Takes a plain number, so a caller can test a value before casting it to a kind. The bound
    // comes first because the second test indexes the table. For example, 11 and 13 give true and
    // 12 gives false; 147 gives false too, whether it lies past the end or is an entry left empty.
    return number < k_names.size() && !k_names[number].empty();
}

} // namespace quorv
