/*
 * Routes open requests to windows, takes windows through closing and quitting, and does the timed
 * work of each window's idle step. An open request is planned against a snapshot of the windows,
 * then carried out in the chosen or a new window, which is raised afterwards. A close collects the
 * modified documents no backup covers, waits on a prompt while there are some, and then either
 * takes the window down or marks it as agreeing to quit. Prompt, auto-save and backup state live
 * in one record per window number, which these paths share on the event loop; background jobs get
 * only their own batch.
 */
#include "quorv-app/lifecycle/lifecycle.h"

#include "quorv-app/app/app.h"
#include "quorv-app/shell/event_loop.h"
#include "quorv-app/view/frame_timing.h"
#include "quorv-app/app/job_runner.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/shell/window_shell.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/editor_commands/reveal.h"
#include "quorv-app/settings_write/settings_writer.h"
#include "quorv-app/workspace/open_road.h"
#include "quorv-backend/target.h"
#include "quorv-core/thread.h"
#include "quorv-editor/document/document_path.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-i18n/localization.h"

#include <algorithm>
#include <cstdio>

namespace quorv::app {

namespace {

// A window without a shell record counts as not taken down. Routing and the count of live windows
// both rely on this to skip windows whose close is already under way.
bool window_taken_down(Lifecycle& life, std::uint32_t number)
{
    const ShellWindow* record = find_shell_window(life.shell, number);
    return record != nullptr && record->close_in_progress;
}

/// No document, or only an untitled tab nobody typed into.
bool window_is_blank(const WindowState& window)
{
    if (window.docs.open_count == 0)
        return true;
    if (window.docs.open_count > 1)
        return false;
    const editor::Document& document = window.docs.docs.front();
    // Empty text alone does not make a tab blank: an empty file has a path, and a tab whose text
    // was typed and deleted again may still count as modified.
    return !document.path && !core::doc_is_modified(document) &&
           core::text_len_chars(document.text).value() == 0;
}

/// Raises the window after the current event and makes it the focused one; the token goes to
/// the window system with the raise.
void raise_later(Lifecycle& life, std::uint32_t number, std::optional<std::string> token)
{
    WindowRequest raise = make_window_request(WindowRequest::Kind::Raise, {}, number);
    raise.text = std::move(token);
    push_window_request(*life.shell.app.requests, std::move(raise));
}

void open_files_in(WindowState& window, const std::vector<std::string>& paths)
{
    if (paths.empty())
        return;
    workspace_open_files_in_tabs(window, paths, {.as_preview = false, .from_request = true});
}

/// A window for a request that found none: one made (or brought back) by `open_one_off`.
WindowState* one_off_window(Lifecycle& life, const std::optional<std::string>& folder)
{
    // Gives null when no window came of it; the callers then drop the rest of the request.
    const std::optional<std::uint32_t> number = open_one_off(life.shell, folder, true);
    return number ? find_window(life.shell.app, *number) : nullptr;
}

// Uses the window the plan names, or makes one when it names none or the named one is gone, and
// then queues the folders in that window's tree. Without a plan nothing happens at all.
void open_add_request(Lifecycle& life, OpenRequest& request)
{
    const std::optional<AddPlan> plan = plan_add_folders(routing_view(life), request.adds);
    if (!plan)
        return;
    WindowState* window = plan->window ? find_window(life.shell.app, *plan->window) : nullptr;
    if (window != nullptr && plan->open_in_window && plan->new_window_folder)
        window_open_folder(life.shell, *window, *plan->new_window_folder);
    else if (window == nullptr)
        window = one_off_window(life, plan->new_window_folder);
    if (window == nullptr)
        return;
    WindowLife& record = window_life(life, window->number);
    for (const std::string& folder : plan->added) {
        // A folder is skipped if it is the workspace root or was added before, compared as a path
        // and not as a plain string. With /p as root and /p, /q in the plan, only /q is queued.
        // Because the list grows inside the loop, a folder named twice in one request is caught as
        // well.
        const bool known =
            (window->docs.workspace && editor::path_equal(window->docs.workspace->root, folder)) ||
            std::any_of(
                record.added_folders.begin(), record.added_folders.end(),
                [&](const std::string& added) { return editor::path_equal(added, folder); });
        if (known)
            continue;
        // Kept in the window's record too, since the routing snapshot reads it from there when
        // later requests are planned.
        record.added_folders.push_back(folder);
        window->tree.queued.push_back(folder);
    }
    set_focused_window(life.shell.app, window->number);
    refresh_window_state(*window);
    mark_redraw(*window);
    raise_later(life, window->number, std::move(request.activation_token));
}

// Opens everything in one window: folders first, then the files of all kinds in a single call,
// then the positions. The positions come last because they are attached to documents of tabs that
// must be there by then.
void open_targets(Lifecycle& life, OpenRequest& request)
{
    const TargetPlan plan = plan_open_targets(routing_view(life), request.opens, request.diffs);
    WindowState* window = plan.window ? find_window(life.shell.app, *plan.window) : nullptr;
    if (window != nullptr && plan.open_folder_in_window && plan.folder)
        window_open_folder(life.shell, *window, *plan.folder);
    else if (window == nullptr)
        window = one_off_window(life, plan.folder);
    if (window == nullptr)
        return;
    // Done now, while the raise waits until after the current event, so that a request planned in
    // between already finds this window focused.
    set_focused_window(life.shell.app, window->number);

    std::vector<std::string> files;
    for (const OpenTarget& target : request.opens) {
        // A folder never joins the file list. It becomes the workspace only if the window has
        // none, so an open workspace is not replaced here.
        if (const std::optional<std::string> folder = target_folder(target.path)) {
            if (!window->docs.workspace)
                window_open_folder(life.shell, *window, *folder);
        } else {
            files.push_back(target.path);
        }
    }
    // No comparison view exists yet: both sides open as tabs, the right one active, and a
    // merge opens the file it writes its result to.
    for (const DiffPair& pair : request.diffs) {
        files.push_back(pair.left);
        files.push_back(pair.right);
    }
    for (const MergeFiles& merge : request.merges)
        files.push_back(merge.result);
    open_files_in(*window, files);
    // A position given with a file waits for its document to load.
    for (const OpenTarget& target : request.opens) {
        if (!target.position || target_folder(target.path))
            continue;
        // The path is normalized for the lookup so that it matches the document of the tab. The
        // reveal gets the document's id, because an index may shift before loading ends.
        const std::size_t index =
            editor::docs_find_or_add(window->docs, editor::path_normalize(target.path));
        reveal_after_load(*window, window->docs.docs[index].id, *target.position);
    }
    raise_later(life, window->number, std::move(request.activation_token));
}

/// How long the exit waits for a backup job still writing.
constexpr std::chrono::seconds k_backup_job_wait{5};

ShellWindow* shell_record(Lifecycle& life, std::uint32_t number)
{
    return find_shell_window(life.shell, number);
}

/// The window agrees to end the program.
void agree_to_quit(Lifecycle& life, WindowState& window)
{
    // The quit sequence reads this flag through its host, and the backup step starts no more jobs
    // once it is set.
    shell_window_of(life.shell, window.number).close_requested = true;
}

/// Other windows that are not taken down.
bool other_live_windows(Lifecycle& life, std::uint32_t number)
{
    // Windows already being taken down do not count. With two windows, one of them closing, a
    // close of the other finds no live window left and becomes a quit.
    for (const std::unique_ptr<WindowState>& window : life.shell.app.windows) {
        if (window->number != number && !window_taken_down(life, window->number))
            return true;
    }
    return false;
}

/// Carries out a close that passed its questions.
void carry_out_close(Lifecycle& life, WindowState& window, CloseKind kind)
{
    // Settings changed from keys just before the close are not left waiting for a pause.
    settings_write_flush(window);
    // For a quit the window only gives its consent. It is neither backed up nor taken down here,
    // and the host can still clear the consent.
    if (kind == CloseKind::Quit) {
        agree_to_quit(life, window);
        return;
    }
    // The window's unsaved text stays on disk for the next time its folder opens.
    lifecycle_keep_unsaved(life, window);
    // Has to follow the backup, which still reads the window's documents.
    window_take_down(life.shell, shell_window_of(life.shell, window.number));
}

/// Asks about the window's unprotected documents, or carries the close out at once.
void close_continue(Lifecycle& life, WindowState& window, CloseKind kind)
{
    WindowLife& record = window_life(life, window.number);
    // A close is already being asked about, so a further request neither stacks a second prompt
    // nor changes the kind of the first.
    if (record.prompt)
        return;
    DocumentVersions documents = unprotected_documents(life, window);
    // With no way to ask, the list is emptied so that the close goes on at once. The flag set here
    // lifts the filter that the exit backup applies when hot exit is off.
    if (!documents.empty() && !life.show_prompt) {
        // Nobody can be asked: the text is kept in backups whatever the settings say.
        record.keep_all_unsaved = true;
        documents.clear();
    }
    if (documents.empty()) {
        carry_out_close(life, window, kind);
        return;
    }
    // Stored before it is shown, because the dialog is handed a reference to the stored prompt.
    // The final false means that no saving has been asked for yet.
    record.prompt = ClosePrompt{kind, std::move(documents), false};
    life.show_prompt(window, *record.prompt);
    mark_redraw(window);
}

/// A prompt answered with "Save": once no save of it is in flight, the close goes on when
/// every document was saved; otherwise (a failed save, a document without a file) the prompt
/// is dropped and the close stops there.
void settle_saving_prompt(Lifecycle& life, WindowState& window, WindowLife& record)
{
    if (record.prompt && !record.prompt->saving && life.prompt_shown &&
        !life.prompt_shown(window)) {
        // Its dialog was dropped unanswered (another took the slot): as good as Cancel.
        record.prompt.reset();
        mark_redraw(window);
    }
    if (!record.prompt || !record.prompt->saving)
        return;
    const ClosePrompt& prompt = *record.prompt;
    // One save still in flight postpones the decision; the idle step calls this again until none
    // is left.
    for (const auto& [id, version] : prompt.documents) {
        if (window.saving.contains(id))
            return;
    }
    bool all_saved = true;
    for (const auto& [id, version] : prompt.documents) {
        // A document that is gone by now has nothing left to save and does not hold up the close.
        const std::optional<std::size_t> index = editor::docs_find_id(window.docs, id);
        all_saved &= !index || !core::doc_is_modified(window.docs.docs[*index]);
    }
    // Copied first, because the reset below destroys the prompt that the reference points to. The
    // reset comes before the close, which therefore runs with no question open.
    const CloseKind kind = prompt.kind;
    record.prompt.reset();
    if (all_saved)
        carry_out_close(life, window, kind);
    mark_redraw(window);
}

/// The quit sequence's view of the shell's windows.
class ShellQuitHost final : public QuitHost {
public:
    explicit ShellQuitHost(Lifecycle& life)
        : m_life(life)
    {
    }

