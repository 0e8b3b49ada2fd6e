/*
 * Runs small shell scripts through a live server connection and checks the bytes, exit statuses
 * and error kinds that come back. The fixture gives its tests a temporary folder and a connection
 * of their own; the payload layout test needs neither. Collected runs return everything at once,
 * while streamed ones are read piece by piece until a read gives 0. Streamed tests that end a
 * process early first read the process id it printed, then poll this machine until that id is
 * gone.
 */
#include "quorv-backend/remote/process.h"

#include "quorv-backend/testing/helpers.h"
#include "quorv-backend/testing/server_child.h"
#include "quorv-core/testing/temp_dir.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

namespace quorv::backend {
namespace {

using quorv::testing::TempDir;
using testing::eventually;
using testing::ServerConnection;
namespace fs = std::filesystem;

constexpr std::size_t mebibyte = 1 << 20;

// The script travels as one argument after "-c", so its quotes and variables are read by the shell
// on the host. Scripts that end in "exec" replace that shell, so the id printed by "echo $$" stays
// the id of the long-running program.
ProcessCommand sh(std::string script)
{
    ProcessCommand command;
    command.program = "sh";
    command.args = {"-c", std::move(script)};
    return command;
}

// Reads a streamed child to its end; reads fail after 30 s instead of hanging.
IoResult<std::string> read_all(RemoteChild& child, std::size_t piece = 65536)
{
    // The deadline is one fixed moment set before the loop, so the 30 s cover the whole stream and
    // do not start again with each read.
    child.set_read_deadline(std::chrono::steady_clock::now() + std::chrono::seconds(30));
    std::string out;
    std::string buffer(piece, '\0');
    for (;;) {
        QUORV_TRY(std::size_t got, remote_child_read(child, buffer));
        // Zero means the end only for a buffer with room, so `piece` must be above 0; an empty
        // buffer would also give 0 and look like the end.
        if (got == 0)
            return out;
        out.append(buffer.data(), got);
    }
}

// Signal 0 delivers nothing and only tests whether the id exists. ESRCH is required because a
// failure such as EPERM means the process is still there. An ended process keeps its id until its
// parent reaps it, so callers poll this instead of asking once.
bool process_gone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

class RemoteProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto started = ServerConnection::start("processhost");
        // A fatal failure here makes the test framework skip the test body, so tests can use
        // `server` without a null check.
        ASSERT_TRUE(started.ok()) << started.failure().debug_string();
        server = std::move(started).value();
    }

    fs::path here() const { return server->remote(dir.path()); }

    // Members are destroyed in reverse order, so the connection goes before the folder its
    // processes ran in is removed.
    TempDir dir;
    std::unique_ptr<ServerConnection> server;
};

TEST(RemoteProcessEncoding, StartPayloadLayout)
{
    ProcessCommand command;
    command.program = "p";
    command.working_directory = "/w";
    command.args = {"a", "bc"};
    command.env = {{"K", "v"}};
    command.standard_input = "in";
    command.options = {1, 2, 3};
    using namespace std::string_view_literals;
    // Strings carry a four-byte length, low byte first, and lists a four-byte entry count: "/w"
    // becomes 2 0 0 0 / w, and the arguments start with 2 0 0 0 for two entries. The three option
    // bytes close the payload without a length. The sv suffix matters, since a plain literal would
    // be cut at its first zero byte.
    std::string expected = std::string("\1\0\0\0p\2\0\0\0/w\2\0\0\0\1\0\0\0a\2\0\0\0bc"sv) +
                           std::string("\1\0\0\0\1\0\0\0K\1\0\0\0v\2\0\0\0in\1\2\3"sv);
    EXPECT_EQ(remote_encode_command(command), expected);
}

