#include "quorv-app/save/save_document.h"

#include "quorv-app/app/frame_timing.h"
#include "quorv-app/app/job_runner.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/save/save_cleanup.h"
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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    const backend::IoErrorKind kind = backend::io_error_kind(error);
    if ((kind == backend::IoErrorKind::PermissionDenied ||
         kind == backend::IoErrorKind::ReadOnlyFilesystem) &&
        doc.path && !backend::path_is_remote(*doc.path) && doc.text.is_rope() &&
        (doc.encoding.kind == search::TextEncodingKind::Utf8 ||
         doc.encoding.kind == search::TextEncodingKind::Utf8Bom)) {
        notice.action =
            NoticeAction{NoticeAction::Kind::SaveAsAdministrator,
                         i18n::format_localized_message_current("workspace-save-as-admin", {}),
                         std::to_string(doc.id)};
        notice.display.reset();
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
    const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<std::string> text;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uint64_t>(info.st_size) <= editor::history_text_max) {
        std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t have = 0;
        while (have < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
            if (got <= 0)
                break;
            have += static_cast<std::size_t>(got);
        }
        bytes.resize(have);
        if (bytes.starts_with("\xEF\xBB\xBF"))
            bytes.erase(0, 3);
        if (core::utf8_is_valid(bytes))
            text = std::move(bytes);
    }
    ::close(fd);
    return text;
}

