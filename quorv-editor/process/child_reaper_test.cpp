/*
 * Runs real shell and sleep processes through a `ChildReaper`, then checks both the report it
 * sends and what the kernel still knows of the pid. `start` spawns a child, `reap` takes it over,
 * and `fully_reaped` probes the pid afterwards without collecting the child itself. The pid is
 * always copied before the child is moved away, because the checks need it after ownership has
 * passed to the reaper.
 */
#include "quorv-editor/process/child_reaper.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

backend::SpawnedChild start(std::vector<std::string> argv)
{
    // A failed spawn is recorded as a test failure, but the value is still taken, so callers rely
    // on the program being present.
    backend::SpawnSpec spec;
    spec.argv = std::move(argv);
    backend::IoResult<backend::SpawnedChild> child = backend::spawn_child(spec);
    EXPECT_TRUE(child.ok());
    return std::move(child).value();
}

// True once nothing is left of the child: no zombie to wait for and no process entry.
bool fully_reaped(pid_t pid)
{
    siginfo_t info{};
    // WNOWAIT leaves a zombie in place, so this probe can never do the reaper's work for it. A
    // child that is running or unreaped makes the call return 0; only a collected one fails with
    // ECHILD.
    const bool gone =
        ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0 &&
        errno == ECHILD;
    return gone && !std::filesystem::exists("/proc/" + std::to_string(pid));
}

TEST(ChildReaper, ReapsEveryChildWithoutLeavingZombies)
{
    using std::chrono::milliseconds;
    // `exit_code` is compared only when `killed` is false.
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        milliseconds grace;
        bool killed;
        int exit_code;
    };
    // In the second case `read` fails once `reap` closes the input, and the shell goes on to exit
    // 4. In the last one `sleep` never reads its input, so it outlives the 100 ms grace and ends
    // by SIGKILL.
    const Case cases[] = {
        {"exits at once", {"/bin/sh", "-c", "exit 3"}, ChildReaper::default_grace, false, 3},
        {"ends when its input is closed",
         {"/bin/sh", "-c", "read line; exit 4"},
         ChildReaper::default_grace,
         false,
         4},
        {"ends later",
         {"/bin/sh", "-c", "sleep 0.3; exit 5"},
         ChildReaper::default_grace,
         false,
         5},
        {"ignores its input", {"/bin/sleep", "30"}, milliseconds(100), true, 0},
    };
    for (const Case& c : cases) {
        Channel<ReapedChild> reports;
        ChildReaper reaper(c.grace, reports);
        backend::SpawnedChild child = start(c.argv);
        const pid_t pid = child.pid;
        reaper.reap(std::move(child));
        // The bound is shorter than the 30 second sleep, so a child that was never killed cannot
        // pass by ending on its own.
        std::optional<ReapedChild> reaped = reports.receive_for(std::chrono::seconds(20));
        ASSERT_TRUE(reaped) << c.name;
        EXPECT_EQ(reaped->pid, pid) << c.name;
        EXPECT_EQ(reaped->killed, c.killed) << c.name;
        ASSERT_TRUE(reaped->wait_status) << c.name;
        const int status = *reaped->wait_status;
        if (c.killed) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << c.name;
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << c.name;
            EXPECT_EQ(WEXITSTATUS(status), c.exit_code) << c.name;
        }
        // The report is sent after the wait, so no polling is needed here.
        EXPECT_TRUE(fully_reaped(pid)) << c.name;
    }
}

TEST(ChildReaper, StoppingEndsTheChildrenStillRunning)
{
    Channel<ReapedChild> reports;
    pid_t running = -1;
    pid_t done = -1;
    {
        // Leaving this scope runs the destructor, which ends and waits for both children; their
        // reports are therefore already queued when the channel is drained.
        ChildReaper reaper(ChildReaper::default_grace, reports);
        backend::SpawnedChild sleeper = start({"/bin/sleep", "30"});
        backend::SpawnedChild quick = start({"/bin/sh", "-c", "exit 0"});
        running = sleeper.pid;
        done = quick.pid;
        reaper.reap(std::move(sleeper));
        reaper.reap(std::move(quick));
    }
    std::vector<ReapedChild> reaped = reports.drain();
    ASSERT_EQ(reaped.size(), 2u);
    for (const ReapedChild& child : reaped) {
        // Reports may come in either order, and the quick child may have exited or been killed by
        // then, so only its pid is checked.
        if (child.pid == running)
            EXPECT_TRUE(child.killed);
        else
            EXPECT_EQ(child.pid, done);
    }
    EXPECT_TRUE(fully_reaped(running));
    EXPECT_TRUE(fully_reaped(done));
}

TEST(ChildReaper, ProcessWideReaperTakesDroppedChildren)
{
    backend::SpawnedChild child = start({"/bin/sh", "-c", "exit 3"});
    const pid_t pid = child.pid;
    reap_child_in_background(std::move(child));
    // Nothing reports to this test, so it looks for the end of the child within a bound.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Ends early on success; at the limit the check below fails instead of the test hanging.
    while (!fully_reaped(pid) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(fully_reaped(pid));
}

} // namespace
} // namespace quorv::editor