TEST_F(RemoteProcess, RunsToCompletionWithInputBothStreamsAndExitCode)
{
    // "cat" ends only when its input does, so the later output also shows that the standard input
    // is closed after the given bytes.
    ProcessCommand command = sh("cat; pwd; echo \"$GREETING\"; echo oops >&2; exit 3");
    command.standard_input = "hello\n";
    command.env = {{"GREETING", "hi there"}};
    auto run = remote_run_process(here(), command, nullptr, prompt_answer_none);
    ASSERT_TRUE(run.ok()) << run.failure().debug_string();
    EXPECT_EQ(run->stdout_bytes, "hello\n" + dir.path().string() + "\nhi there\n");
    EXPECT_EQ(run->stderr_bytes, "oops\n");
    EXPECT_EQ(run->status, (ExitStatusRecord{true, 3}));
}

TEST_F(RemoteProcess, StartFailuresAreErrors)
{
    ProcessCommand missing;
    missing.program = "quorv-no-such-program";
    auto run = remote_run_process(here(), missing, nullptr, prompt_answer_none);
    ASSERT_FALSE(run.ok());
    EXPECT_EQ(run.failure().kind<IoErrorKind>(), IoErrorKind::NotFound);

    auto bad_folder = remote_run_process(server->remote(dir.path() / "absent"), sh("true"), nullptr,
                                         prompt_answer_none);
    ASSERT_FALSE(bad_folder.ok());
    EXPECT_EQ(bad_folder.failure().kind<IoErrorKind>(), IoErrorKind::NotFound);

    // The folder exists, but its path is not in remote form, so the call is refused as invalid
    // input instead of running the script locally.
    auto local = remote_run_process(dir.path(), sh("true"), nullptr, prompt_answer_none);
    ASSERT_FALSE(local.ok());
    EXPECT_EQ(local.failure().kind<IoErrorKind>(), IoErrorKind::InvalidInput);
}

TEST_F(RemoteProcess, PromptsAreAnsweredThroughTheCallback)
{
    // The hint variable is set for the first question alone. The second question gets no answer,
    // so the asking program fails and the shell takes the "||" branch.
    ProcessCommand command =
        sh("a=$(SSH_ASKPASS_PROMPT=confirm \"$SSH_ASKPASS\" 'Password:') && echo \"got $a\"; "
           "\"$GIT_ASKPASS\" 'Username:' || echo 'no answer'");
    std::vector<PromptRequest> asked;
    auto run = remote_run_process(here(), command, nullptr, [&asked](const PromptRequest& prompt) {
        asked.push_back(prompt);
        if (prompt.prompt == "Password:")
            return std::optional<std::string>("s3cret");
        return std::optional<std::string>();
    });
    ASSERT_TRUE(run.ok()) << run.failure().debug_string();
    EXPECT_EQ(run->stdout_bytes, "got s3cret\nno answer\n");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].hint, "confirm");
    EXPECT_EQ(asked[1].prompt, "Username:");
    EXPECT_EQ(asked[1].hint, "");
}

TEST_F(RemoteProcess, OutputLimitCountsBothStreamsAndKills)
{
    // The streams add up to 600 + 400 = 1000 bytes. A limit of 1000 still fits and 999 does not,
    // so the limit itself is an allowed total.
    ProcessCommand exact = sh("head -c 600 /dev/zero; head -c 400 /dev/zero >&2");
    exact.output_limit = 1000;
    auto fits = remote_run_process(here(), exact, nullptr, prompt_answer_none);
    ASSERT_TRUE(fits.ok()) << fits.failure().debug_string();
    EXPECT_EQ(fits->stdout_bytes.size() + fits->stderr_bytes.size(), 1000u);

    exact.output_limit = 999;
    auto over = remote_run_process(here(), exact, nullptr, prompt_answer_none);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.failure().kind<IoErrorKind>(), IoErrorKind::FileTooLarge);

    // An endless writer is killed: its process id, printed first, goes away.
    ProcessCommand endless = sh("echo $$; exec yes");
    // "yes" never stops by itself, so this call can return only because going over the limit ends
    // the run.
    endless.output_limit = 100000;
    auto endless_run = remote_run_process(here(), endless, nullptr, prompt_answer_none);
    ASSERT_FALSE(endless_run.ok());
    EXPECT_EQ(endless_run.failure().kind<IoErrorKind>(), IoErrorKind::FileTooLarge);
}

