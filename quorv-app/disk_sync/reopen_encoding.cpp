/*
 * Reopens a document from its file with an encoding the user picked. A menu row or a request names
 * the encoding by its index in `encoding_choices`; an unmodified document is reopened at once,
 * while one with edits first raises a dialog whose answer returns as a `ReopenDocument` message.
 * Both ways end in `reopen_with_encoding`, which starts a job and sends the decoded text to the
 * window's disk channel, where the generation and version decide whether it still applies.
 */
#include "quorv-app/disk_sync/reopen_encoding.h"

#include "quorv-app/app/handler_table.h"
#include "quorv-app/app/job_runner.h"
#include "quorv-app/app/modal_dialog.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/disk_sync/disk_sync_state.h"
#include "quorv-backend/target.h"
#include "quorv-core/thread.h"
#include "quorv-editor/save/encoding_choice.h"
#include "quorv-i18n/localization.h"

namespace quorv::app {

namespace {

// Relies on the order of the enumerators: `Lossy` and every kind after it count as special, so a
// new kind's position decides whether large texts accept it.
bool special_decoding(const search::TextEncoding& encoding)
{
    return encoding.kind >= search::TextEncodingKind::Lossy;
}

// Takes the message id of the reason, not its text. The reason is translated first and then placed
// into the translated sentence around it.
void refuse(WindowState& window, std::string_view reason)
{
    Notice notice;
    notice.text = i18n::format_localized_message_current(
        "workspace-reopen-failed",
        {{"error", i18n::format_localized_message_current(reason, {})}});
    notice.kind = NoticeKind::Error;
    notice.display = std::chrono::seconds(5);
    push_notice(window, std::move(notice));
    mark_redraw(window);
    tree_start_pending_scans(window);
}

std::string message(std::string_view id)
{
    return i18n::format_localized_message_current(id, {});
}

} // namespace

void reopen_with_encoding(WindowState& window, std::uint64_t document,
                          const search::TextEncoding& choice)
{
    const std::optional<std::size_t> index = editor::docs_find_id(window.docs, document);
    if (!index)
        return;
    const editor::Document& doc = window.docs.docs[*index];
    if (!doc.path) {
        refuse(window, "editor-file-no-path");
        return;
    }
    // Large texts are not held as a rope and cannot take the special decodings, so the request
    // ends before a generation is used and an earlier reload stays current.
    if (doc.text.find_large() != nullptr && special_decoding(choice)) {
        refuse(window, "editor-large-no-unicode-escapes");
        return;
    }
    DiskSyncState& sync = window.disk_sync;
    // Storing the new number makes earlier reloads of this document stale: after requests 1 and 2,
    // only result 2 matches. It must be stored before the job starts, because without an event
    // loop the job runs inline and its result is looked up at once.
    const std::uint64_t generation = ++sync.reload_counter;
    sync.reload_generations[document] = generation;
    const std::string path = *doc.path;
    run_window_job(
        window, backend::path_is_remote(path) ? JobPlace::OwnThread : file_job_place(window),
        [path, choice, results = sync.results, document, generation, version = doc.version,
         environment = window.load_environment] {
            // The job works on copies, as the document may be edited or closed meanwhile. The
            // version dates from the request, so a later edit shows when the result arrives.
            results.send(DiskResult{
                document, generation,
                DiskReopen{editor::doc_reload_with_encoding(path, choice, nullptr, environment),
                           path, choice, version}});
        },
        AppMessage(AppMessageKind::DiskSyncReady));
}

void reopen_request(WindowState& window, std::uint64_t document, std::uint8_t choice)
{
    const std::span<const editor::EncodingChoice> choices = editor::encoding_choices();
    const std::optional<std::size_t> index = editor::docs_find_id(window.docs, document);
    if (!index || choice >= choices.size())
        return;
    if (!core::doc_is_modified(window.docs.docs[*index])) {
        reopen_with_encoding(window, document, choices[choice].encoding);
        return;
    }
    // Without a renderer nobody could answer a dialog, so the edits are kept and a notice explains
    // why.
    if (!window.has_renderer) {
        show_notice(window, message("workspace-reopen-dirty"));
        return;
    }
    ModalDialog dialog;
    dialog.title = message("workspace-reopen-confirm");
    dialog.text = message("workspace-reopen-confirm-detail");
    dialog.buttons = {
        DialogButton{message("workspace-reopen-discard"), dialog_role_plain,
                     DialogButtonStyle::Destructive},
        DialogButton{message("common-cancel"), dialog_role_cancel, DialogButtonStyle::Normal}};
    // Holds the id and the index rather than references, since the document may be gone by the
    // time a button is pressed.
    dialog.action = [document, choice](std::size_t button, bool checked) {
        return reopen_confirm_action(document, choice, button, checked);
    };
    (void)dialog_try_open(window, std::move(dialog));
}

std::optional<AppMessage> reopen_confirm_action(std::uint64_t document, std::uint8_t choice,
                                                std::size_t button, bool /*checked*/)
{
    // Follows the order of the dialog's buttons: 0 discards the edits, anything else leaves the
    // document alone.
    if (button != 0)
        return std::nullopt;
    return AppMessage(AppMessageKind::ReopenDocument, DocumentChoice{document, choice});
}

// Keeps the order of `encoding_choices`, because `reopen_menu_choose` uses the menu row directly
// as the index.
std::vector<std::string> reopen_menu_labels()
{
    std::vector<std::string> labels;
    for (const editor::EncodingChoice& row : editor::encoding_choices())
        labels.push_back(editor::encoding_label_text(editor::encoding_choice_label(row), message));
    return labels;
}

void reopen_menu_choose(WindowState& window, std::size_t row)
{
    const std::optional<std::size_t> index = active_tab_index(window);
    // The row is checked before it is narrowed to 8 bits; otherwise row 256 would pass as row 0.
    if (!index || row >= editor::encoding_choices().size())
        return;
    reopen_request(window, window.docs.docs[*index].id, static_cast<std::uint8_t>(row));
}

void register_reopen_handlers(HandlerTable& table)
{
    table.set_window_handler(AppMessageKind::ReopenDocument,
                             [](WindowState& window, AppMessage& message) {
                                 const DocumentChoice* asked = message.find<DocumentChoice>();
                                 const std::span<const editor::EncodingChoice> choices =
                                     editor::encoding_choices();
                                 if (asked == nullptr || asked->choice >= choices.size())
                                     return;
                                 // Goes past `reopen_request` on purpose: the document is still
                                 // modified, so that path would open the same dialog again.
                                 reopen_with_encoding(window, asked->document,
                                                      choices[asked->choice].encoding);
                             });
}

} // namespace quorv::app
