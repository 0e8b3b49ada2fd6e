/*
 * Ties message kinds to a route and a payload shape, and holds messages to that pairing. A table
 * computed at compile time is indexed by the kind's number; app_message_kind_info reads it, and
 * the AppMessage constructors check a new message against it, so a sender that pairs a kind with
 * the wrong payload fails where the message is made rather than in the handler. On the receiving
 * side, box_slot lets take_box find the owned record in whichever payload carries one. The table
 * is constant, so lookups from several threads need no lock.
 */
#include "quorv-app/app/app_message.h"

#include "quorv-core/assert.h"

#include <array>

namespace quorv::app {

namespace {

using K = AppMessageKind;
using R = MessageRoute;
using S = PayloadShape;

// A new kind needs a line here: without one its entry keeps the default route Unassigned, and
// constructing a message of that kind trips an assertion. The shape must name the variant
// alternative its senders pass. For example, DiskChangeChoice is set to Window and DocumentChoice,
// so its message must carry a DocumentChoice, while GitRepoStateReady is set to Central and None,
// so its message can carry no data.
constexpr std::array<KindInfo, app_message_kind_count> make_kind_table()
{
    // Value-initialised, so a kind that no call below names reads as Unassigned with shape None.
    std::array<KindInfo, app_message_kind_count> table{};
    // A second call for the same kind would silently overwrite the first; apart from that the
    // order of the calls does not matter.
    auto set = [&table](K kind, R route, S shape) {
        // A kind numbered at or beyond app_message_kind_count would index outside the array, which
        // constant evaluation rejects, so the mistake stops the build.
        table[static_cast<std::size_t>(kind)] = KindInfo{route, shape};
    };
    set(K::LspInboxReady, R::Loop, S::Id);
    set(K::LspJobResult, R::Window, S::Boxed);
    set(K::FileDialogResult, R::Window, S::Boxed);
    set(K::BrowserOpenResult, R::Window, S::Boxed);
    set(K::ProjectSearchProgress, R::Window, S::None);
    set(K::PickerResultsReady, R::Window, S::None);
    set(K::CloseWindowRequested, R::Window, S::None);
    set(K::ToggleSettings, R::Window, S::None);
    set(K::OpenReleaseNotes, R::Window, S::None);
    set(K::ShellCommandCheck, R::Window, S::None);
    set(K::RefreshWindow, R::Window, S::None);
    set(K::WakeOnly, R::Window, S::None);
    set(K::FileDialogUnavailable, R::Window, S::Boxed);
    set(K::DocumentBytesReady, R::Window, S::OptionalText);
    set(K::SharedTextChanged, R::Loop, S::OptionalText);
    set(K::UpdateCheckTick, R::Loop, S::None);
    set(K::SharedRecordChanged, R::Loop, S::Boxed);
    set(K::SystemColorSchemeChanged, R::Loop, S::Byte);
    set(K::UserThemesReloaded, R::Loop, S::Boxed);
    set(K::ThemeImportReady, R::WindowAndCentral, S::None);
    set(K::RunOnWindow, R::Window, S::Action);
    set(K::CombinedSectionUpdate, R::Window, S::None);
    set(K::DeletePaths, R::Window, S::Paths);
    set(K::TrashThemeFile, R::Window, S::Text);
    set(K::PendingSaveChoice, R::Window, S::Byte);
    set(K::OpenPath, R::Window, S::Text);
    set(K::MovePathsIntoFolder, R::Window, S::Paths);
    set(K::OpenFolderWhereChoice, R::Window, S::Paths);
    set(K::AddWorkspaceFolder, R::Window, S::Text);
    set(K::FormatOnSaveStep, R::Window, S::None);
    set(K::HttpResponseReady, R::Window, S::None);
    set(K::FormatRunFinished, R::Window, S::Boxed);
    set(K::RunTargetResolved, R::Window, S::Boxed);
    set(K::FolderStateUpdate, R::Window, S::Paths);
    set(K::FormatToolsChanged, R::Window, S::None);
    set(K::FormatToolsReprobe, R::Window, S::None);
    set(K::DiffViewRefresh, R::Window, S::None);
    set(K::TreeWatchEvent, R::Window, S::None);
    set(K::StdinStreamReady, R::Window, S::None);
    set(K::InstanceOpenRequest, R::Loop, S::Reply);
    set(K::OpenFileList, R::Loop, S::Paths);
    set(K::NewWindow, R::Loop, S::None);
    set(K::OpenFolderElsewhere, R::Window, S::Text);
    set(K::DiskChangeChoice, R::Window, S::DocumentChoice);
    set(K::ReopenDocument, R::Window, S::DocumentChoice);
    set(K::ReloadDocument, R::Window, S::Id);
    set(K::CopyImageFinished, R::Window, S::None);
    set(K::TreeMoveFinished, R::Window, S::Boxed);
    set(K::DownloadFinished, R::Window, S::Boxed);
    set(K::TreeCopyFinished, R::Window, S::Boxed);
    set(K::CopyAsPromptReady, R::Window, S::Boxed);
    set(K::PaintNow, R::Window, S::None);
    set(K::GitRepoStateReady, R::Central, S::None);
    set(K::GitFileDiffReady, R::Central, S::None);
    set(K::CombinedDiffReady, R::Central, S::None);
    set(K::DiffRowsReady, R::Window, S::None);
    set(K::SymbolsReady, R::Window, S::None);
    set(K::GitPanelJobDone, R::Central, S::None);
    set(K::GitRollbackRequested, R::Window, S::Paths);
    set(K::GitRollbackChoice, R::Window, S::Paths);
    set(K::GitAbortRequested, R::Window, S::None);
    set(K::GitSkipRequested, R::Window, S::None);
    set(K::GitCheckoutRequested, R::Window, S::Boxed);
    set(K::GitSyncRequested, R::Window, S::None);
    set(K::CommitDialogAnswer, R::Window, S::Byte);
    set(K::GitOpConfirmed, R::Window, S::Boxed);
    set(K::OpenGitLog, R::Window, S::None);
    set(K::OpenGitOutput, R::Window, S::None);
    set(K::GitPanelRedraw, R::Window, S::None);
    set(K::CommitConfirmed, R::Window, S::None);
    set(K::CommitConfirmedAll, R::Window, S::None);
    set(K::GitPushRequested, R::Window, S::None);
    set(K::GitLineChangesReady, R::Central, S::None);
    set(K::GitOpFinished, R::Central, S::None);
    set(K::MediaEventsReady, R::Window, S::None);
    set(K::RemoteConnectDone, R::Central, S::None);
    set(K::RemoteFolderListReady, R::Central, S::None);
    set(K::MenuSubitemsReady, R::Central, S::None);
    set(K::PathInfoReady, R::Central, S::None);
    set(K::FolderInfoReady, R::Central, S::None);
    set(K::ConnectRemoteFolder, R::Window, S::Text);
    set(K::PortForwardResult, R::Window, S::Boxed);
    set(K::RefreshAllWindows, R::Loop, S::None);
    set(K::FileOpDone, R::Central, S::None);
    set(K::FormatDone, R::Central, S::None);
    set(K::FormatToolsProbed, R::Central, S::None);
    set(K::TerminalJobEvents, R::Window, S::None);
    set(K::RemoteSetupStatus, R::Window, S::None);
    set(K::Redraw, R::Window, S::None);
    set(K::MergeViewLoaded, R::Central, S::None);
    set(K::GitLogJobDone, R::Central, S::None);
    set(K::TerminalHelperExited, R::Window, S::None);
    set(K::TerminalSessionExit, R::Window, S::SessionChoice);
    set(K::TerminalRunReady, R::Window, S::SessionChoice);
    set(K::PersistedListToggle, R::Window, S::Paths);
    set(K::ShellCommandInstall, R::Window, S::None);
    set(K::WindowTextUpdate, R::Window, S::Text);
    set(K::CloseTabsRequested, R::Window, S::None);
    set(K::CloseConfirmed, R::Window, S::Byte);
    set(K::TerminalSendText, R::Window, S::SessionText);
    set(K::TerminalUploadResult, R::Window, S::SessionBox);
    set(K::TerminalImagePasteResult, R::Window, S::SessionBox);
    set(K::GitActionRequested, R::Window, S::Boxed);
    set(K::RemoveWorktree, R::Window, S::Boxed);
    set(K::OpenProjectWhereChoice, R::Window, S::Paths);
    set(K::DropFolderAsk, R::Window, S::Paths);
    set(K::DropFolderChoice, R::Window, S::Paths);
    set(K::StateChangeRequest, R::Window, S::None);
    set(K::GitBlameReady, R::Central, S::None);
    set(K::LatexBuildUpdate, R::Central, S::None);
    set(K::ToolRunRequested, R::Window, S::Paths);
    set(K::RunConfigsLoaded, R::Central, S::None);
    set(K::FolderSessionReady, R::Central, S::None);
    set(K::StateRecordUpdated, R::Window, S::Boxed);
    set(K::DiskSyncReady, R::Central, S::None);
    set(K::TreeListingReady, R::Central, S::None);
    set(K::SaveFinished, R::Central, S::None);
    set(K::DocumentLoaded, R::Central, S::None);
    set(K::Repaint, R::Window, S::None);
    set(K::HexCopyReady, R::Central, S::None);
    set(K::TextCountsReady, R::Central, S::None);
    set(K::BackupJobDone, R::Central, S::None);
    set(K::ReplaceProgress, R::Central, S::None);
    set(K::WrapLayoutReady, R::Central, S::None);
    set(K::CompareReady, R::Central, S::None);
    set(K::FileCompareReady, R::Central, S::None);
    set(K::ReplaceAllStart, R::Window, S::Boxed);
    set(K::BatchReplaceStart, R::Window, S::Boxed);
    set(K::QuitRequested, R::Window, S::None);
    set(K::ContextMenuActionReady, R::Window, S::Boxed);
    set(K::FormatApprovalAnswer, R::Window, S::Boxed);
    set(K::DefinitionSearchReady, R::Window, S::None);
    set(K::PreviewResultsReady, R::Window, S::None);
    set(K::WindowBringBack, R::Window, S::None);
    set(K::UndoCommitConfirmed, R::Window, S::None);
    set(K::AskpassKeyringResult, R::Window, S::Boxed);
    set(K::AskpassPromptPosted, R::Window, S::Boxed);
    set(K::TerminalHelperEvents, R::Window, S::None);
    set(K::TerminalCloseConfirmed, R::Window, S::SessionChoice);
    set(K::TerminalRestartConfirmed, R::Window, S::SessionChoice);
    set(K::ShellsDiscovered, R::Window, S::Paths);
    set(K::LatexRcApproved, R::Window, S::Text);
    set(K::PathAliasResult, R::Window, S::Boxed);
    set(K::ReplaceBatchFinished, R::Window, S::None);
    set(K::GitOutputChanged, R::Window, S::None);
    return table;
}

// Being constexpr, the table is complete before any static initialiser runs, so even a message
// made that early can be checked.
constexpr std::array<KindInfo, app_message_kind_count> k_kinds = make_kind_table();

} // namespace

KindInfo app_message_kind_info(AppMessageKind kind)
{
    const auto number = static_cast<std::size_t>(kind);
    // A number past the table yields the default KindInfo instead of an out-of-bounds read; its
    // Unassigned route then makes the constructor's check fail.
    return number < k_kinds.size() ? k_kinds[number] : KindInfo{};
}

// Delegates with a default AppPayload, which holds std::monostate at index 0, the number of
// PayloadShape::None. Making Redraw this way passes the check; making OpenPath does not, since its
// shape Text is 6 and the index is 0.
AppMessage::AppMessage(AppMessageKind kind)
    : AppMessage(kind, AppPayload())
{
}

AppMessage::AppMessage(AppMessageKind kind, AppPayload payload)
    : m_kind(kind)
    , m_payload(std::move(payload))
{
    const KindInfo info = app_message_kind_info(kind);
    // Checked apart from the shape, because an unassigned kind has the default shape None and a
    // payload-free message of it would pass the comparison below.
    QUORV_ASSERT(info.route != MessageRoute::Unassigned, "a message has an assigned kind");
    // Compares positions, so PayloadShape and the AppPayload alternatives must change together;
    // inserting into only one would shift the matches after it. For DocumentBytesReady the shape
    // OptionalText is 7, which a std::optional<std::string> matches, while a bare std::string
    // takes index 6 and fails. The member is read because the parameter has already been moved
    // from.
    QUORV_ASSERT(static_cast<std::size_t>(info.shape) == m_payload.index(),
                 "a message's payload has its kind's shape");
}

// Returns the address of the owning pointer inside the payload, not of the record, so that
// take_box can release it in place. The variant keeps its alternative after that and the slot is
// merely null, which is why a second take finds nothing. The address is good only while this
// message is neither moved nor given another payload.
std::unique_ptr<BoxedPayload>* AppMessage::box_slot()
{
    if (auto* boxed = std::get_if<BoxedRecord>(&m_payload))
        return &boxed->box;
    if (auto* session = std::get_if<SessionBox>(&m_payload))
        return &session->box;
    // Only the request is exposed; the reply sender stays in the message, so a handler can take
    // the request first and answer afterwards.
    if (auto* request = std::get_if<ReplyRequest>(&m_payload))
        return &request->request;
    // The remaining shapes own no BoxedPayload. An action is a WindowAction instead and is reached
    // through find.
    return nullptr;
}

} // namespace quorv::app
