/*
 * Checks that commands run on a host behave like local runs seen through the same calls. The first
 * test needs no server: it looks at the ProcessCommand that remote_command_from_local builds. The
 * others give a RunCommand a remote-form working folder, which alone makes process_run_collect and
 * process_stream_spawn use the host, and check variables, prompts, limits, cancelling and paged
 * reading.
 */
#include "quorv-backend/process/run.h"
#include "quorv-backend/process/stream.h"
#include "quorv-backend/testing/server_child.h"
#include "quorv-core/testing/temp_dir.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

namespace quorv::backend {
namespace {

using namespace std::chrono_literals;

TEST(RemoteCommandFromLocal, OnlyCallerVariablesAndTheAllowedOnesLeaveThisMachine)
{
    RunCommand command;
    command.program = "git";
    command.args = {"status"};
    // The first three must stay behind because only the base has them; NO_COLOR and LC_ALL are the
    // two names taken from the base as well.
    command.base_env = EnvVars{{"API_KEY", "secret"},
                               {"SSH_AUTH_SOCK", "/tmp/agent"},
                               {"PATH", "/home/me/bin:/usr/bin"},
                               {"NO_COLOR", "1"},
                               {"LC_ALL", "C.UTF-8"}};
    command.set_env("GIT_TERMINAL_PROMPT", "0");
    command.set_env("GIT_ASKPASS", "/usr/lib/quorv/askpass");
    command.set_env("QUORV_GIT_ASKPASS", "/run/user/1/askpass.sock");
    command.set_env("LC_ALL", "C");
    // Set and then removed: the removal takes the earlier entry out again, so nothing is sent, not
    // even an empty value.
    command.set_env("DROPPED", "x");
    command.env.push_back(EnvChange{"DROPPED", std::nullopt});
    ProcessCommand remote = remote_command_from_local(command, "input", 99);
    EXPECT_EQ(remote.program, "git");
    EXPECT_EQ(remote.args, std::vector<std::string>{"status"});
    EXPECT_EQ(remote.standard_input, "input");
    EXPECT_EQ(remote.output_limit, 99u);
    using Env = std::vector<std::pair<std::string, std::string>>;
    // The forwarded names come first in their own fixed order, then the caller's changes. LC_ALL
    // is "C" because the caller's change wins over the base's "C.UTF-8".
    EXPECT_EQ(remote.env, (Env{{"NO_COLOR", "1"}, {"LC_ALL", "C"}, {"GIT_TERMINAL_PROMPT", "0"}}));
}

class RemoteRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto started = testing::ServerConnection::start("processhost");
        ASSERT_TRUE(started.ok()) << started.failure().debug_string();
        server = std::move(started).value();
    }

    RunCommand shell(std::string script) const
    {
        RunCommand command;
        command.program = "sh";
        command.args = {"-c", std::move(script)};
        command.working_directory = server->remote(dir.path()).string();
        return command;
    }

    quorv::testing::TempDir dir;
    std::unique_ptr<testing::ServerConnection> server;
};

TEST_F(RemoteRun, TheHostRunsTheCommandWithTheForwardedVariablesOnly)
{
    // cat proves that the input arrived and ended. QV_LOGIN is only in the base, so its brackets
    // must come back empty.
    RunCommand command = shell("cat; echo \"[$QV_LOGIN][$QV_MINE][$NO_COLOR]\"; pwd; exit 4");
    command.base_env = EnvVars{{"QV_LOGIN", "local secret"}, {"NO_COLOR", "1"}};
    command.set_env("QV_MINE", "mine");
    IoResult<ProcessOutput> run = process_run_collect(command, "in\n", RunOptions{});
    ASSERT_TRUE(run.ok()) << run.failure().debug_string();
    EXPECT_EQ(run->out, "in\n[][mine][1]\n" + dir.path().string() + "\n");
    EXPECT_TRUE(WIFEXITED(run->status));
    // The host's code 4 is turned into the raw status 4 << 8, which is why the wait macros work on
    // a remote run too.
    EXPECT_EQ(WEXITSTATUS(run->status), 4);
}

