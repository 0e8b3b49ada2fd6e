/*
 * Drives whole connect attempts against a real ssh server started for each test, and checks both
 * the outcome and the exact list of stages reported on the way. A test starts the server through
 * the fixture, makes one or more builds, and passes them to a helper that assembles the probe
 * command, runs the attempt and records its stages. Login shells and host tools are swapped for
 * small scripts to imitate Windows hosts, hangs and stalled uploads. Connections must be dropped
 * and their shutdowns awaited before the ssh server goes away, which the teardown does for every
 * test.
 */
#include "quorv-backend/remote/deploy/connect.h"

#include "quorv-backend/remote/process.h"
#include "quorv-backend/remote/ssh.h"
#include "quorv-backend/testing/helpers.h"
#include "quorv-backend/testing/server_child.h"
#include "quorv-backend/testing/sshd.h"

#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace quorv::backend {
namespace {

using testing::eventually;
using testing::read_text;
using testing::SshdFixture;
using testing::SshdOptions;
using testing::write_text;
namespace fs = std::filesystem;

// `system` only labels the build. Passing another name offers this machine's program as the build
// for some other host, which is how the Windows and no-match cases are set up. A load error is
// recorded as a test failure and an empty build is returned, since a function that returns a value
// cannot use the ASSERT macros.
ServerBuild server_build(std::string system = testing::local_system_name())
{
    IoResult<ServerBuild> build = server_build_from_file(testing::server_program(), system);
    EXPECT_TRUE(build.ok());
    return build.ok() ? std::move(build).value() : ServerBuild{};
}

// A build of made-up bytes with its true digest, for uploads that never run.
ServerBuild synthetic_build(std::size_t size)
{
    std::string bytes(size, 'q');
    ServerBuild build;
    build.system = testing::local_system_name();
    build.digest = sha256_hex(bytes);
    build.size = size;
    // The bytes are captured by copy because the loader is called during the attempt, after this
    // function has returned.
    build.loader = [bytes] {
        return IoResult<std::string>(bytes);
    };
    return build;
}

// The result of one run, with the stages in the order they were reported. It owns the connection
// on success, so assigning `{}` to it lets go of that connection.
struct Attempt {
    ConnectOutcome outcome;
    std::vector<DeployStage> stages;
};

// Builds the ssh command line for the POSIX probe from the same builds that are later handed to
// the attempt, so the table the host sees and the loaders used here agree.
ProcessCommand probe_command(const SshdFixture& sshd, const std::vector<ServerBuild>& builds)
{
    ProcessCommand ssh = ssh_command_args(sshd.target(), ssh_config_lookup(sshd.target()));
    IoResult<std::vector<std::string>> words = remote_deploy_command("", builds);
    EXPECT_TRUE(words.ok());
    remote_deploy_probe_args(ssh, remote_target_host(sshd.target()), *words);
    return ssh;
}

// The default argument is evaluated on each call, so calls that pass no attempt get a fresh one
// that was never cancelled. Capturing `run` and `also` by reference is sound because the attempt
// blocks until its outcome is known.
Attempt connect(const SshdFixture& sshd, const std::vector<ServerBuild>& builds,
                std::shared_ptr<ConnectAttempt> attempt = std::make_shared<ConnectAttempt>(),
                std::function<void(DeployStage)> also = nullptr)
{
    Attempt run;
    run.outcome = remote_connect_attempt(
        probe_command(sshd, builds), builds, attempt,
        [&run, &also](DeployStage stage) {
            // Recorded before `also` runs, so a stage at which the hook cancels still shows up in
            // the list.
            run.stages.push_back(stage);
            if (also)
                also(stage);
        },
        HostOsKind::Posix);
    return run;
}

// Text for assertion messages. Outcomes other than Failed and Io give their position in the
// variant, counted from 0: a timeout prints "outcome 5" and a cancellation "outcome 7".
std::string describe(const ConnectOutcome& outcome)
{
    if (auto* failed = std::get_if<connect_outcome::Failed>(&outcome))
        return "failed: " + failed->stderr_text;
    if (auto* io = std::get_if<connect_outcome::Io>(&outcome))
        return "io: " + io->error.describe();
    return "outcome " + std::to_string(outcome.index());
}

using Stages = std::vector<DeployStage>;
const Stages uploaded{DeployStage::Loading, DeployStage::Uploading, DeployStage::Ready};
// The host already holds a program that passes its checks, so nothing is loaded or sent and Ready
// is the first stage seen.
const Stages reused{DeployStage::Ready};

class SshConnect : public ::testing::Test {
protected:
    // A skip or a failed ASSERT in here returns from this function only, not from the test that
    // called it. `sshd` then stays null, so each test has to check it right after the call and
    // return.
    void start(const SshdOptions& options = {})
    {
        auto started = SshdFixture::start(options);
        if (!started.ok() && started.failure().kind<IoErrorKind>() == IoErrorKind::Unsupported)
            GTEST_SKIP() << started.failure().debug_string();
        ASSERT_TRUE(started.ok()) << started.failure().debug_string();
        sshd = std::move(started).value();
    }

