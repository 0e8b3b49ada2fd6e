// The program's launch as a user sees it: version, usage errors and the hand-off to a running
// instance, watched from outside the process.
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

// Each test runs the built program as a child process through `run_program` and compares its exit
// code and both output streams with exact expectations. The child gets a locale set here and no
// inherited runtime folder, so messages stay comparable and a test decides which socket folder the
// child is told about. The hand-off test also plays the running instance: it listens on a Unix
// socket before the launch, and a thread collects the request while the main thread waits for the
// child. Files are made in temporary folders that carry the process id.
extern char** environ;

namespace {

using namespace std::string_literals;

// `status` is the exit code, or -1 when the program could not be started or did not exit normally.
struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads until end of file, which on a pipe comes only once every copy of the write end is closed.
// A read error ends the loop too and returns what arrived so far.
std::string read_all(int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof(buffer))) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

/// Runs the program with `args` and `extra_env` added to the environment; standard error is
/// read on a thread so that neither pipe can fill up.
ProgramRun run_program(const std::vector<std::string>& args,
                       const std::vector<std::string>& extra_env,
                       const std::string& program = QUORV_PROGRAM)
{
    int out[2];
    int err[2];
    // `EXPECT_EQ` rather than `ASSERT_EQ`, which returns without a value and so does not compile
    // in a function with a result. The close-on-exec flag is not carried over by the dup2 actions
    // below, so the child keeps its streams 1 and 2 but not the original pipe descriptors.
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> env_text{"LANG=en_US.UTF-8"};
    for (char** e = environ; *e != nullptr; ++e) {
        // The compared lengths include the equals sign, so "LANG=" does not match LANGUAGE, which
        // needs its own test; "LC_" covers the whole family.
        if (std::strncmp(*e, "LANG=", 5) != 0 && std::strncmp(*e, "LC_", 3) != 0 &&
            std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0 && std::strncmp(*e, "LANGUAGE=", 9) != 0)
            env_text.emplace_back(*e);
    }
    env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
    // These pointers refer to the strings in `env_text`, so that vector must not change from here
    // until the spawn; the same goes for `argv_text`.
    std::vector<char*> env;
    for (std::string& e : env_text)
        env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
    // The parent's write ends must be closed before reading, or `read_all` would never see the end
    // of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    ProgramRun run;
    if (spawned != 0) {
        ::close(out[0]);
        ::close(err[0]);
        return run;
    }
    // The thread touches only `run.err` and this one only `run.out`, so no lock is needed; the
    // join makes both readable.
    std::thread err_reader([&] { run.err = read_all(err[0]); });
    run.out = read_all(out[0]);
    err_reader.join();
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An exit with 2 gives 2, while death by a signal gives -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(Launch, VersionAndUsageErrors)
{
    const ProgramRun version = run_program({"--version"}, {});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "quorv 0.0.042\n");

    struct Case {
        std::vector<std::string> args;
        const char* first_line;
        bool usage;
    };
    // A malformed command line is followed by the usage text; a well-formed one with an unusable
    // target gets the message alone. Both exit with 2.
    const Case cases[] = {
        {{"-x"}, "Unknown option: -x", true},
        {{"--diff", "a"}, "--diff needs two files", true},
        {{"--wait"}, "--wait needs a file to wait for", true},
        {{"quorv://file//srv"}, "Not a file link: quorv://file//srv", false},
        {{"ssh://a/x", "/tmp"}, "Remote locations must all be on one host", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const ProgramRun run = run_program(c.args, {});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(run.err.rfind(c.first_line, 0), 0U) << run.err;
        EXPECT_EQ(run.err.find("\n\nUsage: quorv") != std::string::npos, c.usage) << run.err;
    }
}

TEST(Launch, HelperModesNeedTheirMarker)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quorv-helper-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path askpass = dir / "quorv-askpass";
    // The link starts the same program under another name, which it sees as its first argument.
    std::filesystem::create_symlink(QUORV_PROGRAM, askpass);
    // Nothing creates this socket, so the helpers run with no one to answer them.
    const std::vector<std::string> env{"QUORV_GIT_ASKPASS=" + (dir / "missing.sock").string()};
    const ProgramRun prompt = run_program({"Password:"}, env, askpass.string());
    const ProgramRun none =
        run_program({"Password:"}, {env[0], "SSH_ASKPASS_PROMPT=none"}, askpass.string());
    const ProgramRun credential = run_program({"git-credential", "get"}, env);
    // Without the marker the variable chooses nothing: the argument is an unknown option.
    const ProgramRun editor = run_program({"-p"}, env);
    const ProgramRun elevated_short = run_program({"--elevated-write", "-", "/x"}, {});
    const ProgramRun elevated_spec = run_program({"--elevated-write", "-", "/x", "file::1"}, {});
    const ProgramRun elevated_second = run_program({"-w", "--elevated-write"}, {});
    // All runs are over by now, and removing the folder deletes the link, not the program it
    // points to.
    std::filesystem::remove_all(dir);
    EXPECT_EQ(prompt.status, 1);
    EXPECT_EQ(prompt.out, "");
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(credential.status, 0);
    EXPECT_EQ(credential.out, "");
    EXPECT_EQ(editor.status, 2);
    EXPECT_EQ(elevated_short.status, 2);
    // Exit code 2 with nothing on standard error sets these apart from the usage errors, which
    // print a message.
    EXPECT_EQ(elevated_short.err, "");
    EXPECT_EQ(elevated_spec.status, 2);
    EXPECT_EQ(elevated_spec.err, "");
    // The mode counts only as the first argument; after `-w` it is an unknown option.
    EXPECT_EQ(elevated_second.err.rfind("Unknown option: --elevated-write", 0), 0U);
}

TEST(Launch, HandsTheTargetsToTheRunningInstance)
{
    const std::filesystem::path runtime =
        std::filesystem::temp_directory_path() / ("quorv-launch-" + std::to_string(::getpid()));
    std::filesystem::create_directories(runtime / "quorv");
    std::filesystem::permissions(runtime / "quorv", std::filesystem::perms::owner_all);
    const std::string socket_path = (runtime / "quorv" / "quorv-app.sock").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    // Listening before the launch lets the connection queue up even if the thread has not reached
    // `accept` yet.
    ASSERT_EQ(::listen(listener, 1), 0);
    std::string received;
    std::thread server([&] {
        const int connection = ::accept(listener, nullptr, nullptr);
        // This returns only when the program closes its sending side, so the request's end is
        // marked that way and the reply comes after it.
        received = read_all(connection);
        (void)!::write(connection, "ok\n", 3);
        ::close(connection);
    });
    const ProgramRun run = run_program(
        {"a.txt:10:4"}, {"XDG_RUNTIME_DIR=" + runtime.string(), "DISPLAY=", "WAYLAND_DISPLAY=",
                         "XDG_ACTIVATION_TOKEN=", "DESKTOP_STARTUP_ID="});
    server.join();
    ::close(listener);
    std::filesystem::remove_all(runtime);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string path = (std::filesystem::current_path() / "a.txt").string();
    EXPECT_EQ(received, "quorv-open 1\n" + path + "\0009\0003\0"s);
}

} // namespace
