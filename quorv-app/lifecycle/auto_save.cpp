#include "quorv-app/lifecycle/auto_save.h"

#include "quorv-app/app/frame_timing.h"
#include "quorv-app/app/job_runner.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-backend/fs/backend.h"
#include "quorv-backend/io_error.h"
#include "quorv-core/thread.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-editor/save/save.h"
#include "quorv-i18n/localization.h"

#include <algorithm>
#include <memory>

namespace quorv::app {

namespace {

constexpr std::chrono::seconds k_pause{1};

/// What the job needs of one document, copied on the event loop.
struct SaveSnapshot {
    std::uint64_t document = 0;
    std::string path;
    core::Rope text;
    search::TextEncoding encoding;
    std::shared_ptr<const search::EscapeRecord> escape_record;
    /// The history position the snapshot shows: it becomes the saved position.
    std::uint64_t history_seq = 0;
    /// The file existed when the document was read (a deleted one is not brought back).
    bool had_file = false;
};

struct SaveOutcome {
    std::uint64_t document = 0;
    std::string path;
    std::uint64_t history_seq = 0;
    bool deleted = false;
    std::optional<Result<backend::BackendMetadata>> written;
};

SaveOutcome save_snapshot(const SaveSnapshot& snapshot)
{
    SaveOutcome outcome{snapshot.document, snapshot.path, snapshot.history_seq, false, {}};
    if (snapshot.had_file) {
        const Result<backend::BackendMetadata> present = backend::backend_metadata(snapshot.path);
        if (!present.ok() &&
            backend::io_error_kind(present.failure()) == backend::IoErrorKind::NotFound) {
            outcome.deleted = true;
            return outcome;
        }
    }
    outcome.written =
        editor::rope_write_file(editor::save_target_path(snapshot.path), snapshot.text,
                                snapshot.encoding, snapshot.escape_record.get());
    return outcome;
}

void push_text_notice(WindowState& window, std::string text, NoticeKind kind)
{
    Notice notice;
    notice.text = std::move(text);
    notice.kind = kind;
    notice.display = std::chrono::seconds(5);
    push_notice(window, std::move(notice));
}

/// Takes the outcome into the window: the document is saved at the position the snapshot
/// showed, so edits made while the file was written keep it modified.
void apply_outcome(WindowState& window, std::set<std::uint64_t>& deleted_reported,
                   const SaveOutcome& outcome)
{
    window.saving.erase(outcome.document);
    const std::optional<std::size_t> index = editor::docs_find_id(window.docs, outcome.document);
    if (!index)
        return;
    editor::Document& document = window.docs.docs[*index];
    const std::string name = editor::doc_title(document);
    if (outcome.deleted) {
        if (deleted_reported.insert(outcome.document).second)
            push_text_notice(window,
                             i18n::format_localized_message_current("workspace-deleted-on-disk",
                                                                    {{"name", name}}),
                             NoticeKind::Warning);
        return;
    }
    if (!outcome.written)
        return;
    if (!outcome.written->ok()) {
        push_text_notice(window,
                         i18n::format_localized_message_current(
                             "workspace-auto-save-failed",
                             {{"name", name},
                              {"error", i18n::format_failure_current(outcome.written->failure())}}),
                         NoticeKind::Error);
        return;
    }
    if (document.path != outcome.path)
        return;
    deleted_reported.erase(outcome.document);
    document.history.saved_seq = outcome.history_seq;
    document.history.no_merge_next = true;
    document.disk_mtime = outcome.written->value().modified;
    document.disk_size = outcome.written->value().size;
    document.disk_conflict = false;
    mark_redraw(window);
}

} // namespace

DocumentVersions auto_save_candidates(const WindowState& window)
{
    DocumentVersions candidates;
    for (const editor::Document& document : window.docs.docs) {
        if (document.path && !document.special_title && !document.disk_conflict &&
            document.text.is_rope() && core::doc_is_modified(document))
            candidates.emplace_back(document.id, document.version);
    }
    return candidates;
}

AutoSaveDue auto_save_after_delay(AutoSaveState& state, DocumentVersions candidates,
                                  core::MonoTime now)
{
    AutoSaveDue due;
    if (candidates == state.reported) {
        state.pending.reset();
        state.deadline.reset();
        return due;
    }
    if (state.pending && *state.pending == candidates && state.deadline) {
        if (now >= *state.deadline) {
            for (const auto& [document, version] : candidates)
                due.documents.push_back(document);
            state.reported = std::move(candidates);
            state.pending.reset();
            state.deadline.reset();
        } else {
            due.deadline = state.deadline;
        }
        return due;
    }
    state.pending = std::move(candidates);
    state.deadline = mono_after(now, k_pause);
    due.deadline = state.deadline;
    return due;
}

bool focus_left_editor(std::optional<FocusArea> previous, FocusArea current)
{
    return previous == FocusArea::Editor && current != FocusArea::Editor &&
           current != FocusArea::FindField && current != FocusArea::ReplaceField &&
           current != FocusArea::Prompt;
}

void auto_save_documents(WindowState& window, AutoSaveState& state,
                         const std::vector<std::uint64_t>& documents)
{
    assert_on_event_loop();
    if (documents.empty() || window.prompt.field || window.frame.modal_open)
        return;
    for (std::uint64_t id : documents) {
        const std::optional<std::size_t> index = editor::docs_find_id(window.docs, id);
        if (!index || window.saving.contains(id))
            continue;
        const editor::Document& document = window.docs.docs[*index];
        const core::Rope* rope = document.text.find_rope();
        if (!document.path || rope == nullptr || !core::doc_is_modified(document) ||
            editor::doc_read_only_reason(document))
            continue;
        SaveSnapshot snapshot{id,
                              *document.path,
                              *rope,
                              document.encoding,
                              document.escape_record,
                              core::history_current_seq(document.history),
                              document.disk_mtime.has_value()};
        window.saving.insert(id);
        if (!window.sender) {
            // No event loop (a benchmark window): the file is written here.
            apply_outcome(window, *state.deleted_reported, save_snapshot(snapshot));
            continue;
        }
        // The outcome is read by the action, after the job wrote it and posted the wake-up.
        auto slot = std::make_shared<std::optional<SaveOutcome>>();
        AppMessage wake(AppMessageKind::RunOnWindow,
                        AppPayload(make_window_action(
                            [slot, reported = state.deleted_reported](WindowState& target) {
                                if (*slot)
                                    apply_outcome(target, *reported, **slot);
                            })));
        run_window_job(
            window, file_job_place(window),
            [slot, snapshot = std::move(snapshot)] { *slot = save_snapshot(snapshot); },
            std::move(wake));
    }
}

} // namespace quorv::app