    // Order matters: connections are closed first, then their shutdowns awaited, and only then can
    // the check that no ssh child is left hold. The server is stopped last so that it is still
    // there while the clients end. This also runs after a skipped test, where `sshd` is null and
    // the reset does nothing.
    void TearDown() override
    {
        remote_disconnect_all();
        remote_wait_shutdowns();
        EXPECT_TRUE(eventually([] { return testing::child_processes_named("ssh").empty(); }));
        sshd.reset();
    }

    // Runs a command on the host over the connection and gives its standard output.
    std::string run_on(const std::shared_ptr<RemoteConnection>& connection, std::string script)
    {
        // The process call finds its connection through the target in the path, so the connection
        // has to be registered under that target first. It is disconnected again before returning,
        // so each connection serves a single call of this helper.
        remote_conn_register(sshd->target(), connection);
        ProcessCommand command;
        command.program = "sh";
        command.args = {"-c", std::move(script)};
        auto run = remote_run_process(remote_path_build(sshd->target().text(), "/"), command,
                                      nullptr, prompt_answer_none);
        remote_disconnect(sshd->target());
        EXPECT_TRUE(run.ok()) << run.failure().debug_string();
        return run.ok() ? run->stdout_bytes : std::string();
    }

    std::unique_ptr<SshdFixture> sshd;
};

// Three steps on one host: a first deploy that also clears leftovers, a second connect that reuses
// the installed copy, and two connects that must each replace a damaged copy.
TEST_F(SshConnect, DeploysReusesAndReplacesChangedCopies)
{
    start();
    if (!sshd)
        return;
    ServerBuild build = server_build();
    fs::path installed = sshd->home() / ".quorv-server" / build.digest / "quorv-server";

    // Leftovers of other versions: a folder holding only an old program, and a dead
    // installer's temporary file.
    fs::path old = sshd->home() / ".quorv-server" / "0123abc";
    fs::create_directories(old);
    write_text(old / "quorv-server", "old");
    write_text(old / "quorv-server.999999999", "partial");
    // This folder also holds a file the installer does not know, so only the temporary file may go
    // and the folder has to stay. The folder above has nothing else in it and must disappear
    // entirely.
    fs::path other = sshd->home() / ".quorv-server" / "00ff";
    fs::create_directories(other);
    write_text(other / "quorv-server.999999998", "partial");
    write_text(other / "notes", "kept");
    sshd->give_to_user(sshd->home() / ".quorv-server");

    Attempt first = connect(*sshd, {build});
    auto* connected = std::get_if<connect_outcome::Connected>(&first.outcome);
    ASSERT_TRUE(connected) << describe(first.outcome);
    EXPECT_EQ(first.stages, uploaded);
    EXPECT_EQ(connected->connection->host_kind(), HostOsKind::Posix);
    EXPECT_EQ(read_text(installed).size(), build.size);
    EXPECT_EQ(run_on(connected->connection, "echo \"$HOME\""), sshd->home().string() + "\n");
    connected->connection.reset();
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(fs::exists(other / "quorv-server.999999998"));
    EXPECT_TRUE(fs::exists(other / "notes"));

    Attempt second = connect(*sshd, {build});
    ASSERT_TRUE(std::holds_alternative<connect_outcome::Connected>(second.outcome))
        << describe(second.outcome);
    EXPECT_EQ(second.stages, reused);
    // Assigning an empty Attempt leaves a Connected outcome with a null pointer, which drops this
    // test's hold on the connection so that the wait below can see the server end.
    second = {};
    // A running program cannot be written to; the servers end with their connections.
    remote_wait_shutdowns();

    std::string program = read_text(installed);
    struct Damage {
        const char* what;
        std::string bytes;
    };
    std::string altered = program;
    // XOR with a nonzero value is sure to change the byte, while the length stays the same. A size
    // check alone would accept this copy, so it takes a look at the contents to notice the damage.
    altered[altered.size() / 2] ^= 0x55;
    for (const Damage& damage : {Damage{"one byte short", program.substr(0, program.size() - 1)},
                                 Damage{"same size, altered", altered}}) {
        SCOPED_TRACE(damage.what);
        // A program that may still run cannot be written to, but it can be replaced.
        fs::remove(installed);
        write_text(installed, damage.bytes);
        ASSERT_EQ(fs::file_size(installed), damage.bytes.size());
        sshd->give_to_user(installed);
        Attempt again = connect(*sshd, {build});
        ASSERT_TRUE(std::holds_alternative<connect_outcome::Connected>(again.outcome))
            << describe(again.outcome);
        EXPECT_EQ(again.stages, uploaded);
        // Compared inside EXPECT_TRUE rather than with EXPECT_EQ, so a mismatch does not print two
        // whole binaries.
        EXPECT_TRUE(read_text(installed) == program);
        again = {};
        remote_wait_shutdowns();
    }
}

// Each build here brings the attempt to a different unsuccessful end, from no matching build up to
// a program that starts but does not speak the protocol.
TEST_F(SshConnect, ScriptOutcomes)
{
    start();
    if (!sshd)
        return;
    ServerBuild foreign = server_build("Nothing-here");
    Attempt unsupported = connect(*sshd, {foreign});
    auto* refused = std::get_if<connect_outcome::Unsupported>(&unsupported.outcome);
    ASSERT_TRUE(refused) << describe(unsupported.outcome);
    // The outcome names the host's own system, not the "Nothing-here" of the build that was
    // offered.
    EXPECT_EQ(refused->system, testing::local_system_name());

    ServerBuild wrong_size = synthetic_build(100);
    // The loader still gives 100 bytes while the build claims 101. The attempt stops before
    // uploading, and the empty text tells this case apart from a loader that reported an error, as
    // in the next case.
    wrong_size.size = 101;
    Attempt short_load = connect(*sshd, {wrong_size});
    auto* load_failed = std::get_if<connect_outcome::ProgramLoadFailed>(&short_load.outcome);
    ASSERT_TRUE(load_failed) << describe(short_load.outcome);
    EXPECT_EQ(load_failed->text, "");
    EXPECT_EQ(short_load.stages, Stages{DeployStage::Loading});

    ServerBuild missing = server_build();
    missing.loader = [] {
        return IoResult<std::string>(IoError(IoErrorKind::NotFound, "gone"));
    };
    Attempt no_file = connect(*sshd, {missing});
    load_failed = std::get_if<connect_outcome::ProgramLoadFailed>(&no_file.outcome);
    ASSERT_TRUE(load_failed) << describe(no_file.outcome);
    EXPECT_EQ(load_failed->text, "gone");

    // A program that is not the server: installed, started, and the hello goes unanswered.
    ServerBuild not_a_server = synthetic_build(64);
    std::string script = "#!/bin/sh\necho 'not a server' >&2\n";
    // The script is 34 characters long, so 30 newlines are added to reach the 64 bytes already set
    // as the build's size. Size and digest must both match the padded text or the host would not
    // install it. The shell ignores the blank lines.
    script.resize(64, '\n');
    not_a_server.digest = sha256_hex(script);
    not_a_server.loader = [script] {
        return IoResult<std::string>(script);
    };
    Attempt bogus = connect(*sshd, {not_a_server});
    auto* failed = std::get_if<connect_outcome::Failed>(&bogus.outcome);
    ASSERT_TRUE(failed) << describe(bogus.outcome);
    EXPECT_EQ(failed->stderr_text, "not a server");
    // Ready is reported before the hello is exchanged, so the full stage list appears even though
    // the attempt fails.
    EXPECT_EQ(bogus.stages, uploaded);
}

TEST_F(SshConnect, RefusedLoginFailsWithSshsMessage)
{
    start();
    if (!sshd)
        return;
    // Same address and port as the running server, so the connection itself succeeds and only the
    // login is refused.
    std::optional<RemoteTarget> stranger = parse_remote_target(
        "nobody-here@127.0.0.1:" + std::to_string(*remote_target_port(sshd->target())));
    ASSERT_TRUE(stranger);
    std::vector<ServerBuild> builds{server_build()};
    // Batch mode keeps ssh from asking for a password, which would leave the attempt waiting for
    // an answer.
    ProcessCommand ssh = ssh_command_args(*stranger, {.batch_mode = true});
    remote_deploy_probe_args(ssh, remote_target_host(*stranger),
                             *remote_deploy_command("", builds));
    ConnectOutcome outcome = remote_connect_attempt(ssh, builds, std::make_shared<ConnectAttempt>(),
                                                    nullptr, HostOsKind::Posix);
    auto* failed = std::get_if<connect_outcome::Failed>(&outcome);
    ASSERT_TRUE(failed) << describe(outcome);
    EXPECT_NE(failed->stderr_text.find("Permission denied"), std::string::npos)
        << failed->stderr_text;
}

TEST_F(SshConnect, CancelAtEveryStageLeavesNoSsh)
{
    start();
    if (!sshd)
        return;
    ServerBuild build = server_build();

    // A cancel that comes before the attempt starts must be remembered by the shared record, so
    // that the run ends without reporting a stage.
    auto before = std::make_shared<ConnectAttempt>();
    connect_attempt_cancel(*before);
    Attempt early = connect(*sshd, {build}, before);
    EXPECT_TRUE(std::holds_alternative<connect_outcome::Cancelled>(early.outcome));
    EXPECT_TRUE(early.stages.empty());

    for (DeployStage stage : {DeployStage::Loading, DeployStage::Uploading, DeployStage::Ready}) {
        SCOPED_TRACE(static_cast<int>(stage));
        // Without this, a copy left by an earlier pass could be reused, and the Loading or
        // Uploading stage at which this pass wants to cancel would never come.
        fs::remove_all(sshd->home() / ".quorv-server");
        auto attempt = std::make_shared<ConnectAttempt>();
        Attempt run = connect(*sshd, {build}, attempt, [&](DeployStage reached) {
            // The cancel is made from inside the progress callback, on the thread running the
            // attempt. At Ready the script has already succeeded, yet the outcome must still be
            // Cancelled and not Connected.
            if (reached == stage)
                connect_attempt_cancel(*attempt);
        });
        EXPECT_TRUE(std::holds_alternative<connect_outcome::Cancelled>(run.outcome))
            << describe(run.outcome);
        EXPECT_TRUE(eventually([] { return testing::child_processes_named("ssh").empty(); }));
    }

    // While the host's login is still running: the script hangs in uname.
    fs::path marker = sshd->home() / "uname-started";
    // The marker is created just before the sleep, so its existence proves that the host script is
    // running and stuck.
    fs::path bin = sshd->write_user_program("uname", "#!/bin/sh\ntouch " + marker.string() +
                                                         "\nexec sleep 30\n");
    sshd->set_user_environment("PATH=" + bin.string() + ":/usr/bin:/bin\n");
    auto attempt = std::make_shared<ConnectAttempt>();
    // The attempt blocks, so it needs its own thread. If the marker never shows up, the future's
    // destructor still waits for the attempt to end, which keeps the captured locals valid.
    auto waiting = std::async(std::launch::async, [&] { return connect(*sshd, {build}, attempt); });
    ASSERT_TRUE(eventually([&] { return fs::exists(marker); }));
    connect_attempt_cancel(*attempt);
    Attempt hung = waiting.get();
    EXPECT_TRUE(std::holds_alternative<connect_outcome::Cancelled>(hung.outcome))
        << describe(hung.outcome);
}

TEST_F(SshConnect, StalledUploadTimesOut)
{
    start();
    if (!sshd)
        return;
    // The host never takes the program in.
    fs::path bin = sshd->write_user_program("head", "#!/bin/sh\nexec sleep 30\n");
    sshd->set_user_environment("PATH=" + bin.string() + ":/usr/bin:/bin\n");
    // 300 ms in place of the default 60 s keeps the test short, and is far below the 30 s for
    // which the fake `head` sleeps, so the watchdog has to be what ends the attempt.
    auto attempt = std::make_shared<ConnectAttempt>(std::chrono::milliseconds(300));
    Attempt run = connect(*sshd, {synthetic_build(4096)}, attempt);
    EXPECT_TRUE(std::holds_alternative<connect_outcome::TimedOut>(run.outcome))
        << describe(run.outcome);
    EXPECT_EQ(run.stages, (Stages{DeployStage::Loading, DeployStage::Uploading}));
}

TEST_F(SshConnect, MsysHostInstallsTheWindowsProgram)
{
    start();
    if (!sshd)
        return;
    // `uname -s` and `uname -m` answer as an MSYS shell on Windows would. The pair has to be
    // mapped to the build name "Windows-x86_64", while the script itself remains the POSIX one.
    fs::path bin = sshd->write_user_program("uname", "#!/bin/sh\n"
                                                     "case \"$1\" in\n"
                                                     "-s) echo MINGW64_NT-10.0-19045 ;;\n"
                                                     "-m) echo x86_64 ;;\n"
                                                     "esac\n");
    sshd->set_user_environment("PATH=" + bin.string() + ":/usr/bin:/bin\n");
    // The local program stands in for the Windows build.
    ServerBuild build = server_build("Windows-x86_64");
    Attempt run = connect(*sshd, {build});
    auto* connected = std::get_if<connect_outcome::Connected>(&run.outcome);
    ASSERT_TRUE(connected) << describe(run.outcome);
    EXPECT_EQ(connected->connection->host_kind(), HostOsKind::WindowsPosix);
    EXPECT_TRUE(fs::exists(sshd->home() / ".quorv-server" / build.digest / "quorv-server.exe"));
}

// Answers the probe like cmd: %OS% expanded, the rest of the line echoed as one line.
constexpr std::string_view cmd_shell = R"(#!/bin/sh
case "$SSH_ORIGINAL_COMMAND" in
"echo quorv:os=%OS% "*) printf 'quorv:os=Windows_NT %s\r\n' "${SSH_ORIGINAL_COMMAND#echo quorv:os=%OS% }" ;;
*) echo "'$SSH_ORIGINAL_COMMAND' is not recognized" >&2; exit 1 ;;
esac
)";

