/*
 * Decides whether a launch should leave its terminal, and starts programs that run on without it.
 * Both start functions go through one spawn helper, which gives the child the null device for its
 * standard streams, a session of its own and fresh signal settings. One starts a program directly
 * with changes to the environment; the other starts a shell that waits for a process to end before
 * it runs the program.
 */
#include "quorv-app/instance/detach.h"

#include "quorv-app/cli/command_line.h"
#include "quorv-backend/process/run.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

namespace quorv::app {

namespace {

// The script of the restart, run as `sh -c SCRIPT sh PID PROGRAM`: the two values are
// positional parameters, never part of the script text.
constexpr const char* k_restart_script =
    "while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$2\"";

// Ties the spawn settings to a scope, so each early return in the helper still destroys them.
// Copying is off because two owners would destroy the same settings twice.
class SpawnSetup {
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
};

// Takes the strings by value because posix_spawn wants mutable char pointers; these point into the
// strings, which must stay unchanged until the call returns.
Result<pid_t> spawn_on_null_device(const std::string& program, std::vector<std::string> argv,
                                   std::vector<std::string> environment)
{
    SpawnSetup setup;
    for (const int fd : {0, 1, 2}) {
        if (posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null",
                                             fd == 0 ? O_RDONLY : O_WRONLY, 0) != 0)
            return Failure::text("posix_spawn_file_actions_addopen failed");
    }
    // A new session: the terminal the launch came from is not the child's.
    if (posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                        POSIX_SPAWN_SETSIGDEF) != 0)
        return Failure::text("posix_spawnattr_setflags failed");
    // Blocked and ignored signals would otherwise pass to the new program, so it starts with an
    // empty mask and default handling.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    sigset_t defaults;
    sigfillset(&defaults);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (std::string& arg : argv)
        args.push_back(arg.data());
    // Both arrays must end in a null pointer, which is the extra slot reserved.
    args.push_back(nullptr);
    std::vector<char*> env;
    env.reserve(environment.size() + 1);
    for (std::string& entry : environment)
        env.push_back(entry.data());
    env.push_back(nullptr);
    pid_t pid = 0;
    // The error comes back as the return value, so errno is not read.
    const int error = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes,
                                  args.data(), env.data());
    if (error != 0)
        return Failure::text(std::strerror(error));
    return pid;
}

// This process's environment with `changes` set over it, as NAME=VALUE entries.
std::vector<std::string>
environment_with(std::span<const std::pair<std::string, std::string>> changes)
{
    backend::EnvVars variables = backend::own_environment();
    for (const auto& [name, value] : changes) {
        // Removing the old entry first leaves one value per name; if `changes` repeats a name, its
        // last value wins.
        std::erase_if(variables, [&](const auto& variable) { return variable.first == name; });
        variables.emplace_back(name, value);
    }
    std::vector<std::string> out;
    out.reserve(variables.size());
    for (const auto& [name, value] : variables)
        out.push_back(name + "=" + value);
    return out;
}

} // namespace

bool launch_detaches(const CommandLine& line, const DetachContext& context)
{
    // Any one of these keeps the launch in the foreground, whatever the terminal and display say.
    if (line.wait || line.read_stdin || line.new_instance || context.benchmark)
        return false;
    return context.stdin_is_terminal &&
           (!context.display.empty() || !context.wayland_display.empty());
}

std::optional<std::string> own_program_path()
{
    std::string path(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink adds no terminator and cuts a long path silently, so a completely filled buffer is
    // treated as a failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size())
        return std::nullopt;
    path.resize(static_cast<std::size_t>(n));
    return path;
}

Result<pid_t> start_detached(const std::string& program, std::span<const std::string> args,
                             std::span<const std::pair<std::string, std::string>> put_back)
{
    // By convention the first argument is the program's own name.
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    return spawn_on_null_device(program, std::move(argv), environment_with(put_back));
}

// The shell checks every 0.2 seconds whether `pid` still exists, then replaces itself with the
// program, which therefore keeps the returned process id and gets no arguments.
Result<pid_t> start_restart_script(pid_t pid, const std::string& program)
{
    return spawn_on_null_device("/bin/sh",
                                {"sh", "-c", k_restart_script, "sh", std::to_string(pid), program},
                                environment_with({}));
}

} // namespace quorv::app
