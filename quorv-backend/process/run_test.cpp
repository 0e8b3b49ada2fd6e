/*
 * Runs real local programs, largely short /bin/sh scripts, through process_run_collect and checks
 * the collected bytes, the wait status or the error kind. Each test builds a command, sets limits,
 * a cancel token or a callback in RunOptions, and then looks at the one result that comes back.
 * Processes that could outlive a run are tracked by the pid their script prints or writes to a
 * file. The tests share no state, and the files they need live in a temporary folder of their own.
 */
#include "quorv-backend/process/run.h"

#include "quorv-core/testing/temp_dir.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

#include <gtest/gtest.h>

namespace quorv::backend {
namespace {

using quorv::testing::TempDir;

// The script is one argument after -c, so quoting, redirection and `$$` are left to the shell.
RunCommand shell(std::string script)
{
    RunCommand command;
    command.program = "/bin/sh";
    command.args = {"-c", std::move(script)};
    return command;
}

RunCommand program(std::string name)
{
    RunCommand command;
    command.program = std::move(name);
    return command;
}

// Call it only on a result that failed: it reads failure() without looking at ok().
IoErrorKind kind_of(const IoResult<ProcessOutput>& result)
{
    return io_error_kind(result.failure());
}

// Whether a process ends within a generous bound (it has been sent SIGKILL, so it ends at
// once unless nothing killed it).
bool process_ends(pid_t pid)
{
    // A process that is already reaped gives no handle, and ESRCH then counts as ended; other
    // errors do not.
    UniqueFd handle = open_child_handle(pid);
    if (!handle.valid())
        return errno == ESRCH;
    // The handle turns readable when the process ends, which makes poll return 1; after ten
    // seconds it returns 0 and the answer is false.
    pollfd entry{handle.get(), POLLIN, 0};
    return ::poll(&entry, 1, 10000) == 1;
}

TEST(ProcessRun, OutputUpToTheLimitIsKeptAndOneByteMoreFails)
{
    RunOptions options;
    options.time_limit = std::chrono::seconds(60);
    // 67108864 is 64 * 1024 * 1024. No output_limit is set here, so this pins the default at
    // exactly 64 MiB.
    IoResult<ProcessOutput> exact =
        process_run_collect(shell("head -c 67108864 /dev/zero"), {}, options);
    ASSERT_TRUE(exact.ok());
    EXPECT_EQ(exact->out.size(), 67108864u);
    EXPECT_TRUE(exact->success());
    IoResult<ProcessOutput> over =
        process_run_collect(shell("head -c 67108865 /dev/zero"), {}, options);
    EXPECT_EQ(kind_of(over), IoErrorKind::FileTooLarge);

    // The 3 bytes of `abc` just fit a limit of 3, so the failure has to come from the 4 bytes on
    // standard error being held to the limit too.
    options.output_limit = 3;
    RunCommand both = shell("printf abc; printf defg >&2");
    both.stderr_setup = StreamSetup::Pipe;
    EXPECT_EQ(kind_of(process_run_collect(both, {}, options)), IoErrorKind::FileTooLarge);
}

TEST(ProcessRun, InputStatusAndStandardError)
{
    RunOptions options;
    // These 3 MiB are more than a pipe holds, so cat blocks on its output unless the runner reads
    // while it is still writing the input.
    std::string big(3u << 20, 'q');
    IoResult<ProcessOutput> echoed = process_run_collect(program("cat"), big, options);
    ASSERT_TRUE(echoed.ok());
    EXPECT_EQ(echoed->out, big);

    // Without input the child reads end of file at once.
    IoResult<ProcessOutput> empty = process_run_collect(shell("cat; echo done"), {}, options);
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->out, "done\n");

