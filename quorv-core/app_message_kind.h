#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorv {

/// What an application message is about. The numbers are stable: components below the
/// application post payload-free wake-ups by kind (through a `WakeHandle`), and the application
/// routes every kind by its number. 12 and 23 are unassigned.
enum class AppMessageKind : std::uint8_t {
    LspInboxReady = 0,
    LspJobResult = 1,
    FileDialogResult = 2,
    BrowserOpenResult = 3,
    ProjectSearchProgress = 4,
    PickerResultsReady = 5,
    CloseWindowRequested = 6,
    ToggleSettings = 7,
    OpenReleaseNotes = 8,
    ShellCommandCheck = 9,
    RefreshWindow = 10,
    /// A post that only wakes the loop; its idle step drains the window's channels.
    WakeOnly = 11,
    FileDialogUnavailable = 13,
    DocumentBytesReady = 14,
    SharedTextChanged = 15,
    UpdateCheckTick = 16,
    SharedRecordChanged = 17,
    SystemColorSchemeChanged = 18,
    UserThemesReloaded = 19,
    ThemeImportReady = 20,
    RunOnWindow = 21,
    CombinedSectionUpdate = 22,
    DeletePaths = 24,
    TrashThemeFile = 25,
    PendingSaveChoice = 26,
    OpenPath = 27,
    MovePathsIntoFolder = 28,
    OpenFolderWhereChoice = 29,
    AddWorkspaceFolder = 30,
    FormatOnSaveStep = 31,
    HttpResponseReady = 32,
    FormatRunFinished = 33,
    RunTargetResolved = 34,
    FolderStateUpdate = 35,
    FormatToolsChanged = 36,
    FormatToolsReprobe = 37,
    DiffViewRefresh = 38,
    TreeWatchEvent = 39,
    StdinStreamReady = 40,
    InstanceOpenRequest = 41,
    OpenFileList = 42,
    NewWindow = 43,
    OpenFolderElsewhere = 44,
    DiskChangeChoice = 45,
    ReopenDocument = 46,
    ReloadDocument = 47,
    CopyImageFinished = 48,
    TreeMoveFinished = 49,
    DownloadFinished = 50,
    TreeCopyFinished = 51,
    CopyAsPromptReady = 52,
    PaintNow = 53,
    GitRepoStateReady = 54,
    GitFileDiffReady = 55,
    CombinedDiffReady = 56,
    DiffRowsReady = 57,
    SymbolsReady = 58,
    GitPanelJobDone = 59,
    GitRollbackRequested = 60,
    GitRollbackChoice = 61,
    GitAbortRequested = 62,
    GitSkipRequested = 63,
    GitCheckoutRequested = 64,
    GitSyncRequested = 65,
    CommitDialogAnswer = 66,
    GitOpConfirmed = 67,
    OpenGitLog = 68,
    OpenGitOutput = 69,
    GitPanelRedraw = 70,
    CommitConfirmed = 71,
    CommitConfirmedAll = 72,
    GitPushRequested = 73,
    GitLineChangesReady = 74,
    GitOpFinished = 75,
    MediaEventsReady = 76,
    RemoteConnectDone = 77,
    RemoteFolderListReady = 78,
    MenuSubitemsReady = 79,
    PathInfoReady = 80,
    FolderInfoReady = 81,
    ConnectRemoteFolder = 82,
    PortForwardResult = 83,
    RefreshAllWindows = 84,
    FileOpDone = 85,
    FormatDone = 86,
    FormatToolsProbed = 87,
    TerminalJobEvents = 88,
    RemoteSetupStatus = 89,
    Redraw = 90,
    MergeViewLoaded = 91,
    GitLogJobDone = 92,
    TerminalHelperExited = 93,
    TerminalSessionExit = 94,
    TerminalRunReady = 95,
    /// Add or remove an entry of a persisted list (also the answer whether terminals load a
    /// project's Python environment: the environment path and the load flag).
    PersistedListToggle = 96,
    ShellCommandInstall = 97,
    WindowTextUpdate = 98,
    CloseTabsRequested = 99,
    CloseConfirmed = 100,
    TerminalSendText = 101,
    TerminalUploadResult = 102,
    TerminalImagePasteResult = 103,
    GitActionRequested = 104,
    RemoveWorktree = 105,
    OpenProjectWhereChoice = 106,
    DropFolderAsk = 107,
    DropFolderChoice = 108,
    StateChangeRequest = 109,
    GitBlameReady = 110,
    LatexBuildUpdate = 111,
    ToolRunRequested = 112,
    RunConfigsLoaded = 113,
    FolderSessionReady = 114,
    StateRecordUpdated = 115,
    DiskSyncReady = 116,
    TreeListingReady = 117,
    SaveFinished = 118,
    DocumentLoaded = 119,
    Repaint = 120,
    HexCopyReady = 121,
    TextCountsReady = 122,
    BackupJobDone = 123,
    ReplaceProgress = 124,
    WrapLayoutReady = 125,
    CompareReady = 126,
    FileCompareReady = 127,
    ReplaceAllStart = 128,
    BatchReplaceStart = 129,
    /// Quit the application (every window).
    QuitRequested = 130,
    /// An action computed for the open context menu is ready.
    ContextMenuActionReady = 131,
    /// The answer of the formatter approval question.
    FormatApprovalAnswer = 132,
    /// The definition search has a step ready.
    DefinitionSearchReady = 133,
    /// Preview and image jobs have results waiting.
    PreviewResultsReady = 134,
    /// Show a window again that was taken down while closing, and focus it.
    WindowBringBack = 135,
    /// The undo of the last commit was confirmed.
    UndoCommitConfirmed = 136,
    /// The keyring answered a credential prompt of a git operation.
    AskpassKeyringResult = 137,
    /// A git operation posted a credential prompt.
    AskpassPromptPosted = 138,
    /// The terminal helper has decoded events waiting.
    TerminalHelperEvents = 139,
    /// Closing a terminal tab whose program still runs was confirmed.
    TerminalCloseConfirmed = 140,
    /// Restarting a terminal session was confirmed.
    TerminalRestartConfirmed = 141,
    /// The login shells found in the background replace the window's list.
    ShellsDiscovered = 142,
    /// Running the project's latexmkrc was approved.
    LatexRcApproved = 143,
    /// The aliases of a path were resolved.
    PathAliasResult = 144,
    /// A replace-in-files batch finished.
    ReplaceBatchFinished = 145,
    /// The git output log grew; an open Git Output document reads what was added.
    GitOutputChanged = 146,
};

/// One past the highest kind number.
inline constexpr std::size_t app_message_kind_count = 147;

/// The kind's name ("DocumentLoaded"), or an empty view for an unassigned number.
std::string_view app_message_kind_name(AppMessageKind kind);

/// Whether the number names a kind.
bool app_message_kind_assigned(std::size_t number);

} // namespace quorv
