/*
 * Decides when a window's git refresh, background fetch and language-server requests fall due, and
 * leaves the work to hooks or the caller. Nothing here sleeps or starts a timer: the caller passes
 * in the current time and gets back the earliest deadline left. A git pass first collects a
 * finished fetch, then handles the refresh, then the fetch. A job reports its end only through the
 * shared done flag, which a later pass reads.
 */
#include "quorv-app/lifecycle/periodic_work.h"

#include "quorv-app/view/frame_timing.h"

namespace quorv::app {

namespace {

// An empty deadline leaves the minimum alone, so timers that are off never hide one that is armed.
void add_earliest(std::optional<core::MonoTime>& earliest, const std::optional<core::MonoTime>& at)
{
    if (at && (!earliest || *at < *earliest))
        earliest = at;
}

/// The refresh that follows a finished fetch brings the new remote state into the views.
void take_finished_fetch(PeriodicWork& work, const GitWorkHooks& hooks)
{
    if (!work.fetch_done->exchange(false))
        return;
    work.fetch_running = false;
    work.fetched = true;
    if (hooks.request_refresh)
        hooks.request_refresh();
}

void start_fetch(PeriodicWork& work, const GitWorkSettings& settings, const GitWorkFacts& facts,
                 const GitWorkHooks& hooks)
{
    // Set before the job is handed over, because a hook may finish inline: set afterwards, it
    // would stay true and block every later fetch.
    work.fetch_running = true;
    // The root is dereferenced unchecked; the caller starts a fetch only when there is one.
    FetchJob job{*facts.repository_root, settings.remember_credentials && !facts.root_is_remote,
                 settings.trust_all, work.fetch_done};
    // With trust_all the hook is not asked; an unset hook counts as a no.
    const bool trusted =
        settings.trust_all || (hooks.trusted && hooks.trusted(job.repository_root));
    if (trusted && hooks.run_fetch)
        hooks.run_fetch(job, fetch_command(job.repository_root));
    else
        job.done->store(true);
    // A job that could not run (or ran inline) has ended already.
    take_finished_fetch(work, hooks);
}

} // namespace

FetchCommand fetch_command(const std::string& repository_root)
{
    FetchCommand command;
    command.arguments = {"git", "-C", repository_root, "fetch", "--all", "--prune"};
    // The askpass program `false` exits with an error, and `force` makes ssh use it even when a
    // terminal is present.
    command.environment = {
        {"GIT_ASKPASS", "false"}, {"SSH_ASKPASS", "false"}, {"SSH_ASKPASS_REQUIRE", "force"}};
    return command;
}

std::optional<core::MonoTime> periodic_git_step(PeriodicWork& work, const GitWorkSettings& settings,
                                                const GitWorkFacts& facts, core::MonoTime now,
                                                const GitWorkHooks& hooks)
{
    std::optional<core::MonoTime> earliest;
    take_finished_fetch(work, hooks);

    const bool refresh_applies = facts.has_focus && settings.enabled && facts.repository_root &&
                                 !facts.root_is_remote && facts.of_interest && facts.visible &&
                                 !facts.watched;
    if (!refresh_applies) {
        // Time away does not count: armed at 0 s, focus lost at 3 s and back at 4 s, the refresh
        // is due at 9 s.
        work.refresh_deadline.reset();
    } else {
        if (!work.refresh_deadline)
            work.refresh_deadline = mono_after(now, git_refresh_interval);
        if (now >= *work.refresh_deadline) {
            // Counted from now, not from the old deadline, so a late pass causes no burst: due at
            // 5 s but run at 12 s, the next is at 17 s.
            work.refresh_deadline = mono_after(now, git_refresh_interval);
            if (!facts.refresh_running && !facts.operation_in_flight && !facts.commit_in_progress &&
                hooks.request_refresh)
                hooks.request_refresh();
        }
        add_earliest(earliest, work.refresh_deadline);
    }

    const bool fetch_applies =
        facts.repository_root && settings.auto_fetch && settings.enabled && facts.has_remotes;
    if (!fetch_applies) {
        work.fetch_deadline.reset();
    } else {
        if (!work.fetch_deadline)
            work.fetch_deadline = now;
        if (now >= *work.fetch_deadline) {
            // The next turn counts from this one, whether it fetched or was skipped.
            work.fetch_deadline = mono_after(now, git_fetch_interval);
            // A skipped turn is not made up: hidden at its turn, a window shown a second later
            // still waits out the 180 s.
            if (!work.fetch_running && !facts.operation_in_flight && facts.visible)
                start_fetch(work, settings, facts, hooks);
        }
        add_earliest(earliest, work.fetch_deadline);
    }
    return earliest;
}

std::chrono::milliseconds lsp_trigger_delay(LspTrigger trigger)
{
    using std::chrono::milliseconds;
    switch (trigger) {
    case LspTrigger::Hover:
        return milliseconds(500);
    case LspTrigger::SignatureHelp:
        return milliseconds(90);
    case LspTrigger::Completion:
    case LspTrigger::CompletionResolve:
        return milliseconds(120);
    case LspTrigger::CodeActions:
        return milliseconds(250);
    case LspTrigger::SemanticTokensRange:
    case LspTrigger::InlayHintsScrolled:
        return milliseconds(70);
    case LspTrigger::SemanticTokensFull:
        return milliseconds(180);
    case LspTrigger::DocumentSymbols:
        return milliseconds(240);
    case LspTrigger::InlayHintsEdited:
        return milliseconds(300);
    }
    return milliseconds(0);
}

// Completion armed at 0 ms and again at 100 ms is due at 220 ms; with `keep_armed` it stays at 120
// ms.
void lsp_trigger_arm(LspTriggerTimers& timers, LspTrigger trigger, core::MonoTime now,
                     bool keep_armed)
{
    // The enum value is the index, so `lsp_trigger_count` must grow with the enum.
    std::optional<core::MonoTime>& deadline = timers.deadlines[std::size_t(trigger)];
    if (keep_armed && deadline)
        return;
    deadline = mono_after(now, lsp_trigger_delay(trigger));
}

void lsp_trigger_clear(LspTriggerTimers& timers, LspTrigger trigger)
{
    timers.deadlines[std::size_t(trigger)].reset();
}

std::vector<LspTrigger> lsp_triggers_due(LspTriggerTimers& timers, core::MonoTime now,
                                         std::optional<core::MonoTime>& earliest)
{
    std::vector<LspTrigger> due;
    for (std::size_t i = 0; i < lsp_trigger_count; ++i) {
        std::optional<core::MonoTime>& deadline = timers.deadlines[i];
        if (!deadline)
            continue;
        if (now >= *deadline) {
            // Cleared so that one arming is reported once.
            deadline.reset();
            due.push_back(LspTrigger(i));
        } else {
            add_earliest(earliest, deadline);
        }
    }
    return due;
}

} // namespace quorv::app
