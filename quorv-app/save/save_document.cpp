#include "quorv-app/save/save_document.h"

#include "quorv-app/view/frame_timing.h"
#include "quorv-app/app/job_runner.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/path_display.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/definitions/regular_file.h"
#include "quorv-app/disk_sync/disk_sync.h"
#include "quorv-app/save/save_cleanup.h"
#include "quorv-app/fields/field_commands.h"
#include "quorv-app/tabs/tab_actions.h"
#include "quorv-backend/fs/backend.h"
#include "quorv-backend/io_error.h"
#include "quorv-backend/target.h"
#include "quorv-config/project/project_config.h"
#include "quorv-core/text/utf8.h"
#include "quorv-core/thread.h"
#include "quorv-editor/document/editorconfig.h"
#include "quorv-editor/document/text_install.h"
#include "quorv-editor/local_history/local_history.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-editor/save/save.h"
#include "quorv-editor/save/save_large.h"
#include "quorv-i18n/localization.h"

namespace quorv::app {

namespace {

/// What the settings job reads for the cleanup.
struct Prepared {
    core::EditorConfigSettings editorconfig;
    std::optional<config::Config> project;
};

/// What the write job needs for the local history besides the written text.
struct HistoryPlan {
    editor::HistoryLocation location;
    /// The previous file is read as text only when the document is UTF-8 (with or without a
    /// mark); other encodings keep the saved text alone.
    bool read_previous = false;
};

struct WriteOutcome {
    editor::SaveJobResult result;
    bool history_failed = false;
    /// The file was deleted since it was read, and the request keeps it deleted.
    bool deleted = false;
    /// Save As: the settings of the new file's folder, which the document takes on.
    std::optional<core::EditorConfigSettings> target_editorconfig;
};

/// One save from its start to its result: what it was asked for and the paths at its start.
struct SaveRun {
    std::uint64_t id = 0;
    SaveRequest request;
    /// The document's path when the save started; none for an untitled document.
    std::optional<std::string> own_path;
    /// The file written: the own path, or the resolved save-as target.
    std::string target;
};

editor::Document* find_document(WindowState& window, std::uint64_t id)
{
    const std::optional<std::size_t> index = editor::docs_find_id(window.docs, id);
    return index ? &window.docs.docs[*index] : nullptr;
}

void push_error(WindowState& window, std::string text, NoticeKind kind = NoticeKind::Error)
{
    Notice notice;
    notice.text = std::move(text);
    notice.kind = kind;
    notice.display = std::chrono::seconds(5);
    push_notice(window, std::move(notice));
}

/// "workspace-save-failed", offering the elevated writer when a local write was refused for
/// lack of permission.
void notify_save_failed(WindowState& window, const editor::Document& doc, const Failure& error)
{
    Notice notice;
    notice.text = i18n::format_localized_message_current(
        "workspace-save-failed",
        {{"name", editor::doc_title(doc)}, {"error", i18n::format_failure_current(error)}});
    notice.kind = NoticeKind::Error;
    notice.display = std::chrono::seconds(5);
    if (save_failure_offers_administrator(doc, error)) {
        notice.action =
            NoticeAction{NoticeAction::Kind::SaveAsAdministrator,
                         i18n::format_localized_message_current("workspace-save-admin", {}),
                         std::to_string(doc.id)};
        // Long enough to reach for the button, short of staying for good.
        notice.display = std::chrono::seconds(10);
    }
    push_notice(window, std::move(notice));
}

void refuse_conflict(WindowState& window, editor::Document& doc)
{
    if (const std::optional<std::size_t> index = editor::docs_find_id(window.docs, doc.id);
        index && *index < window.docs.open_count)
        window.docs.active = *index;
    push_error(window, i18n::format_localized_message_current("workspace-save-conflict",
                                                              {{"name", editor::doc_title(doc)}}));
}

/// The previous content of the target as text, when it is a regular file of at most the
/// history limit holding valid UTF-8 (a leading mark dropped).
std::optional<std::string> read_previous(const std::filesystem::path& target)
{
    std::optional<std::string> bytes = read_regular_file(target.string(), editor::history_text_max);
    if (!bytes)
        return std::nullopt;
    if (bytes->starts_with("\xEF\xBB\xBF"))
        bytes->erase(0, 3);
    if (!core::utf8_is_valid(*bytes))
        return std::nullopt;
    return bytes;
}

/// The write job's body: the previous version, the write, then the history snapshots and
/// pruning. Touches no window state.
WriteOutcome run_write(editor::SaveJob job, std::optional<HistoryPlan> history, bool keep_deleted,
                       bool save_as)
{
    WriteOutcome outcome;
    if (save_as)
        outcome.target_editorconfig = editor::editorconfig_for_path(job.target_path);
    if (keep_deleted) {
        const Result<backend::BackendMetadata> present = backend::backend_metadata(job.target_path);
        if (!present.ok() && backend::io_error_is_missing(present.failure())) {
            outcome.deleted = true;
            return outcome;
        }
    }
    std::optional<std::string> previous;
    if (history && history->read_previous)
        previous = read_previous(job.target_path);
    std::optional<std::string> saved;
    if (history)
        if (const auto* rope = std::get_if<editor::SaveJob::RopeForm>(&job.form))
            saved = rope->rope.to_string();
    if (auto* large = std::get_if<editor::SaveJob::LargeForm>(&job.form);
        large != nullptr && editor::large_original_changed(large->text, large->source)) {
        outcome.result.outcome = Failure::message("editor-original-changed");
        outcome.result.document_path = job.document_path;
        outcome.result.history_marker = job.history_marker;
        outcome.result.version = job.version;
        return outcome;
    }
    if (auto* rope = std::get_if<editor::SaveJob::RopeForm>(&job.form);
        rope != nullptr && save_as) {
        // A new target has no recorded state to compare with: it is replaced as it is.
        outcome.result.outcome = editor::rope_write_file(job.target_path, rope->rope, job.encoding,
                                                         rope->escape_record.get());
        outcome.result.document_path = job.document_path;
        outcome.result.history_marker = job.history_marker;
        outcome.result.version = job.version;
    } else {
        outcome.result = editor::doc_save_job(std::move(job));
    }
    if (!outcome.result.outcome.ok() || !history || !saved ||
        saved->size() > editor::history_text_max)
        return outcome;
    Result<void> stored;
    if (previous && *previous != *saved)
        stored = editor::history_write_snapshot(history->location, *previous);
    if (stored.ok())
        stored = editor::history_write_snapshot(history->location, *saved);
    outcome.history_failed = !stored.ok();
    if (stored.ok())
        (void)editor::history_prune_and_list(history->location);
    return outcome;
}

void finish_write(WindowState& window, const SaveRun& run, const WriteOutcome& outcome);

/// Hands the document's text to the write job.
void start_write(WindowState& window, editor::Document& doc, const SaveRun& run)
{
    editor::SaveJob job;
    if (const core::Rope* rope = doc.text.find_rope())
        job.form =
            editor::SaveJob::RopeForm{{doc.disk_mtime, doc.disk_size}, *rope, doc.escape_record};
    else
        job.form = editor::SaveJob::LargeForm{*doc.text.find_large(),
                                              {doc.decoded_from, {doc.disk_mtime, doc.disk_size}}};
    job.encoding = doc.encoding;
    job.document_path = run.own_path.value_or(run.target);
    job.history_marker = core::history_current_seq(doc.history);
    job.version = doc.version;
    job.environment = window.load_environment;

    std::optional<HistoryPlan> history;
    const std::optional<std::filesystem::path> backups = window_backup_folder(window);
    const core::Rope* rope = doc.text.find_rope();
    const bool recordable = rope != nullptr && backups && !doc.load_pending &&
                            doc.hex_view == nullptr && !doc.unsupported &&
                            rope->len_bytes().value() <= editor::history_text_max &&
                            !backend::path_is_remote(run.target);
    const search::TextEncodingKind encoding = doc.encoding.kind;
    const bool save_as = run.request.save_as.has_value();
    const bool keep_deleted = run.request.keep_deleted && !save_as && doc.disk_mtime.has_value();
    const bool remote = backend::path_is_remote(run.target);
    // Remote saves of a window reach the host in the order they were started.
    std::optional<SaveTurns::Turn> turn;
    if (remote)
        turn = SaveTurns::take(window.save_state.remote_turns);
    auto slot = std::make_shared<std::optional<WriteOutcome>>();
    AppMessage wake(AppMessageKind::RunOnWindow,
                    AppPayload(make_window_action([slot, run](WindowState& target) {
                        if (*slot)
                            finish_write(target, run, **slot);
                    })));
    run_window_job(
        window, remote ? JobPlace::OwnThread : file_job_place(window),
        [slot, job = std::move(job), target = run.target, backups, recordable, encoding,
         keep_deleted, save_as, turn = std::move(turn)]() mutable {
            if (turn)
                turn->wait();
            // Finding the target and the history location touch the disk: both happen here.
            job.target_path = editor::save_target_path(target);
            std::optional<HistoryPlan> plan;
            if (recordable)
                if (auto location = editor::history_location(backups, job.target_path))
                    plan = HistoryPlan{std::move(*location),
                                       encoding == search::TextEncodingKind::Utf8 ||
                                           encoding == search::TextEncodingKind::Utf8Bom};
            *slot = run_write(std::move(job), std::move(plan), keep_deleted, save_as);
            if (turn)
                turn->finish();
        },
        std::move(wake));
}

void finish_prepare(WindowState& window, const SaveRun& run, const Prepared& prepared)
{
    editor::Document* doc = find_document(window, run.id);
    if (doc == nullptr) {
        window.saving.erase(run.id);
        return;
    }
    if (doc->path != run.own_path) {
        window.saving.erase(run.id);
        notify_save_failed(window, *doc, Failure::message("editor-moved-while-saving"));
        return;
    }
    if (!editor::doc_read_only_reason(*doc)) {
        // The indentation settings belong to the document's own file; a save-as target's
        // are taken on once it is written.
        if (!run.request.save_as)
            doc->editorconfig = prepared.editorconfig;
        const std::string language =
            run.request.save_as ? editor::language_for_file_name(path_display_name(run.target)).id
                                : doc->language.id;
        save_cleanup(*doc,
                     cleanup_settings(prepared.editorconfig,
                                      prepared.project ? &*prepared.project : nullptr,
                                      *window.config, language),
                     run.request.quiet);
    }
    start_write(window, *doc, run);
}

/// Reads .editorconfig and the project file off the event loop, then cleans up and writes.
void start_prepare(WindowState& window, const SaveRun& run)
{
    std::optional<std::string> root;
    if (window.docs.workspace)
        root = window.docs.workspace->root;
    const std::string path = run.target;
    auto slot = std::make_shared<std::optional<Prepared>>();
    AppMessage wake(AppMessageKind::RunOnWindow,
                    AppPayload(make_window_action([slot, run](WindowState& target) {
                        if (*slot)
                            finish_prepare(target, run, **slot);
                    })));
    run_window_job(
        window, backend::path_is_remote(path) ? JobPlace::OwnThread : file_job_place(window),
        [slot, path, root] {
            Prepared prepared;
            prepared.editorconfig = editor::editorconfig_for_path(path);
            if (root) {
                const config::ConfigReadContext context{
                    [](std::string_view) -> std::optional<std::string> {
                        return std::nullopt;
                    }};
                if (std::optional<config::ConfigReadResult> read =
                        config::project_config_read(*root, context))
                    prepared.project = std::move(read->config);
            }
            *slot = std::move(prepared);
        },
        std::move(wake));
}

/// The folder of a saved file is listed again when the tree shows what a save changes
/// (modification order or file details), and after a save-as, which may add the file.
void refresh_tree_after_save(WindowState& window, const std::string& path, bool save_as)
{
    if (!window.docs.workspace)
        return;
    const config::Config& config = *window.config;
    const bool shows_changes = config.tree_sort_order == config::TreeSortOrder::Modified ||
                               config.tree_show_details.value_or(false);
    if (!save_as && !shows_changes)
        return;
    const std::string& root = window.docs.workspace->root;
    const std::string parent = std::filesystem::path(path).parent_path().string();
    if (!editor::path_strip_prefix(parent, root))
        return;
    window.tree.queued.push_back(parent);
    tree_start_pending_scans(window);
}

/// After a save-as, an unmodified tab that showed the target gives way to the saved document.
void close_replaced_tabs(WindowState& window, std::uint64_t saved, const std::string& path)
{
    for (std::size_t k = window.docs.docs.size(); k-- > 0;) {
        const editor::Document& doc = window.docs.docs[k];
        if (doc.id == saved || doc.path != path || core::doc_is_modified(doc) ||
            window.saving.contains(doc.id))
            continue;
        const std::uint64_t id = doc.id;
        if (k < window.docs.open_count)
            (void)editor::docs_close_open(window.docs, k);
        if (const std::optional<std::size_t> parked = editor::docs_find_id(window.docs, id))
            (void)editor::docs_remove_at(window.docs, *parked);
    }
    if (const std::optional<std::size_t> index = editor::docs_find_id(window.docs, saved);
        index && *index < window.docs.open_count)
        window.docs.active = *index;
}

/// The follow-up requests of a document once its save has ended: a save-as asked for
/// meanwhile, else a queued save when the document is still modified.
void run_queued_save(WindowState& window, std::uint64_t id)
{
    if (const auto queued = window.save_state.queued_save_as.find(id);
        queued != window.save_state.queued_save_as.end()) {
        SaveRequest next;
        next.save_as = std::move(queued->second);
        window.save_state.queued_save_as.erase(queued);
        window.queued_saves.erase(id);
        (void)save_document(window, id, std::move(next));
        return;
    }
    if (const auto queued = window.queued_saves.find(id); queued != window.queued_saves.end()) {
        SaveRequest next;
        next.quiet = queued->second.first;
        next.raw = queued->second.second;
        window.queued_saves.erase(queued);
        if (const editor::Document* doc = find_document(window, id);
            doc != nullptr && core::doc_is_modified(*doc))
            (void)save_document(window, id, next);
    }
}

/// Applies a successful write to the document: the saved marker, the disk state and, for a
/// save-as, the new path with its language and indentation settings.
void apply_saved(WindowState& window, editor::Document& doc, const SaveRun& run,
                 const WriteOutcome& outcome)
{
    const editor::SaveJobResult& result = outcome.result;
    if (doc.version == result.version) {
        if (result.reloaded) {
            editor::LoadedText reloaded = *result.reloaded;
            editor::doc_install_text(doc, std::move(reloaded));
        }
        doc.history.saved_seq = core::history_current_seq(doc.history);
    } else {
        doc.history.saved_seq = result.history_marker;
    }
    doc.history.no_merge_next = true;
    doc.disk_mtime = result.outcome->modified;
    doc.disk_size = result.outcome->size;
    doc.disk_conflict = false;
    if (run.request.save_as) {
        editor::doc_set_path(doc, run.target);
        doc.alias_path.reset();
        doc.special_title.reset();
        doc.read_only = false;
        if (outcome.target_editorconfig)
            doc.editorconfig = *outcome.target_editorconfig;
    }
    if (outcome.history_failed)
        push_error(window, i18n::format_localized_message_current("history-unavailable", {}),
                   NoticeKind::Warning);
    if (!run.request.quiet)
        show_notice(window, i18n::format_localized_message_current(
                                "workspace-saved", {{"name", editor::doc_title(doc)}}));
}

void finish_write(WindowState& window, const SaveRun& run, const WriteOutcome& outcome)
{
    window.saving.erase(run.id);
    // A tab whose close waited for this save closes only after a successful write; otherwise
    // it stays open with the notice of what went wrong.
    const bool close_after = window.save_state.close_when_saved.erase(run.id) > 0;
    editor::Document* doc = find_document(window, run.id);
    if (doc == nullptr) {
        window.queued_saves.erase(run.id);
        window.save_state.queued_save_as.erase(run.id);
        return;
    }
    const editor::SaveJobResult& result = outcome.result;
    mark_redraw(window);
    if (outcome.deleted) {
        if (!window.save_state.deleted_warned.insert(run.id).second)
            return;
        push_error(window,
                   i18n::format_localized_message_current("workspace-deleted-on-disk",
                                                          {{"name", editor::doc_title(*doc)}}),
                   NoticeKind::Warning);
        return;
    }
    if (result.disk_seen) {
        if (doc->path == run.own_path) {
            doc->disk_mtime = result.disk_seen->modified;
            doc->disk_size = result.disk_seen->size;
            doc->disk_conflict = true;
        }
        refuse_conflict(window, *doc);
        return;
    }
    const bool moved = doc->path != run.own_path;
    if (!result.outcome.ok() || moved) {
        notify_save_failed(window, *doc,
                           moved ? Failure::message("editor-moved-while-saving")
                                 : result.outcome.failure());
    } else {
        window.save_state.deleted_warned.erase(run.id);
        apply_saved(window, *doc, run, outcome);
        refresh_tree_after_save(window, run.target, run.request.save_as.has_value());
        if (run.request.save_as)
            close_replaced_tabs(window, run.id, run.target);
        if (close_after)
            tab_close_after_save(window, run.id);
    }
    // Every tab showing the saved file is looked at again, so that a program writing the file
    // right after the save is noticed. Tabs whose own save still runs are left out; their
    // result checks them.
    if (const editor::Document* now = find_document(window, run.id); now && now->path)
        disk_check_paths(window, {*now->path});
    run_queued_save(window, run.id);
}

/// A relative typed path starts at the document's folder, else at the open folder.
std::string save_as_absolute(const WindowState& window, const editor::Document& doc,
                             const std::string& typed)
{
    if (typed.empty() || typed.front() == '/' || backend::path_is_remote(typed))
        return typed;
    if (doc.path)
        return (std::filesystem::path(*doc.path).parent_path() / typed).string();
    if (window.docs.workspace)
        return (std::filesystem::path(window.docs.workspace->root) / typed).string();
    return typed;
}

} // namespace

bool save_failure_offers_administrator(const editor::Document& doc, const Failure& error)
{
    // Only missing rights can be helped by another user: a read-only file system stays
    // read-only for every user.
    return backend::io_error_kind(error) == backend::IoErrorKind::PermissionDenied && doc.path &&
           !backend::path_is_remote(*doc.path) && doc.text.is_rope() &&
           (doc.encoding.kind == search::TextEncodingKind::Utf8 ||
            doc.encoding.kind == search::TextEncodingKind::Utf8Bom);
}

bool save_document(WindowState& window, std::uint64_t id, SaveRequest request)
{
    assert_on_event_loop();
    editor::Document* doc = find_document(window, id);
    if (doc == nullptr)
        return false;
    if (window.saving.contains(id)) {
        if (request.save_as)
            window.save_state.queued_save_as[id] = std::move(*request.save_as);
        else
            window.queued_saves[id] = {request.quiet, request.raw};
        return true;
    }
    SaveRun run;
    run.id = id;
    run.own_path = doc->path;
    if (request.save_as) {
        run.target = editor::docs_resolve_path(window.docs, *request.save_as);
        for (const editor::Document& other : window.docs.docs) {
            if (other.id == id || other.path != run.target || !core::doc_is_modified(other))
                continue;
            push_error(window, i18n::format_localized_message_current(
                                   "workspace-save-as-dirty-elsewhere",
                                   {{"name", path_display_name(run.target)}}));
            return false;
        }
    } else if (!doc->path) {
        notify_save_failed(window, *doc, Failure::message("editor-file-no-path"));
        return false;
    } else {
        run.target = *doc->path;
    }
    if (const std::optional<Failure> reason = editor::doc_read_only_reason(*doc)) {
        notify_save_failed(window, *doc, *reason);
        return false;
    }
    if (!request.save_as && doc->disk_conflict) {
        refuse_conflict(window, *doc);
        return false;
    }
    run.request = std::move(request);
    window.saving.insert(id);
    if (run.request.raw || !doc->text.is_rope())
        start_write(window, *doc, run);
    else
        start_prepare(window, run);
    return true;
}

bool save_active_document(WindowState& window, SaveRequest request)
{
    const std::optional<std::size_t> index = window.docs.active;
    if (!index || *index >= window.docs.docs.size())
        return false;
    // Compare, log, output and terminal tabs show no file of their own: nothing to save.
    const editor::Document& doc = window.docs.docs[*index];
    if (doc.diff_view || doc.log_view || doc.output_view || doc.terminal_tab)
        return false;
    return save_document(window, doc.id, request);
}

} // namespace quorv::app