// Answers like PowerShell: the probe's words on lines of their own; the encoded command is
// decoded and followed as the script would, with this machine's server standing in for the
// Windows program.
constexpr std::string_view powershell = R"(#!/bin/sh
set -f
set -- $SSH_ORIGINAL_COMMAND
case "$1" in
echo) printf 'quorv:os=%%OS%%\r\nquorv:ps\r\n'; exit 0 ;;
powershell) ;;
*) exit 1 ;;
esac
[ "$*" = "powershell -NoLogo -NoProfile -NonInteractive -InputFormat None -ExecutionPolicy Bypass -EncodedCommand ${10}" ] || exit 1
script=$(printf '%s' "${10}" | base64 -d | iconv -f UTF-16LE -t UTF-8)
entry=$(printf '%s\n' "$script" | sed -n "s/^\$programs = @{ 'Windows-x86_64'=@('\([0-9a-f]*\)',\([0-9]*\)) }\r*$/\1 \2/p")
[ -n "$entry" ] || { echo "no build table" >&2; exit 1; }
size=${entry#* }
printf 'quorv:host Windows-x86_64\r\nquorv:need Windows-x86_64\r\n'
head -c "$size" > "$HOME/server.exe" && chmod 700 "$HOME/server.exe" || exit 1
printf 'quorv:ready\r\n'
exec "$HOME/server.exe"
)";

