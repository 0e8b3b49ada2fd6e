/*
 * Drives the periodic git work and the language-server trigger timers with made-up times, so no
 * test waits on a real clock. In the git tests `periodic_git_step` takes the settings, the facts
 * and the current time, keeps its deadlines in a `PeriodicWork`, and reaches the outside through
 * the hooks of a `GitRecorder`, which counts the calls. The step returns the time of its next
 * turn, or nothing when no turn is planned. One `PeriodicWork` has to be passed on from step to
 * step, since a running fetch is picked up by a later call.
 */
#include "quorv-app/lifecycle/periodic_work.h"

#include "quorv-app/view/frame_timing.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

/// Records what the git work asked for; fetches run "on their thread" until `finish`.
struct GitRecorder {
    int refreshes = 0;
    int fetches = 0;
    bool trusted = true;
    // The flag is shared with the fetch job, so setting it in `finish` is what a later step sees
    // as the end of the fetch. It is null until `run_fetch` was called, so `finish` needs a
    // started fetch.
    std::shared_ptr<std::atomic<bool>> running_done;

    GitWorkHooks hooks()
    {
        GitWorkHooks hooks;
        // The hooks hold `this`, so the recorder must stay in place and outlive them.
        hooks.request_refresh = [this] {
            ++refreshes;
        };
        hooks.trusted = [this](const std::string&) {
            return trusted;
        };
        hooks.run_fetch = [this](const FetchJob& job, const FetchCommand&) {
            ++fetches;
            running_done = job.done;
        };
        return hooks;
    }
    void finish() { running_done->store(true); }
};

// Meets the conditions for a fetch; focus and interest keep their defaults, and the status test
// turns them on itself.
GitWorkFacts fetchable()
{
    GitWorkFacts facts;
    facts.repository_root = "/repo";
    facts.has_remotes = true;
    facts.visible = true;
    return facts;
}

TEST(PeriodicGit, FetchesAtOnceThenEveryThreeMinutesSkippingBusyOrHiddenTurns)
{
    GitWorkSettings settings;
    settings.auto_fetch = true;
    PeriodicWork work;
    GitRecorder git;
    const GitWorkHooks hooks = git.hooks();
    GitWorkFacts facts = fetchable();
    core::MonoTime now{1000, 0};

    EXPECT_EQ(periodic_git_step(work, settings, facts, now, hooks), mono_after(now, seconds(180)));
    EXPECT_EQ(git.fetches, 1);
    // A fetch still running when its next turn comes is not started twice.
    now = mono_after(now, seconds(180));
    periodic_git_step(work, settings, facts, now, hooks);
    EXPECT_EQ(git.fetches, 1);
    git.finish();
    // The end of the fetch is noticed one second after the skipped turn, without waiting for the
    // next one.
    periodic_git_step(work, settings, facts, mono_after(now, seconds(1)), hooks);
    EXPECT_TRUE(work.fetched);
    EXPECT_EQ(git.refreshes, 1) << "a finished fetch refreshes the views";
    // A hidden window skips its turn; the next one comes 180 s after the skipped one.
    facts.visible = false;
    now = mono_after(now, seconds(180));
    EXPECT_EQ(periodic_git_step(work, settings, facts, now, hooks), mono_after(now, seconds(180)));
    EXPECT_EQ(git.fetches, 1);
    facts.visible = true;
    // The hidden turn at `now` already moved the deadline to `now` + 180 s, so a step at + 10 s
    // finds nothing due.
    periodic_git_step(work, settings, facts, mono_after(now, seconds(10)), hooks);
    EXPECT_EQ(git.fetches, 1) << "the missed turn is not made up";
    periodic_git_step(work, settings, facts, mono_after(now, seconds(180)), hooks);
    EXPECT_EQ(git.fetches, 2);
}

