/*
 * Saves a document's text through a child process of this same program, started with pkexec. The
 * event loop checks the document, copies its text, path, history position and version, and enters
 * its id in window.saving. A job thread then runs the child and puts the outcome in a shared slot,
 * which a wake action reads back on the window. The document may be edited, renamed or closed
 * meanwhile, so the last step finds it again by id and compares path and version.
 */
#include "quorv-app/save/save_elevated.h"

#include "quorv-app/view/frame_timing.h"
#include "quorv-app/app/job_runner.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/window_state.h"
#include "quorv-backend/fs/backend.h"
#include "quorv-backend/process/run.h"
#include "quorv-backend/target.h"
#include "quorv-core/thread.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-editor/save/save.h"
#include "quorv-i18n/localization.h"

#include <sys/stat.h>

namespace quorv::app {

namespace {

/// The password prompt may take the user a while.
constexpr std::chrono::minutes k_elevated_time_limit{10};

// Starts out as a failure, so run_elevated can return before any child has run and still report an
// error.
struct ElevatedOutcome {
    Result<backend::BackendMetadata> written = Failure::message("editor-temp-file-failed");
};

/// "file:DEV:INO" of the target, or "dir:DEV:INO" of its folder for a new file.
std::optional<std::string> identity_spec(const std::filesystem::path& target)
{
    struct stat info {};
    // lstat does not follow a link, so a symlink at the target is identified by its own inode.
    // Device 2049 and inode 77 give "file:2049:77".
    if (::lstat(target.c_str(), &info) == 0)
        return "file:" + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    if (::stat(target.parent_path().c_str(), &info) == 0)
        return "dir:" + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    return std::nullopt;
}

ElevatedOutcome run_elevated(const std::string& path, const std::string& content)
{
    ElevatedOutcome outcome;
    const std::filesystem::path target = editor::save_target_path(path);
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::optional<std::string> spec = identity_spec(target);
    // Without its own path or an identity for the target, no child is started and no password is
    // asked for.
    if (error || !spec)
        return outcome;
    backend::RunCommand command;
    command.program = "pkexec";
    command.args = {self.string(), "--elevated-write", "-", target.string(), *spec};
    command.stderr_setup = backend::StreamSetup::Pipe;
    backend::RunOptions options;
    options.time_limit = k_elevated_time_limit;
    const backend::IoResult<backend::ProcessOutput> run =
        backend::process_run_collect(command, content, options);
    // A run that failed as a whole carries its own failure; a child that ran but did not succeed
    // is reported with its error output, or its normal output if that is empty.
    if (!run.ok()) {
        outcome.written = run.failure();
        return outcome;
    }
    if (!run->success()) {
        outcome.written = Failure::text(run->err.empty() ? run->out : run->err);
        return outcome;
    }
    outcome.written = backend::backend_metadata(target);
    return outcome;
}

void finish_elevated(WindowState& window, std::uint64_t id, const std::string& path,
                     std::uint64_t marker, std::uint64_t version, const ElevatedOutcome& outcome)
{
    // Erased before any early return, since an id left here would make later saves of the document
    // be refused.
    window.saving.erase(id);
    const std::optional<std::size_t> index = editor::docs_find_id(window.docs, id);
    if (!index)
        return;
    editor::Document& doc = window.docs.docs[*index];
    const std::string name = editor::doc_title(doc);
    mark_redraw(window);
    // If the document took another path during the save, the text went to the old one, so it must
    // not be marked saved.
    if (!outcome.written.ok() || doc.path != path) {
        const Failure error = outcome.written.ok() ? Failure::message("editor-moved-while-saving")
                                                   : outcome.written.failure();
        Notice notice;
        notice.text = i18n::format_localized_message_current(
            "workspace-save-failed",
            {{"name", name}, {"error", i18n::format_failure_current(error)}});
        notice.kind = NoticeKind::Error;
        notice.display = std::chrono::seconds(5);
        push_notice(window, std::move(notice));
        return;
    }
    // Started at version 8 and still at 8, the current position counts as saved. If an edit has
    // made it 9, the marker from the start is used, so the later edit stays unsaved.
    doc.history.saved_seq =
        doc.version == version ? core::history_current_seq(doc.history) : marker;
    doc.history.no_merge_next = true;
    doc.disk_mtime = outcome.written->modified;
    doc.disk_size = outcome.written->size;
    doc.disk_conflict = false;
    show_notice(window,
                i18n::format_localized_message_current("workspace-saved", {{"name", name}}));
}

} // namespace

bool save_as_administrator(WindowState& window, std::uint64_t id)
{
    assert_on_event_loop();
    const std::optional<std::size_t> index = editor::docs_find_id(window.docs, id);
    // These two cases return without a notice, unlike the check below.
    if (!index || window.saving.contains(id))
        return false;
    const editor::Document& doc = window.docs.docs[*index];
    const core::Rope* rope = doc.text.find_rope();
    const bool utf8 = doc.encoding.kind == search::TextEncodingKind::Utf8 ||
                      doc.encoding.kind == search::TextEncodingKind::Utf8Bom;
    if (!doc.path || rope == nullptr || !utf8 || backend::path_is_remote(*doc.path)) {
        Notice notice;
        notice.text = i18n::format_localized_message_current("editor-large-handed-save", {});
        notice.kind = NoticeKind::Error;
        notice.display = std::chrono::seconds(5);
        push_notice(window, std::move(notice));
        return false;
    }
    // A Utf8Bom document gets its three mark bytes in front: the text "hi" goes out as five bytes,
    // or as two for plain Utf8.
    std::string content =
        doc.encoding.kind == search::TextEncodingKind::Utf8Bom ? "\xEF\xBB\xBF" : "";
    content += rope->to_string();
    const std::string path = *doc.path;
    const std::uint64_t marker = core::history_current_seq(doc.history);
    const std::uint64_t version = doc.version;
    window.saving.insert(id);
    auto slot = std::make_shared<std::optional<ElevatedOutcome>>();
    AppMessage wake(
        AppMessageKind::RunOnWindow,
        AppPayload(make_window_action([slot, id, path, marker, version](WindowState& target) {
            if (*slot)
                finish_elevated(target, id, path, marker, version, **slot);
        })));
    // The job blocks while the password prompt is open, so it gets its own thread instead of
    // holding one of the pool.
    run_window_job(
        window, JobPlace::OwnThread,
        [slot, path, content = std::move(content)] { *slot = run_elevated(path, content); },
        std::move(wake));
    return true;
}

} // namespace quorv::app