// The fake shell replaces %OS% with Windows_NT and echoes the rest on the same line, as cmd does.
// The attempt ends there with the shell's kind, and no build is used.
TEST_F(SshConnect, CmdLoginShellIsRecognised)
{
    start(SshdOptions{.force_command = std::string(cmd_shell)});
    if (!sshd)
        return;
    Attempt run = connect(*sshd, {server_build()});
    auto* windows = std::get_if<connect_outcome::Windows>(&run.outcome);
    ASSERT_TRUE(windows) << describe(run.outcome);
    EXPECT_EQ(windows->shell, HostOsKind::WindowsCmd);
}

TEST_F(SshConnect, PowerShellLoginShellIsRecognisedAndDeployedTo)
{
    start(SshdOptions{.force_command = std::string(powershell)});
    if (!sshd)
        return;
    // Two builds are offered, but the fake shell accepts only a table whose single entry is
    // Windows-x86_64. The second attempt therefore also checks that the local build is left out of
    // the PowerShell script.
    std::vector<ServerBuild> builds{server_build(), server_build("Windows-x86_64")};
    Attempt probe = connect(*sshd, builds);
    auto* windows = std::get_if<connect_outcome::Windows>(&probe.outcome);
    ASSERT_TRUE(windows) << describe(probe.outcome);
    EXPECT_EQ(windows->shell, HostOsKind::WindowsPowerShell);

    // The Windows outcome calls for a new attempt with another command line. The same forced
    // command serves both, since it chooses its answer by the first word it receives: `echo` for
    // the probe, `powershell` here.
    ProcessCommand ssh = ssh_command_args(sshd->target(), ssh_config_lookup(sshd->target()));
    remote_deploy_powershell_args(ssh, remote_target_host(sshd->target()), builds);
    Stages stages;
    ConnectOutcome outcome = remote_connect_attempt(
        ssh, builds, std::make_shared<ConnectAttempt>(),
        [&stages](DeployStage stage) { stages.push_back(stage); }, HostOsKind::WindowsPowerShell);
    auto* connected = std::get_if<connect_outcome::Connected>(&outcome);
    ASSERT_TRUE(connected) << describe(outcome);
    EXPECT_EQ(connected->connection->host_kind(), HostOsKind::WindowsPowerShell);
    EXPECT_EQ(stages, uploaded);
    EXPECT_EQ(run_on(connected->connection, "echo ok"), "ok\n");
}

