#include "quorv-core/cancel_token.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv {
namespace {

/// A child that leads its own process group and waits for a signal.
pid_t fork_group_leader()
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        for (;;)
            ::pause();
    }
    if (child > 0)
        ::setpgid(child, child);
    return child;
}

TEST(CancelToken, CopiesShareOneStateAndAFreshTokenIsSeparate)
{
    CancelToken token;
    CancelToken copy = token;
    CancelToken fresh;
    EXPECT_TRUE(copy.same_token(token));
    EXPECT_FALSE(fresh.same_token(token));

    copy.cancel();
    copy.cancel();
    EXPECT_TRUE(token.is_cancelled());
    EXPECT_FALSE(fresh.is_cancelled());
}

TEST(CancelToken, WaitEndsAtTheCancelOrAtTheDeadline)
{
    CancelToken token;
    EXPECT_FALSE(token.wait_for(std::chrono::milliseconds(1)));

    std::jthread canceller([token] { token.cancel(); });
    // Generous: the wait ends as soon as the other thread cancels.
    EXPECT_TRUE(token.wait_for(std::chrono::seconds(30)));
    EXPECT_TRUE(token.wait_until(std::chrono::steady_clock::now()));
}

TEST(CancelToken, CancelKillsTheRegisteredChildGroupAndRefusesLateChildren)
{
    const pid_t child = fork_group_leader();
    ASSERT_GT(child, 0);

    CancelToken token;
    ASSERT_TRUE(token.set_child(child));
    token.cancel();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    // A child registered after the cancel is the caller's to stop.
    EXPECT_FALSE(token.set_child(12345));
}

TEST(CancelToken, ClearedChildIsNotSignalled)
{
    const pid_t child = fork_group_leader();
    ASSERT_GT(child, 0);
    CancelToken token;
    ASSERT_TRUE(token.set_child(child));
    token.clear_child();
    token.cancel();
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

/// Processes of a group that still run (zombies waiting for their parent do not count).
int running_in_group(pid_t group)
{
    int running = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (name) state ppid pgrp ...; the name may hold spaces, so read after its ")".
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        long parent = 0;
        long pgrp = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld %ld", &state, &parent, &pgrp) == 3 &&
            pgrp == group && state != 'Z' && state != 'X')
            ++running;
    }
    return running;
}

TEST(CancelToken, CancelEndsAWholePipelineAndASecondCancelIsHarmless)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        ::execl("/bin/sh", "sh", "-c", "sleep 300 | sleep 300 | cat", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    ::setpgid(child, child);
    // The pipeline's processes start a moment after the shell.
    for (int i = 0; i < 500 && running_in_group(child) < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(running_in_group(child), 3);

    CancelToken token;
    ASSERT_TRUE(token.set_child(child));
    token.cancel();
    token.cancel();
    token.clear_child();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    for (int i = 0; i < 500 && running_in_group(child) > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(running_in_group(child), 0);
    token.cancel(); // the child is gone and forgotten: nothing is signalled
    EXPECT_TRUE(token.is_cancelled());
}

} // namespace
} // namespace quorv