TEST_F(RemoteRun, HostPromptsAreAnsweredByTheLocalAskpassProgram)
{
    // The program prints its argument and its socket variable, so the result shows that both the
    // prompt and the relay's variable reached it.
    std::filesystem::path askpass = dir.write("askpass", "#!/bin/sh\n"
                                                         "printf 'answer to %s via %s\\n' "
                                                         "\"$1\" \"$QUORV_GIT_ASKPASS\"\n");
    std::filesystem::permissions(askpass, std::filesystem::perms::owner_all);
    // The caller's GIT_ASKPASS is not forwarded, so the one this script runs has to come from the
    // host's side.
    RunCommand command = shell("a=$(\"$GIT_ASKPASS\" 'Password:') && echo \"[$a]\"");
    command.set_env("GIT_ASKPASS", askpass.string());
    command.set_env("QUORV_GIT_ASKPASS", "relay-socket");
    IoResult<ProcessOutput> run = process_run_collect(command, {}, RunOptions{});
    ASSERT_TRUE(run.ok()) << run.failure().debug_string();
    EXPECT_EQ(run->out, "[answer to Password: via relay-socket]\n");

    // Without the socket variable askpass_relay gives the callback that answers nothing, so the
    // host's askpass must fail and the script goes on to its echo.
    RunCommand unrelayed = shell("\"$GIT_ASKPASS\" 'Password:' || echo none");
    unrelayed.set_env("GIT_ASKPASS", askpass.string());
    IoResult<ProcessOutput> alone = process_run_collect(unrelayed, {}, RunOptions{});
    ASSERT_TRUE(alone.ok());
    EXPECT_EQ(alone->out, "none\n");
}

TEST_F(RemoteRun, LimitsTimeAndCancelGiveTheRunnersKinds)
{
    RunOptions options;
    options.output_limit = 1000;
    EXPECT_EQ(
        io_error_kind(process_run_collect(shell("head -c 5000 /dev/zero"), {}, options).failure()),
        IoErrorKind::FileTooLarge);
    // Fresh options drop the limit of 1000 bytes, so that only time can end the next run.
    options = RunOptions{};
    options.time_limit = 200ms;
    EXPECT_EQ(io_error_kind(process_run_collect(shell("exec sleep 30"), {}, options).failure()),
              IoErrorKind::TimedOut);
    options.time_limit = 30s;
    options.cancel = CancelToken();
    // Cancelled before the call, so the run fails at its first check without asking the host; the
    // 30 s limit rules out a timeout as the cause.
    options.cancel->cancel();
    EXPECT_TRUE(
        process_was_cancelled(process_run_collect(shell("exec sleep 30"), {}, options).failure()));
}

TEST_F(RemoteRun, AStreamReadsPagesFromTheHost)
{
    // Three records, the last without its newline, and a failing exit. The first page holds two
    // records and knows nothing of the exit yet; the second read meets the end and reports the
    // failure instead of a page with "c".
    IoResult<ProcessStream> stream = process_stream_spawn(shell("printf 'a\\nb\\nc'; exit 2"));
    ASSERT_TRUE(stream.ok()) << stream.failure().debug_string();
    Result<StreamPage> first = process_stream_read(*stream, '\n', 2, 10s);
    ASSERT_TRUE(first.ok()) << first.failure().debug_string();
    EXPECT_EQ(first->bytes, "a\nb\n");
    EXPECT_FALSE(first->finished);
    Result<StreamPage> end = process_stream_read(*stream, '\n', 2, 10s);
    ASSERT_FALSE(end.ok());
    EXPECT_EQ(end.failure().kind<StreamFailureKind>(), StreamFailureKind::Failed);

    IoResult<ProcessStream> slow = process_stream_spawn(shell("exec sleep 30"));
    ASSERT_TRUE(slow.ok());
    Result<StreamPage> late = process_stream_read(*slow, '\n', 1, 100ms);
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(io_error_kind(late.failure()), IoErrorKind::TimedOut);
}

} // namespace
} // namespace quorv::backend
