/*
 * Checks when a launch detaches and what the started processes really do. The decision is tested
 * as a table of plain values. The process tests run real shells that leave their findings as files
 * in a temporary folder made for each test. They wait for the child to end before reading what it
 * wrote, as the file is complete only then.
 */
#include "quorv-app/instance/detach.h"

#include "quorv-app/cli/command_line.h"

#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

TEST(Detach, OnlyAPlainLaunchFromATerminalWithADisplayDetaches)
{
    struct Case {
        const char* name;
        bool wait, read_stdin, new_instance, benchmark, terminal;
        const char* display;
        const char* wayland;
        bool detaches;
    };
    // Each row that must not detach differs from "plain x11" in one column, so a failure points at
    // one condition; the two plain rows show that either display is enough.
    const Case cases[] = {
        {"plain x11", false, false, false, false, true, ":0", "", true},
        {"plain wayland", false, false, false, false, true, "", "wayland-0", true},
        {"no display", false, false, false, false, true, "", "", false},
        {"not a terminal", false, false, false, false, false, ":0", "", false},
        {"--wait", true, false, false, false, true, ":0", "", false},
        {"stdin", false, true, false, false, true, ":0", "", false},
        {"--new-instance", false, false, true, false, true, ":0", "", false},
        {"benchmark", false, false, false, true, true, ":0", "", false},
    };
    for (const Case& c : cases) {
        CommandLine line;
        line.wait = c.wait;
        line.read_stdin = c.read_stdin;
        line.new_instance = c.new_instance;
        const DetachContext context{c.benchmark, c.terminal, c.display, c.wayland};
        EXPECT_EQ(launch_detaches(line, context), c.detaches) << c.name;
    }
}

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reaps the child, so it works once per process; a child ended by a signal gives -1, which no exit
// status can equal.
int exit_status_of(pid_t pid)
{
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class DetachProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the X's in place, so the name must be a writable array.
        char name[] = "/tmp/quorv-detach-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(DetachProcess, ChildRunsInItsOwnSessionOnTheNullDeviceWithTheTokensPutBack)
{
    const std::string out = (dir / "out").string();
    // With -c the shell takes the first argument after the script as $0, so `out` is the file
    // written to. Field 6 of /proc/$$/stat is the session id.
    const std::vector<std::string> args{
        "-c",
        // $(...) runs in a subshell, so /proc/$$ is still the shell with its own descriptors.
        "a=$(readlink /proc/$$/fd/0); b=$(readlink /proc/$$/fd/1); s=$(cut -d' ' -f6 "
        "/proc/$$/stat); "
        "printf '%s\\n%s\\n%s\\n%s %s\\n' \"$a\" \"$b\" \"$s\" $$ \"$XDG_ACTIVATION_TOKEN\" > "
        "\"$0\"",
        out};
    const std::vector<std::pair<std::string, std::string>> put_back{
        {"XDG_ACTIVATION_TOKEN", "token-1"}};
    Result<pid_t> child = start_detached("/bin/sh", args, put_back);
    ASSERT_TRUE(child.ok()) << child.failure().text();
    EXPECT_EQ(exit_status_of(child.value()), 0);
    const std::string pid = std::to_string(child.value());
    EXPECT_EQ(read_file(out), "/dev/null\n/dev/null\n" + pid + "\n" + pid + " token-1\n")
        << "the session id is the child's own id";
}

TEST_F(DetachProcess, RestartScriptStartsTheProgramOnceTheOldProcessHasEnded)
{
    const std::filesystem::path program = dir / "program with space";
    const std::filesystem::path marker = dir / "started";
    {
        // The end of the block closes the stream, so the script is written out and no longer open
        // for writing when it is run.
        std::ofstream script(program);
        script << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
    }
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const pid_t old = ::fork();
    ASSERT_GE(old, 0);
    if (old == 0) {
        ::pause();
        ::_exit(0);
    }
    Result<pid_t> restart = start_restart_script(old, program.string());
    ASSERT_TRUE(restart.ok());
    EXPECT_FALSE(std::filesystem::exists(marker)) << "the old process still runs";
    ::kill(old, SIGKILL);
    // A killed child keeps its process id as a zombie until it is reaped, so that happens before
    // the restart script is awaited.
    int status = 0;
    ::waitpid(old, &status, 0);
    EXPECT_EQ(exit_status_of(restart.value()), 0);
    EXPECT_TRUE(std::filesystem::exists(marker));
}

} // namespace
} // namespace quorv::app