    std::vector<std::uint32_t> window_numbers() const override
    {
        std::vector<std::uint32_t> numbers;
        for (const std::unique_ptr<WindowState>& window : m_life.shell.app.windows)
            numbers.push_back(window->number);
        return numbers;
    }
    std::optional<std::uint32_t> focused_window() const override
    {
        return m_life.shell.app.focused;
    }
    bool window_exists(std::uint32_t number) const override
    {
        return find_window(m_life.shell.app, number) != nullptr;
    }
    bool agreed(std::uint32_t number) const override
    {
        // A window without a shell record has not agreed.
        const ShellWindow* record = shell_record(m_life, number);
        return record != nullptr && record->close_requested;
    }
    void clear_agreement(std::uint32_t number) override
    {
        if (ShellWindow* record = shell_record(m_life, number))
            record->close_requested = false;
    }
    bool question_open(std::uint32_t number) const override
    {
        // Looked up without inserting, so that asking about a window never creates a record for
        // it.
        const auto found = m_life.windows.find(number);
        return found != m_life.windows.end() && found->second.prompt.has_value();
    }
    bool quit_question(std::uint32_t number) const override
    {
        const auto found = m_life.windows.find(number);
        // A prompt that belongs to closing a single window is an open question, but not one of the
        // quit.
        return found != m_life.windows.end() && found->second.prompt &&
               found->second.prompt->kind == CloseKind::Quit;
    }
    void quit_continue(std::uint32_t number) override
    {
        if (WindowState* window = find_window(m_life.shell.app, number))
            close_continue(m_life, *window, CloseKind::Quit);
    }
    DocumentVersions unprotected_documents(std::uint32_t number) const override
    {
        const WindowState* window = find_window(m_life.shell.app, number);
        // The qualifier is needed: inside the class the plain name means this method, which hides
        // the free function. A window that is gone has nothing unprotected.
        return window != nullptr ? app::unprotected_documents(m_life, *window) : DocumentVersions{};
    }
    bool stop_services() override { return true; }
    /// A cancelled quit forgets the restart that asked for it.
    void quit_cancelled() override { m_life.shell.app.restart_after_exit = false; }

private:
    Lifecycle& m_life;
};

/// Sub-steps of the idle step that keep the window's backups in step with its documents.
void backup_step(Lifecycle& life, WindowState& window, WindowBackups& backups, core::MonoTime now,
                 std::optional<core::MonoTime>& earliest)
{
    // Takes the result of a finished job before anything else, so that failed documents have lost
    // their records when the outdated check runs. The job is cleared even if it left no result,
    // since a job still set here blocks all further runs.
    if (backups.job && backups.job->status() != OneShotStatus::Waiting) {
        if (std::optional<BackupFailures> failures = backups.job->try_take())
            backup_apply_failures(window, backups, *failures);
        backups.job.reset();
    }
    const ShellWindow* record = shell_record(life, window.number);
    // One job at a time keeps an older text from being written over a newer one. After the window
    // has agreed to quit, the exit run does the writing.
    if ((record != nullptr && record->close_requested) || backups.job)
        return;
    // Also false without a backups folder, which is why the folder can be dereferenced further
    // down. Dropping the deadline makes the next change start a full wait.
    if (!backups_outdated(window, backups, life.options.backups_root)) {
        backups.deadline.reset();
        return;
    }
    // Set once and not moved by later edits, so steady typing cannot put the backup off. A change
    // at 0 s to a small text sets 1 s, and typing at 0.5 s leaves it there; a 12 MiB text waits 2
    // s.
    if (!backups.deadline)
        backups.deadline = mono_after(now, backup_delay(backup_largest_pending(window, backups)));
    if (now < *backups.deadline) {
        if (!earliest || *backups.deadline < *earliest)
            earliest = backups.deadline;
        return;
    }
    // Cleared before the run, whatever comes of it, so that the next round gets a wait of its own.
    backups.deadline.reset();
    BackupBatch batch =
        backup_prepare_batch(window, backups, *life.options.backups_root, BackupRun::Scheduled);
    // A batch can be empty although the folder is out of step, for instance while another instance
    // holds its lock. The next idle step then sets a new deadline and tries again.
    if (batch.writes.empty() && batch.removals.empty())
        return;
    // Recorded before the write has finished: an edit made meanwhile is then compared with the
    // version being written and marks the document outdated again. A failed write loses its record
    // when the result arrives.
    backup_record_batch(backups, batch);
    auto [sender, receiver] = make_one_shot<BackupFailures>();
    backups.job = std::move(receiver);
    // The wake-up only brings the idle step, which takes the result.
    AppMessage wake(AppMessageKind::RunOnWindow,
                    AppPayload(make_window_action([](WindowState&) {})));
    // The job owns the batch and the sending end, so it never touches the window while writing.
    run_window_job(
        window, file_job_place(window),
        [batch = std::move(batch), sender = std::move(sender)]() mutable {
            sender.send(backup_write_batch(batch));
        },
        std::move(wake));
}

void auto_save_step(Lifecycle& life, WindowState& window, AutoSaveState& state, core::MonoTime now,
                    std::optional<core::MonoTime>& earliest)
{
    const config::AutoSaveMode mode = life.options.auto_save;
    // Previous focus and previous tab are tracked even when auto-save is off. Otherwise switching
    // it on could act on a focus or tab change from long ago.
    const std::optional<FocusArea> previous = std::exchange(state.previous_focus, window.focus);
    const std::optional<std::uint64_t> left = auto_save_tab_left(state, window);
    if (mode != config::AutoSaveMode::Off && left)
        auto_save_documents(window, state, {*left});
    if (mode != config::AutoSaveMode::Off && focus_left_editor(previous, window.focus)) {
        if (const std::optional<std::size_t> active = active_tab_index(window))
            auto_save_documents(window, state, {window.docs.docs[*active].id});
    }
    // The other modes keep no timers. Clearing them here makes a later return to the delay mode
    // start fresh instead of firing on an old deadline.
    if (mode != config::AutoSaveMode::AfterDelay) {
        state.pending.reset();
        state.deadline.reset();
        return;
    }
    // Yields the documents whose delay has run out as well as the next deadline, which is passed
    // on only if it is the earliest so far.
    AutoSaveDue due = auto_save_after_delay(state, auto_save_candidates(window), now);
    auto_save_documents(window, state, due.documents);
    if (due.deadline && (!earliest || *due.deadline < *earliest))
        earliest = due.deadline;
}

} // namespace

// Creates an empty record on first use, so it suits code that works on an existing window. Code
// that only asks uses a plain lookup instead.
WindowLife& window_life(Lifecycle& life, std::uint32_t number)
{
    return life.windows[number];
}

// Drops the records of windows that no longer exist. References to those records are invalid
// afterwards, so none may be held across this call.
void lifecycle_forget_closed(Lifecycle& life)
{
    std::erase_if(life.windows, [&](const auto& entry) {
        return find_window(life.shell.app, entry.first) == nullptr;
    });
}

RoutingView routing_view(Lifecycle& life)
{
    // A copied snapshot, so the planning works on plain values and not on the windows themselves.
    RoutingView view;
    const App& app = life.shell.app;
    // The stored number can outlive its window, so it is passed on only if the window can still be
    // found.
    if (app.focused && find_window(life.shell.app, *app.focused) != nullptr)
        view.focused = app.focused;
    for (const std::unique_ptr<WindowState>& window : app.windows) {
        if (window_taken_down(life, window->number))
            continue;
        RoutingWindow entry;
        entry.number = window->number;
        if (window->docs.workspace) {
            entry.root = window->docs.workspace->root;
            entry.remote = backend::path_is_remote(window->docs.workspace->root);
        }
        if (const auto found = life.windows.find(window->number); found != life.windows.end())
            entry.added_folders = found->second.added_folders;
        entry.blank = window_is_blank(*window);
        entry.focus_order = window->focus_order;
        view.windows.push_back(std::move(entry));
    }
    return view;
}

void lifecycle_open_request(Lifecycle& life, OpenRequest request)
{
    assert_on_event_loop();
    // The kinds are tried in order and the first that fits takes the whole request. One that names
    // nothing at all gets a window of its own without a folder.
    if (!request.adds.empty()) {
        open_add_request(life, request);
        return;
    }
    if (!request.opens.empty() || !request.diffs.empty() || !request.merges.empty()) {
        open_targets(life, request);
        return;
    }
    if (WindowState* window = one_off_window(life, std::nullopt))
        raise_later(life, window->number, std::move(request.activation_token));
}

} // namespace quorv::app