TEST(PeriodicGit, UntrustedRepositoriesAndMissingSettingsNeverFetch)
{
    GitRecorder git;
    git.trusted = false;
    const GitWorkHooks hooks = git.hooks();
    GitWorkSettings settings;
    settings.auto_fetch = true;
    PeriodicWork work;
    periodic_git_step(work, settings, fetchable(), core::MonoTime{1, 0}, hooks);
    EXPECT_EQ(git.fetches, 0);
    EXPECT_FALSE(work.fetch_running) << "the job ends at once, its done flag set";
    // `fetched` is set although `run_fetch` was not called: it tells that the attempt ended, not
    // that git ran.
    EXPECT_TRUE(work.fetched);

    // Each pass lacks one condition: first the setting is off with remotes present, then it is on
    // without remotes.
    for (bool auto_fetch : {false, true}) {
        PeriodicWork idle;
        GitWorkSettings off;
        off.auto_fetch = auto_fetch;
        GitWorkFacts facts = fetchable();
        facts.has_remotes = !auto_fetch;
        EXPECT_EQ(periodic_git_step(idle, off, facts, core::MonoTime{1, 0}, hooks), std::nullopt);
        EXPECT_FALSE(idle.fetch_deadline);
    }
    const FetchCommand command = fetch_command("/repo");
    EXPECT_EQ(command.arguments,
              (std::vector<std::string>{"git", "-C", "/repo", "fetch", "--all", "--prune"}));
    // Checks the last entry, so a variable appended after it fails here.
    EXPECT_EQ(command.environment.back().first, "SSH_ASKPASS_REQUIRE");
}

TEST(PeriodicGit, StatusRefreshOnlyForAFocusedVisibleUnwatchedLocalRepository)
{
    GitRecorder git;
    const GitWorkHooks hooks = git.hooks();
    GitWorkFacts facts = fetchable();
    facts.has_focus = true;
    facts.of_interest = true;
    PeriodicWork work;
    const core::MonoTime start{1, 0};
    // Default settings leave automatic fetching off, so the 5 s come from the status refresh
    // alone.
    EXPECT_EQ(periodic_git_step(work, {}, facts, start, hooks), mono_after(start, seconds(5)));
    periodic_git_step(work, {}, facts, mono_after(start, seconds(5)), hooks);
    EXPECT_EQ(git.refreshes, 1);
    // Turns off one fact at a time, with a fresh `PeriodicWork` so that no deadline is left from
    // another case.
    for (bool GitWorkFacts::*off : {&GitWorkFacts::has_focus, &GitWorkFacts::visible}) {
        GitWorkFacts other = facts;
        other.*off = false;
        PeriodicWork idle;
        EXPECT_EQ(periodic_git_step(idle, {}, other, start, hooks), std::nullopt);
    }
    GitWorkFacts watched = facts;
    watched.watched = true;
    PeriodicWork idle;
    EXPECT_EQ(periodic_git_step(idle, {}, watched, start, hooks), std::nullopt);
}

TEST(LspTriggers, RearmingMovesTheRequestAfterTheLastChange)
{
    LspTriggerTimers timers;
    const core::MonoTime start{10, 0};
    lsp_trigger_arm(timers, LspTrigger::Hover, start);
    // Hover is due 500 ms after its last arming: 400 + 500 = 900 ms, not the 500 ms of the first.
    lsp_trigger_arm(timers, LspTrigger::Hover, mono_after(start, milliseconds(400)));
    lsp_trigger_arm(timers, LspTrigger::InlayHintsEdited, start, true);
    lsp_trigger_arm(timers, LspTrigger::InlayHintsEdited, mono_after(start, milliseconds(200)),
                    true);
    std::optional<core::MonoTime> earliest;
    // A due trigger is handed out once: the inlay request returned here is gone at 899 ms, while
    // `earliest` names the time of the waiting Hover.
    EXPECT_EQ(lsp_triggers_due(timers, mono_after(start, milliseconds(300)), earliest),
              std::vector<LspTrigger>{LspTrigger::InlayHintsEdited});
    EXPECT_EQ(earliest, mono_after(start, milliseconds(900)));
    earliest.reset();
    EXPECT_TRUE(lsp_triggers_due(timers, mono_after(start, milliseconds(899)), earliest).empty());
    // The deadline itself counts as due: nothing at 899 ms, Hover at 900 ms.
    EXPECT_EQ(lsp_triggers_due(timers, mono_after(start, milliseconds(900)), earliest),
              std::vector<LspTrigger>{LspTrigger::Hover});
}

} // namespace
} // namespace quorv::app