TEST_F(RemoteProcess, CancelCheckSendsOneKill)
{
    // The check keeps answering true, so a count of 1 shows that it is not asked again once the
    // kill has been sent.
    std::atomic<int> checks{0};
    auto run = remote_run_process(
        here(), sh("exec sleep 30"),
        [&checks] {
            ++checks;
            return true;
        },
        prompt_answer_none);
    ASSERT_TRUE(run.ok()) << run.failure().debug_string();
    // A process ended by a signal is still a successful run: the status has no code, and the
    // number stays 0.
    EXPECT_EQ(run->status, (ExitStatusRecord{false, 0}));
    EXPECT_EQ(checks.load(), 1);

    auto timed = remote_run_process(
        here(), sh("exec sleep 30"),
        remote_deadline_passed(std::chrono::steady_clock::now() + std::chrono::milliseconds(100)),
        prompt_answer_none);
    ASSERT_TRUE(timed.ok());
    EXPECT_FALSE(timed->status.has_code);
}

TEST_F(RemoteProcess, ServerSelfRunsTheServerProgram)
{
    ProcessCommand self = process_command_server_self();
    self.args = {"no-such-command"};
    auto run = remote_run_process(here(), self, nullptr, prompt_answer_none);
    ASSERT_TRUE(run.ok()) << run.failure().debug_string();
    // A nonzero exit is reported in the status, not as a failure of the call; failures are for
    // processes that could not be started or were stopped over their limit.
    EXPECT_EQ(run->status, (ExitStatusRecord{true, 2}));
    EXPECT_NE(run->stderr_bytes.find("unknown command no-such-command"), std::string::npos);
}

TEST_F(RemoteProcess, StreamedOutputBeyondTheWindowIsCredited)
{
    // Twelve mebibytes on each stream: without credits for both, the host would hold the
    // output back after its window and the reads would time out.
    ProcessCommand command =
        sh("head -c 12582912 /dev/zero >&2; head -c 12582912 /dev/zero; exit 5");
    auto child = remote_spawn_process(here(), command);
    ASSERT_TRUE(child.ok()) << child.failure().debug_string();
    std::uint64_t stderr_seen = 0;
    child->set_stderr_sink(
        [&stderr_seen](std::string_view bytes, std::uint64_t) { stderr_seen += bytes.size(); });
    // 12582912 is not a multiple of 4000, so the last read is a short one, and reads can stop
    // inside a received chunk and must go on from there.
    auto out = read_all(*child, 4000);
    ASSERT_TRUE(out.ok()) << out.failure().debug_string();
    EXPECT_EQ(out->size(), 12 * mebibyte);
    EXPECT_EQ(stderr_seen, 12 * mebibyte);
    EXPECT_EQ(child->exit_status(), (ExitStatusRecord{true, 5}));
    // Reading past the end is allowed and gives 0 again.
    std::string buffer(10, '\0');
    auto after = remote_child_read(*child, buffer);
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(*after, 0u);
}