    // A status other than 0 is not an error of the run: ok() stays true, and only success() and
    // the status tell.
    RunCommand failing = shell("echo out; echo err >&2; exit 3");
    failing.stderr_setup = StreamSetup::Pipe;
    std::string seen;
    options.on_output = [&](std::string_view chunk) {
        seen += chunk;
    };
    IoResult<ProcessOutput> failed = process_run_collect(failing, {}, options);
    ASSERT_TRUE(failed.ok());
    EXPECT_EQ(failed->out, "out\n");
    EXPECT_EQ(failed->err, "err\n");
    EXPECT_FALSE(failed->success());
    EXPECT_EQ(WEXITSTATUS(failed->status), 3);
    // The callback gets both streams, 4 bytes of `out` and 4 of `err`. Which pipe is read first is
    // not fixed, so only the total is compared.
    EXPECT_EQ(seen.size(), 8u);

    // The shell signals itself. Death by a signal is also a completed run, with the signal number
    // in the wait status instead of an exit code.
    IoResult<ProcessOutput> killed = process_run_collect(shell("kill -TERM $$"), {}, RunOptions{});
    ASSERT_TRUE(killed.ok());
    EXPECT_TRUE(WIFSIGNALED(killed->status));
    EXPECT_EQ(WTERMSIG(killed->status), SIGTERM);
}

TEST(ProcessRun, ABackgroundProcessOfTheGroupIsKilledAfterTheProgramEnds)
{
    // The sleep inherits standard output, so the pipe would stay open for a minute after the shell
    // ends. The run can only finish early by killing the rest of the group.
    IoResult<ProcessOutput> run =
        process_run_collect(shell("sleep 60 & echo $!"), {}, RunOptions{});
    ASSERT_TRUE(run.ok());
    // stoi stops at the newline after the digits.
    pid_t sleeper = std::stoi(run->out);
    EXPECT_TRUE(process_ends(sleeper));
}

TEST(ProcessRun, AProcessThatLeftTheGroupAndKeepsTheOutputOpenTimesOut)
{
    // setsid puts the sleep in a new session and so in a new process group, out of reach of a
    // signal to the run's group. It still holds the output pipe, so the output never ends and the
    // time limit decides.
    TempDir dir;
    std::string pid_file = (dir.path() / "pid").string();
    RunOptions options;
    options.time_limit = std::chrono::milliseconds(500);
    IoResult<ProcessOutput> run = process_run_collect(
        shell("setsid sleep 30 & echo $! > '" + pid_file + "'; echo x"), {}, options);
    EXPECT_EQ(kind_of(run), IoErrorKind::TimedOut);
    std::ifstream in(pid_file);
    pid_t escaped = 0;
    in >> escaped;
    // A missing or empty pid file leaves 0 here, and kill with pid 0 would signal the test's own
    // process group.
    ASSERT_GT(escaped, 0);
    ::kill(escaped, SIGKILL);

    // Here the program itself is too slow; exec makes the shell become the sleep, so there is no
    // second process.
    options.time_limit = std::chrono::milliseconds(100);
    EXPECT_EQ(kind_of(process_run_collect(shell("exec sleep 30"), {}, options)),
              IoErrorKind::TimedOut);
}

TEST(ProcessRun, CancelBeforeAndDuringTheRun)
{
    RunOptions options;
    options.cancel = CancelToken();
    options.cancel->cancel();
    TempDir dir;
    // The marker file would exist if the script had run at all, so its absence shows that an early
    // cancel prevents the start.
    std::string marker = (dir.path() / "started").string();
    IoResult<ProcessOutput> early =
        process_run_collect(shell("touch '" + marker + "'"), {}, options);
    EXPECT_TRUE(process_was_cancelled(early.failure()));
    EXPECT_FALSE(std::filesystem::exists(marker));

    // A fresh token is needed because the first one stays cancelled. If the cancel got lost, the
    // 60 second limit would end the run as timed out, which fails the check below.
    CancelToken token;
    options.cancel = token;
    options.time_limit = std::chrono::seconds(60);
    // Declared outside the callback so that the thread outlives it; the destructor joins.
    // Cancelling from a second thread reaches the run while it waits for more output.
    std::jthread canceller;
    options.on_output = [&](std::string_view) {
        canceller = std::jthread([token] { token.cancel(); });
    };
    IoResult<ProcessOutput> during =
        process_run_collect(shell("echo ready; exec sleep 100"), {}, options);
    EXPECT_TRUE(process_was_cancelled(during.failure()));
}

TEST(ProcessRun, ProgramsAreFoundOnlyInAbsoluteExecutableFolders)
{
    TempDir dir;
    std::filesystem::path tool = dir.write("rel/tool", "#!/bin/sh\necho found\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    // This copy is not made executable, so the search has to pass over it even though the name
    // matches.
    dir.write("plain/tool", "#!/bin/sh\necho plain\n");
    std::string absolute = (dir.path() / "rel").string();
    std::string plain = (dir.path() / "plain").string();

    struct Case {
        std::string path;
        std::optional<std::string> found;
    };
    // A relative folder is skipped and the search goes on: `rel:` followed by the absolute folder
    // finds the tool in the latter. A folder's trailing slash is not doubled in the result.
    for (const Case& c : std::vector<Case>{
             {"rel", std::nullopt},
             {"rel:" + absolute, absolute + "/tool"},
             {plain + ":" + absolute + "/", absolute + "/tool"},
             {plain, std::nullopt},
             {"", std::nullopt},
         })
        EXPECT_EQ(find_program_on_path(c.path, "tool"), c.found) << c.path;

    // The working folder does contain rel/tool, so a relative PATH entry would find it if such
    // entries were honoured.
    RunCommand command = program("tool");
    command.working_directory = dir.path().string();
    command.set_env("PATH", "rel");
    EXPECT_EQ(kind_of(process_run_collect(command, {}, RunOptions{})), IoErrorKind::NotFound);
    command.set_env("PATH", absolute);
    IoResult<ProcessOutput> found = process_run_collect(command, {}, RunOptions{});
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(found->out, "found\n");
}

TEST(ProcessRun, AProgramStillOpenForWritingFailsAfterItsRetries)
{
    TempDir dir;
    std::filesystem::path script = dir.write("busy", "#!/bin/sh\necho ran\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // Linux refuses to execute a file that is open for writing. O_CLOEXEC keeps this descriptor
    // from living on in a program the test starts.
    UniqueFd writer(::open(script.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(writer.valid());
    EXPECT_EQ(kind_of(process_run_collect(program(script.string()), {}, RunOptions{})),
              IoErrorKind::ExecutableFileBusy);
    // Closing the writer is the only change, so the success below shows that the open descriptor
    // caused the failure.
    writer.reset();
    IoResult<ProcessOutput> free = process_run_collect(program(script.string()), {}, RunOptions{});
    ASSERT_TRUE(free.ok());
    EXPECT_EQ(free->out, "ran\n");
}

TEST(ProcessRun, AClearedEnvironmentHoldsOnlyWhatTheCommandSets)
{
    RunCommand command = program("/usr/bin/env");
    // An absolute path needs no PATH, which this environment does not have.
    command.base_env = EnvVars{{"A", "0"}};
    command.set_env("A", "1");
    command.set_env("B", "two\nlines");
    // A change without a value removes the variable. Changes apply in order, so A goes from 0 to 1
    // to absent, and only B and C reach the child.
    command.env.push_back(EnvChange{"A", std::nullopt});
    command.set_env("C", "3");
    IoResult<ProcessOutput> run = process_run_collect(command, {}, RunOptions{});
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run->out, "B=two\nlines\nC=3\n");
}

TEST(ProcessRun, WslenvKeepsOnlyVariablesTheChildGets)
{
    struct Case {
        std::optional<EnvVars> base;
        std::vector<std::pair<std::string, std::string>> set;
        std::optional<std::string> wslenv;
    };
    // Entries are separated by colons, with flags after a slash. In the first row B is dropped
    // because it is not set, while `C/w` stays although C is not set either. In the second, D has
    // no variable and the last entry has no name, so only B is left.
    for (const Case& c : std::vector<Case>{
             {std::nullopt, {{"A", "1"}, {"WSLENV", "A/p:B:C/w"}}, "A/p:C/w"},
             {EnvVars{{"B", "2"}, {"WSLENV", "B:D:/u"}}, {}, "B"},
             {EnvVars{{"B", "2"}}, {{"WSLENV", "B/up"}}, "B/up"},
             {std::nullopt, {{"A", "1"}}, std::nullopt},
         }) {
        RunCommand command = program("/usr/bin/env");
        command.base_env = c.base;
        for (const auto& [name, value] : c.set)
            command.set_env(name, value);
        // With no WSLENV at all, pruning must not append a change, so the number of changes is
        // compared.
        std::size_t changes = command.env.size();
        process_prune_wslenv(command);
        SCOPED_TRACE(c.set.empty() ? "base" : c.set.back().second);
        if (!c.wslenv) {
            EXPECT_EQ(command.env.size(), changes) << "left alone";
            continue;
        }
        EXPECT_EQ(command.env_value("WSLENV"), c.wslenv);
    }
    // Nothing calls process_prune_wslenv here, yet the child sees the pruned value: the run does
    // it by itself.
    RunCommand command = program("/usr/bin/env");
    command.base_env = EnvVars{};
    command.set_env("A", "1");
    command.set_env("WSLENV", "A/p:B");
    IoResult<ProcessOutput> run = process_run_collect(command, {}, RunOptions{});
    ASSERT_TRUE(run.ok());
    EXPECT_EQ(run->out, "A=1\nWSLENV=A/p\n");
}

TEST(ProcessRun, ConcurrentRunsDoNotHoldEachOthersPipes)
{
    std::atomic<int> failures = 0;
    {
        // The threads are joined where this block closes, so the count is final when it is
        // checked.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 4; ++i) {
                    RunOptions options;
                    // A pipe end inherited by another run's child delays the end of the output; a
                    // run held up past this limit counts as a failure.
                    options.time_limit = std::chrono::seconds(30);
                    IoResult<ProcessOutput> run = process_run_collect(shell("echo x"), {}, options);
                    if (!run.ok() || run->out != "x\n")
                        ++failures;
                }
            });
        }
    }
    EXPECT_EQ(failures.load(), 0);
}