/// The write job's body: the previous version, the write, then the history snapshots and
/// pruning. Touches no window state.
WriteOutcome run_write(editor::SaveJob job, std::optional<HistoryPlan> history, bool keep_deleted)
{
    WriteOutcome outcome;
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
    outcome.result = editor::doc_save_job(std::move(job));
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

void finish_write(WindowState& window, std::uint64_t id, SaveRequest request,
                  const WriteOutcome& outcome);

/// Hands the document's text to the write job.
void start_write(WindowState& window, editor::Document& doc, SaveRequest request)
{
    editor::SaveJob job;
    if (const core::Rope* rope = doc.text.find_rope())
        job.form =
            editor::SaveJob::RopeForm{{doc.disk_mtime, doc.disk_size}, *rope, doc.escape_record};
    else
        job.form = editor::SaveJob::LargeForm{*doc.text.find_large(),
                                              {doc.decoded_from, {doc.disk_mtime, doc.disk_size}}};
    job.encoding = doc.encoding;
    job.document_path = *doc.path;
    job.history_marker = core::history_current_seq(doc.history);
    job.version = doc.version;
    job.environment = window.load_environment;

    std::optional<HistoryPlan> history;
    const std::optional<std::filesystem::path> backups =
        window.state_file.path
            ? std::optional(std::filesystem::path(*window.state_file.path).parent_path() /
                            "backups")
            : std::nullopt;
    const core::Rope* rope = doc.text.find_rope();
    const bool recordable = rope != nullptr && backups && !doc.load_pending &&
                            doc.hex_view == nullptr && !doc.unsupported &&
                            rope->len_bytes().value() <= editor::history_text_max &&
                            !backend::path_is_remote(*doc.path);
    const search::TextEncodingKind encoding = doc.encoding.kind;
    const std::uint64_t id = doc.id;
    const bool keep_deleted = request.keep_deleted && doc.disk_mtime.has_value();
    auto slot = std::make_shared<std::optional<WriteOutcome>>();
    AppMessage wake(AppMessageKind::RunOnWindow,
                    AppPayload(make_window_action([slot, id, request](WindowState& target) {
                        if (*slot)
                            finish_write(target, id, request, **slot);
                    })));
    run_window_job(
        window, file_job_place(window),
        [slot, job = std::move(job), backups, recordable, encoding, keep_deleted]() mutable {
            // Finding the target and the history location touch the disk: both happen here.
            job.target_path = editor::save_target_path(job.document_path);
            std::optional<HistoryPlan> plan;
            if (recordable)
                if (auto location = editor::history_location(backups, job.target_path))
                    plan = HistoryPlan{std::move(*location),
                                       encoding == search::TextEncodingKind::Utf8 ||
                                           encoding == search::TextEncodingKind::Utf8Bom};
            *slot = run_write(std::move(job), std::move(plan), keep_deleted);
        },
        std::move(wake));
}

void finish_prepare(WindowState& window, std::uint64_t id, SaveRequest request,
                    const std::string& path, const Prepared& prepared)
{
    editor::Document* doc = find_document(window, id);
    if (doc == nullptr) {
        window.saving.erase(id);
        return;
    }
    if (doc->path != path) {
        window.saving.erase(id);
        notify_save_failed(window, *doc, Failure::message("editor-moved-while-saving"));
        return;
    }
    if (!editor::doc_read_only_reason(*doc)) {
        doc->editorconfig = prepared.editorconfig;
        save_cleanup(*doc,
                     cleanup_settings(prepared.editorconfig,
                                      prepared.project ? &*prepared.project : nullptr,
                                      *window.config, doc->language.id),
                     request.quiet);
    }
    start_write(window, *doc, request);
}

/// Reads .editorconfig and the project file off the event loop, then cleans up and writes.
void start_prepare(WindowState& window, const editor::Document& doc, SaveRequest request)
{
    std::optional<std::string> root;
    if (window.docs.workspace)
        root = window.docs.workspace->root;
    const std::uint64_t id = doc.id;
    const std::string path = *doc.path;
    auto slot = std::make_shared<std::optional<Prepared>>();
    AppMessage wake(AppMessageKind::RunOnWindow,
                    AppPayload(make_window_action([slot, id, request, path](WindowState& target) {
                        if (*slot)
                            finish_prepare(target, id, request, path, **slot);
                    })));
    run_window_job(
        window, file_job_place(window),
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

void finish_write(WindowState& window, std::uint64_t id, SaveRequest request,
                  const WriteOutcome& outcome)
{
    window.saving.erase(id);
    editor::Document* doc = find_document(window, id);
    if (doc == nullptr)
        return;
    const editor::SaveJobResult& result = outcome.result;
    mark_redraw(window);
    if (outcome.deleted) {
        // An equal notice already on the stack is refreshed, not repeated.
        push_error(window,
                   i18n::format_localized_message_current("workspace-deleted-on-disk",
                                                          {{"name", editor::doc_title(*doc)}}),
                   NoticeKind::Warning);
        return;
    }
    if (result.disk_seen) {
        if (doc->path == result.document_path.native()) {
            doc->disk_mtime = result.disk_seen->modified;
            doc->disk_size = result.disk_seen->size;
            doc->disk_conflict = true;
        }
        refuse_conflict(window, *doc);
        return;
    }
    if (result.outcome.ok() && doc->path != result.document_path.native()) {
        notify_save_failed(window, *doc, Failure::message("editor-moved-while-saving"));
        return;
    }
    if (!result.outcome.ok()) {
        notify_save_failed(window, *doc, result.outcome.failure());
        return;
    }
    if (doc->version == result.version) {
        if (result.reloaded) {
            editor::LoadedText reloaded = *result.reloaded;
            editor::doc_install_text(*doc, std::move(reloaded));
        }
        doc->history.saved_seq = core::history_current_seq(doc->history);
    } else {
        doc->history.saved_seq = result.history_marker;
    }
    doc->history.no_merge_next = true;
    doc->disk_mtime = result.outcome->modified;
    doc->disk_size = result.outcome->size;
    doc->disk_conflict = false;
    if (outcome.history_failed)
        push_error(window, i18n::format_localized_message_current("history-unavailable", {}),
                   NoticeKind::Warning);
    if (!request.quiet)
        show_notice(window, i18n::format_localized_message_current(
                                "workspace-saved", {{"name", editor::doc_title(*doc)}}));
    if (const auto queued = window.queued_saves.find(id); queued != window.queued_saves.end()) {
        const SaveRequest next{queued->second.first, queued->second.second, false};
        window.queued_saves.erase(queued);
        if (core::doc_is_modified(*doc))
            save_document(window, id, next);
    }
}

} // namespace

bool save_document(WindowState& window, std::uint64_t id, SaveRequest request)
{
    assert_on_event_loop();
    editor::Document* doc = find_document(window, id);
    if (doc == nullptr)
        return false;
    if (window.saving.contains(id)) {
        window.queued_saves[id] = {request.quiet, request.raw};
        return true;
    }
    if (!doc->path) {
        notify_save_failed(window, *doc, Failure::message("editor-file-no-path"));
        return false;
    }
    if (const std::optional<Failure> reason = editor::doc_read_only_reason(*doc)) {
        notify_save_failed(window, *doc, *reason);
        return false;
    }
    if (doc->disk_conflict) {
        refuse_conflict(window, *doc);
        return false;
    }
    window.saving.insert(id);
    if (request.raw || !doc->text.is_rope())
        start_write(window, *doc, request);
    else
        start_prepare(window, *doc, request);
    return true;
}

bool save_active_document(WindowState& window, SaveRequest request)
{
    const std::optional<std::size_t> index = window.docs.active;
    if (!index || *index >= window.docs.docs.size())
        return false;
    return save_document(window, window.docs.docs[*index].id, request);
}

} // namespace quorv::app
