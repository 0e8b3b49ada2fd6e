#include "quorv-core/cancel_token.h"

#include <chrono>
#include <csignal>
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

} // namespace
} // namespace quorv