TEST_F(SshConnect, StreamedChildOverSshIsCredited)
{
    start();
    if (!sshd)
        return;
    Attempt run = connect(*sshd, {server_build()});
    auto* connected = std::get_if<connect_outcome::Connected>(&run.outcome);
    ASSERT_TRUE(connected) << describe(run.outcome);
    // Spawning looks the connection up by the target in the path. It stays registered to the end
    // of the test, and the teardown disconnects it.
    remote_conn_register(sshd->target(), connected->connection);
    ProcessCommand command;
    command.program = "sh";
    command.args = {"-c", "head -c 3145728 /dev/zero; echo done >&2"};
    auto child = remote_spawn_process(remote_path_build(sshd->target().text(), "/"), command);
    ASSERT_TRUE(child.ok()) << child.failure().debug_string();
    // Turns a stalled stream into a failed read after 30 seconds instead of a test that hangs.
    child->set_read_deadline(std::chrono::steady_clock::now() + std::chrono::seconds(30));
    // At most 100000 bytes come per read, so the 3145728 bytes take at least 32 reads, and the
    // total has to be added up until a read gives 0.
    std::string buffer(100000, '\0');
    std::size_t total = 0;
    for (;;) {
        auto got = remote_child_read(*child, buffer);
        ASSERT_TRUE(got.ok()) << got.failure().debug_string();
        if (*got == 0)
            break;
        total += *got;
    }
    EXPECT_EQ(total, 3u << 20);
    // Status and standard error are looked at only after the output has ended, since the script
    // writes "done" after its last byte of output.
    EXPECT_EQ(child->exit_status(), (ExitStatusRecord{true, 0}));
    EXPECT_EQ(child->stderr_bytes(), "done\n");
}

} // namespace
} // namespace quorv::backend