namespace quorv::app {

std::optional<std::filesystem::path> window_backup_folder(const WindowState& window)
{
    if (!window.state_file.path)
        return std::nullopt;
    return std::filesystem::path(*window.state_file.path).parent_path() / "backups";
}

void save_as_prompt_open(WindowState& window)
{
    const std::optional<std::size_t> index = active_tab_index(window);
    if (!index)
        return;
    const editor::Document& doc = window.docs.docs[*index];
    if (doc.diff_view || doc.log_view || doc.terminal_tab)
        return;
    std::string proposed;
    if (doc.path)
        proposed = doc.alias_path.value_or(*doc.path);
    else if (window.docs.workspace)
        proposed =
            (std::filesystem::path(window.docs.workspace->root) / editor::doc_title(doc)).string();
    else
        proposed = editor::doc_title(doc);
    TextField field;
    field_set_text(field, proposed);
    // The name is selected so that typing replaces it and keeps the folder.
    const std::size_t slash = proposed.rfind('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    std::size_t name_end = proposed.rfind('.');
    if (name_end == std::string::npos || name_end <= name_start)
        name_end = proposed.size();
    field.anchor = name_start;
    field.caret = name_end;
    prompt_open(window, InputPromptKind{PromptTag::SaveAs, {}, std::to_string(doc.id), false},
                std::move(field));
}

void save_as_prompt_submit(WindowState& window, const std::string& typed)
{
    const std::optional<std::size_t> index = active_tab_index(window);
    if (!index || typed.empty())
        return;
    const editor::Document& doc = window.docs.docs[*index];
    SaveRequest request;
    request.save_as = save_as_absolute(window, doc, typed);
    (void)save_document(window, doc.id, std::move(request));
}

} // namespace quorv::app