// A minute of 32 runs at a time, from 8 threads that each keep 4 going; meant for a
// ThreadSanitizer build (run it with --gtest_also_run_disabled_tests). No run may time out:
// a pipe end leaking into another run's child would hold that run's output open.
TEST(ProcessRunStress, DISABLED_ThirtyTwoConcurrentRunsForAMinute)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::atomic<int> runs = 0;
    std::atomic<int> timeouts = 0;
    std::atomic<int> failures = 0;
    // Even seeds send their input through cat and expect it back, from 0 bytes for seed 0 to 30000
    // for seed 30. Odd seeds run a script that never reads its input and writes to both outputs.
    auto runner = [&](int seed) {
        std::string input(static_cast<std::size_t>(seed) * 1000, 'i');
        while (std::chrono::steady_clock::now() < until) {
            RunOptions options;
            options.time_limit = std::chrono::seconds(10);
            RunCommand command = seed % 2 == 0 ? program("cat") : shell("echo x; echo y >&2");
            command.stderr_setup = StreamSetup::Pipe;
            IoResult<ProcessOutput> run = process_run_collect(command, input, options);
            ++runs;
            // Time-outs are counted apart, since they are the sign of a pipe held open elsewhere.
            if (!run.ok() && kind_of(run) == IoErrorKind::TimedOut)
                ++timeouts;
            else if (!run.ok() || run->out != (seed % 2 == 0 ? input : "x\n"))
                ++failures;
        }
    };
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 8; ++t) {
            // t is captured by value because the loop goes on changing it. Seeds run from 0 to 31,
            // the last being 7 * 4 + 3.
            threads.emplace_back([&, t] {
                std::vector<std::jthread> inner;
                for (int i = 0; i < 4; ++i)
                    inner.emplace_back(runner, t * 4 + i);
            });
        }
    }
    std::printf("%d runs, %d time-outs, %d other failures\n", runs.load(), timeouts.load(),
                failures.load());
    EXPECT_EQ(timeouts.load(), 0);
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
} // namespace quorv::backend