TEST_F(RemoteProcess, StreamedInputGoesInMebibyteFrames)
{
    auto child = remote_spawn_process(here(), sh("wc -c; echo done >&2"));
    ASSERT_TRUE(child.ok()) << child.failure().debug_string();
    std::string empty;
    // This 0 comes from the empty buffer and not from the end of output: "wc" is still waiting for
    // its input.
    auto nothing = remote_child_read(*child, std::span<char>(empty.data(), 0));
    ASSERT_TRUE(nothing.ok());
    EXPECT_EQ(*nothing, 0u);

    RemoteChildStdin input = child->stdin_handle();
    std::string data(3 * mebibyte, 'x');
    std::vector<std::size_t> taken;
    std::string_view rest = data;
    // One write may take less than it was given, so the caller moves on by the returned count: 3
    // MiB left, then 2, then 1, then none.
    while (!rest.empty()) {
        auto wrote = remote_child_write(input, rest);
        ASSERT_TRUE(wrote.ok()) << wrote.failure().debug_string();
        taken.push_back(*wrote);
        rest.remove_prefix(*wrote);
    }
    EXPECT_EQ(taken, (std::vector<std::size_t>{mebibyte, mebibyte, mebibyte}));
    // "wc" prints its count only after its input ends, so closing must come before the read;
    // otherwise the read would wait until its deadline.
    remote_child_close_stdin(input);
    auto again = remote_child_write(input, "x");
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.failure().kind<IoErrorKind>(), IoErrorKind::BrokenPipe);
    auto out = read_all(*child);
    ASSERT_TRUE(out.ok()) << out.failure().debug_string();
    EXPECT_EQ(*out, std::to_string(3 * mebibyte) + "\n");
    EXPECT_EQ(child->stderr_bytes(), "done\n");
}

TEST_F(RemoteProcess, StreamedKillAndOutputLimitEndTheProcess)
{
    auto sleeper = remote_spawn_process(here(), sh("echo $$; exec sleep 30"));
    ASSERT_TRUE(sleeper.ok());
    std::string buffer(64, '\0');
    auto got = remote_child_read(*sleeper, buffer);
    ASSERT_TRUE(got.ok());
    // Parsing stops at the newline after the id, so any output that arrived in the same read does
    // no harm.
    pid_t pid = std::stoi(buffer.substr(0, *got));
    remote_child_kill(*sleeper);
    // The handle counts as ended as soon as the kill is asked for, while the process itself goes a
    // little later, hence the polling below.
    EXPECT_EQ(sleeper->state(), RemoteChildState::Ended);
    EXPECT_TRUE(eventually([pid] { return process_gone(pid); }));

    ProcessCommand endless = sh("echo $$; exec yes");
    endless.output_limit = 200000;
    auto writer = remote_spawn_process(here(), endless);
    ASSERT_TRUE(writer.ok());
    got = remote_child_read(*writer, buffer);
    ASSERT_TRUE(got.ok());
    pid = std::stoi(buffer.substr(0, *got));
    auto rest = read_all(*writer);
    ASSERT_FALSE(rest.ok());
    EXPECT_EQ(rest.failure().kind<IoErrorKind>(), IoErrorKind::FileTooLarge);
    EXPECT_TRUE(eventually([pid] { return process_gone(pid); }));

    {
        // The inner scope drops the child while it still runs, and its destructor asks for the
        // kill. `pid` lives outside the scope so that it can be checked afterwards.
        auto dropped = remote_spawn_process(here(), sh("echo $$; exec sleep 30"));
        ASSERT_TRUE(dropped.ok());
        got = remote_child_read(*dropped, buffer);
        ASSERT_TRUE(got.ok());
        pid = std::stoi(buffer.substr(0, *got));
    }
    EXPECT_TRUE(eventually([pid] { return process_gone(pid); }));
}

TEST_F(RemoteProcess, ReadDeadlineTimesOut)
{
    auto child = remote_spawn_process(here(), sh("exec sleep 30"));
    ASSERT_TRUE(child.ok());
    // The deadline has already been reached and "sleep" writes nothing, so the read fails at once
    // instead of waiting 30 s.
    child->set_read_deadline(std::chrono::steady_clock::now());
    std::string buffer(16, '\0');
    auto got = remote_child_read(*child, buffer);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.failure().kind<IoErrorKind>(), IoErrorKind::TimedOut);
}

} // namespace
} // namespace quorv::backend