namespace quorv::app {

void lifecycle_install(Lifecycle& life)
{
    // The hooks capture the lifecycle by reference, so it must outlive every call the shell makes
    // through them.
    ShellHooks& hooks = life.shell.hooks;
    hooks.idle = [&life](WindowState& window, core::MonoTime now) {
        return lifecycle_idle(life, window, now);
    };
    hooks.quit = [&life](WindowState& window) {
        lifecycle_quit(life, window);
    };
    hooks.quit_step = [&life] {
        return lifecycle_quit_step(life);
    };
    hooks.close_window = [&life](WindowState& window) {
        lifecycle_close_window(life, window);
    };
    hooks.keep_unsaved = [&life](WindowState& window) {
        lifecycle_keep_unsaved(life, window);
    };
}

void lifecycle_restore_backups(Lifecycle& life, WindowState& window)
{
    if (!life.options.backups_root)
        return;
    WindowLife& record = window_life(life, window.number);
    // Fills the same backup state the idle step uses later, so restored documents count as backed
    // up and are not written again straight away.
    restore_hot_exit_backups(window, record.backups, life.options.backups_root);
    refresh_window_state(window);
    mark_redraw(window);
}

// Runs the window's periodic work and returns the earliest time at which it needs to run again, or
// nothing when no timer is set. Each step lowers that time only if its own deadline comes sooner.
std::optional<core::MonoTime> lifecycle_idle(Lifecycle& life, WindowState& window,
                                             core::MonoTime now)
{
    assert_on_event_loop();
    WindowLife& record = window_life(life, window.number);
    std::optional<core::MonoTime> earliest;
    // Windows opened later share the first one's state file.
    if (window.state_file.writer == nullptr && life.state_writer != nullptr) {
        window.state_file.path = life.state_path;
        window.state_file.writer = life.state_writer;
    }
    // Comes before the backup step: if the finished saves let a quit go on, the window has agreed
    // by then and no new background write is started.
    settle_saving_prompt(life, window, record);
    auto_save_step(life, window, record.auto_save, now, earliest);
    backup_step(life, window, record.backups, now, earliest);
    // The git facts come from the git features; until they report a repository the timers
    // stay disarmed.
    const std::optional<core::MonoTime> git =
        periodic_git_step(record.periodic, life.options.git, GitWorkFacts{}, now, {});
    if (git && (!earliest || *git < *earliest))
        earliest = git;
    return earliest;
}

// Lists the modified documents whose text would be lost without asking, each with its current
// version. Hot exit, a backups folder, a document fit for backup and an existing record must all
// be given for one to be left out.
DocumentVersions unprotected_documents(const Lifecycle& life, const WindowState& window)
{
    DocumentVersions documents;
    const auto found = life.windows.find(window.number);
    const WindowBackups* backups = found != life.windows.end() ? &found->second.backups : nullptr;
    for (const editor::Document& document : window.docs.docs) {
        if (!core::doc_is_modified(document) || document.special_title)
            continue;
        // A record of any version will do. If it holds version 5 and the document is at 7, the run
        // at exit still writes the newer text.
        const bool kept = life.options.hot_exit && life.options.backups_root &&
                          editor::doc_needs_backup(document) && backups != nullptr &&
                          backups->records.contains(document.id);
        if (!kept)
            documents.emplace_back(document.id, document.version);
    }
    return documents;
}

void lifecycle_quit(Lifecycle& life, WindowState& window)
{
    assert_on_event_loop();
    close_continue(life, window, CloseKind::Quit);
}

void lifecycle_close_window(Lifecycle& life, WindowState& window)
{
    assert_on_event_loop();
    // Closing the last live window ends the program, so it takes the path of a quit.
    close_continue(life, window,
                   other_live_windows(life, window.number) ? CloseKind::Window : CloseKind::Quit);
}

void lifecycle_answer_prompt(Lifecycle& life, std::uint32_t number, ClosePromptAnswer answer)
{
    assert_on_event_loop();
    WindowState* window = find_window(life.shell.app, number);
    const auto found = life.windows.find(number);
    // An answer may come after its window or prompt has gone, and is then ignored.
    if (window == nullptr || found == life.windows.end() || !found->second.prompt)
        return;
    WindowLife& record = found->second;
    switch (answer) {
    case ClosePromptAnswer::Save: {
        // Set before the saves start, because settling only looks at prompts that are saving.
        record.prompt->saving = true;
        std::vector<std::uint64_t> documents;
        for (const auto& [id, version] : record.prompt->documents)
            documents.push_back(id);
        auto_save_documents(*window, record.auto_save, documents);
        // Settled right away as well: if no save could be started, as for a document without a
        // file, there is no completion to wait for and the prompt is dropped here.
        settle_saving_prompt(life, *window, record);
        break;
    }
    case ClosePromptAnswer::DontSave: {
        const CloseKind kind = record.prompt->kind;
        record.prompt.reset();
        carry_out_close(life, *window, kind);
        break;
    }
    case ClosePromptAnswer::Cancel:
        record.prompt.reset();
        break;
    }
    mark_redraw(*window);
}

bool lifecycle_quit_step(Lifecycle& life)
{
    assert_on_event_loop();
    // Done first, so that the sequence does not meet prompts of windows that are gone.
    lifecycle_forget_closed(life);
    ShellQuitHost host(life);
    const bool ready = quit_sequence_step(life.pending_quit, host);
    // Taken from the state after the step, so opens are refused while a quit is pending and
    // accepted again once it is called off.
    life.refusing_opens->store(life.pending_quit.has_value());
    return ready;
}

// Writes the window's last backup, blocking the calling thread. Trouble is reported on the error
// stream, as the window is no longer there to show it.
void lifecycle_keep_unsaved(Lifecycle& life, WindowState& window)
{
    for (std::uint64_t id : window.saving) {
        const std::optional<std::size_t> index = editor::docs_find_id(window.docs, id);
        const std::string name = index ? editor::doc_title(window.docs.docs[*index]) : "";
        const std::string text =
            i18n::format_localized_message_current("cmd-exit-save-unfinished", {{"name", name}});
        std::fprintf(stderr, "quorv: %s\n", text.c_str());
    }
    if (!life.options.backups_root)
        return;
    WindowBackups& backups = window_life(life, window.number).backups;
    if (backups.job) {
        // The exit's own write must come after the job's, or an older text could win. The
        // window is no longer shown, so the bounded wait holds up nothing the user sees.
        backups.job->wait_until(std::chrono::steady_clock::now() + k_backup_job_wait);
        // Failures are applied before the exit batch is prepared, so those documents have no
        // record and are written again by it. If the wait ran out, there is no result to apply.
        if (std::optional<BackupFailures> failures = backups.job->try_take())
            backup_apply_failures(window, backups, *failures);
        backups.job.reset();
    }
    std::function<bool(std::uint64_t)> include;
    // An unset filter keeps every document. With hot exit off only unfinished saves are kept: if
    // documents 1 and 2 are modified and 2 is still saving, 2 is written and an earlier backup of
    // 1 is removed.
    if (!life.options.hot_exit && !window_life(life, window.number).keep_all_unsaved)
        include = [&window](std::uint64_t id) {
            return window.saving.contains(id);
        };
    BackupBatch batch =
        backup_prepare_batch(window, backups, *life.options.backups_root, BackupRun::Exit, include);
    backup_record_batch(backups, batch);
    // Written here and not in a job, so that the files are on their way to disk before the caller
    // takes the window down.
    const BackupFailures failures = backup_write_batch(batch);
    for (const auto& [id, error] : failures) {
        // The document may not be found any more; the message then carries an empty name but still
        // gives the error.
        const std::optional<std::size_t> index = editor::docs_find_id(window.docs, id);
        const std::string text = i18n::format_localized_message_current(
            "cmd-exit-backup-failed",
            {{"name", index ? editor::doc_title(window.docs.docs[*index]) : ""}, {"error", error}});
        std::fprintf(stderr, "quorv: %s\n", text.c_str());
    }
    backup_apply_failures(window, backups, failures);
}

} // namespace quorv::app
