/*
 * Starts child processes with posix_spawn and waits for them to end. `spawn_child` turns a spec
 * into file actions, attributes and an environment, keeps the parent's pipe ends and closes the
 * child's ends once the child runs. The waiting functions reap the process, either without a limit
 * or up to a deadline. A started child must be reaped once, and its process id must not be used
 * after that.
 */
#include "quorv-backend/remote/child.h"

#include "quorv-backend/fs/path_check.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quorv::backend {

namespace {

// Frees the file actions on each way out of `spawn_child`, including the early returns when a pipe
// can't be made. It is not copyable, since two copies would destroy the same actions twice.
struct SpawnActions {
    posix_spawn_file_actions_t actions{};
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
};

struct SpawnAttributes {
    posix_spawnattr_t attributes{};
    SpawnAttributes() { posix_spawnattr_init(&attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

// Returns the read end first and the write end second. Close-on-exec is set as the pipe is
// created, so a child started by another thread at that moment can't inherit the ends.
IoResult<std::pair<UniqueFd, UniqueFd>> make_pipe()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return IoError::from_errno(errno);
    // Whole 1 MiB frames fit into the pipe, which saves many wake-ups per frame; a system
    // that allows less keeps its default.
    ::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
    return std::pair(UniqueFd(ends[0]), UniqueFd(ends[1]));
}

// Connects one standard stream of the child; returns the parent's end of a pipe, if any. The
// child's end stays in `child_ends` until the child has been started.
IoResult<UniqueFd> setup_stream(SpawnActions& spawn, StreamSetup setup, int target,
                                std::vector<UniqueFd>& child_ends)
{
    switch (setup) {
    case StreamSetup::Inherit:
        return UniqueFd();
    case StreamSetup::Null:
        posix_spawn_file_actions_addopen(&spawn.actions, target, "/dev/null",
                                         target == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
        return UniqueFd();
    case StreamSetup::Pipe:
        break;
    }
    QUORV_TRY(auto ends, make_pipe());
    // For standard input the child gets the read end and the caller the write end; for the two
    // output streams it is the other way round.
    bool child_reads = target == STDIN_FILENO;
    UniqueFd& child_end = child_reads ? ends.first : ends.second;
    // dup2 onto the standard descriptor clears close-on-exec for the child's copy only.
    posix_spawn_file_actions_adddup2(&spawn.actions, child_end.get(), target);
    // The dup2 action holds only the descriptor's number, so the descriptor must stay open until
    // the spawn has run.
    child_ends.push_back(std::move(child_end));
    return std::move(child_reads ? ends.second : ends.first);
}

// Builds the child's environment as "name=value" texts. With A=1 and B=2 inherited, B in
// `unset_env` and A=3 in `env`, the result is just A=3.
std::vector<std::string> merged_environment(const SpawnSpec& spec)
{
    const auto& overrides = spec.env;
    std::vector<std::string> merged;
    for (char** entry = environ; !spec.clear_env && entry && *entry; ++entry) {
        std::string_view text(*entry);
        // An entry without "=" counts as a name in full, because `substr` then takes the whole
        // text.
        std::string_view name = text.substr(0, text.find('='));
        bool replaced =
            std::find(spec.unset_env.begin(), spec.unset_env.end(), name) != spec.unset_env.end();
        for (const auto& [key, value] : overrides)
            replaced = replaced || key == name;
        if (!replaced)
            merged.emplace_back(text);
    }
    // The overrides are added without a look at `unset_env`, so a name listed in both is still
    // set.
    for (const auto& [key, value] : overrides)
        merged.push_back(key + "=" + value);
    return merged;
}

} // namespace

IoResult<PipedChild> spawn_piped_child(const std::vector<std::string>& argv)
{
    SpawnSpec spec;
    spec.argv = argv;
    QUORV_TRY(SpawnedChild child, spawn_child(spec));
    return PipedChild{child.pid, std::move(child.stdin_pipe), std::move(child.stdout_pipe)};
}

IoResult<SpawnedChild> spawn_child(const SpawnSpec& spec)
{
    if (spec.argv.empty())
        return IoError(IoErrorKind::InvalidInput);
    QUORV_TRY_VOID(check_no_nul(spec.argv, spec.env));
    SpawnActions spawn;
    // Closes the child's ends in this process on return. If a write end stayed open here, a reader
    // of the child's output would never see end of file.
    std::vector<UniqueFd> child_ends;
    SpawnedChild child;
    QUORV_TRY(child.stdin_pipe, setup_stream(spawn, spec.stdin_setup, STDIN_FILENO, child_ends));
    QUORV_TRY(child.stdout_pipe, setup_stream(spawn, spec.stdout_setup, STDOUT_FILENO, child_ends));
    QUORV_TRY(child.stderr_pipe, setup_stream(spawn, spec.stderr_setup, STDERR_FILENO, child_ends));
    SpawnAttributes attributes;
    if (!spec.working_directory.empty())
        posix_spawn_file_actions_addchdir_np(&spawn.actions, spec.working_directory.c_str());
    if (spec.group == ProcessGroup::Own) {
        posix_spawnattr_setflags(&attributes.attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 means a new group whose id is the child's own process id.
        posix_spawnattr_setpgroup(&attributes.attributes, 0);
    }
    // The pointer arrays point into these copies, so `args` and `env` must stay unchanged until
    // the spawn call returns.
    std::vector<std::string> args = spec.argv;
    std::vector<char*> arg_pointers = exec_pointers(args);
    std::vector<std::string> env;
    std::vector<char*> env_pointers;
    bool own_environment = spec.env.empty() && !spec.clear_env && spec.unset_env.empty();
    if (!own_environment) {
        env = merged_environment(spec);
        env_pointers = exec_pointers(env);
    }
    const char* program = spec.program.empty() ? arg_pointers[0] : spec.program.c_str();
    pid_t pid = -1;
    int failed =
        ::posix_spawnp(&pid, program, &spawn.actions, &attributes.attributes, arg_pointers.data(),
                       own_environment ? environ : env_pointers.data());
    // posix_spawnp returns the error number instead of setting errno. On failure the pipe ends
    // already made close themselves as `child` goes away.
    if (failed != 0)
        return IoError::from_errno(failed);
    child.pid = pid;
    return child;
}

void wait_child_exit(pid_t pid)
{
    // Errors other than an interruption, such as the child having been reaped already, end the
    // wait too.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Call it before the child is reaped; afterwards the system may give the same process id to
// another process.
UniqueFd open_child_handle([[maybe_unused]] pid_t pid)
{
#ifdef SYS_pidfd_open
    long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return UniqueFd(static_cast<int>(fd));
    }
#endif
    return UniqueFd();
}

std::optional<ChildEnd> wait_child_exit_until(pid_t pid,
                                              std::chrono::steady_clock::time_point deadline)
{
    UniqueFd handle;
    for (;;) {
        // Asks before looking at the clock, so a child that has already ended is reaped even when
        // the deadline has passed.
        int status = 0;
        pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid)
            return ChildEnd{status};
        // The process can't be waited for, so its end is reported without a status.
        if (got < 0 && errno != EINTR)
            return ChildEnd{std::nullopt};
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return std::nullopt;
        if (got < 0)
            continue;
        // Opened only when the child is still running, and kept for the later rounds.
        if (!handle.valid()) {
            handle = open_child_handle(pid);
            if (!handle.valid())
                return std::nullopt;
        }
        // Rounded up, so that a wake-up never comes just before the deadline.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        // The poll's result isn't needed, as the next round asks waitpid again. With 0.4 ms left
        // the timeout is 1 ms, not 0, which would spin; a wait beyond INT_MAX ms takes several
        // rounds.
        pollfd entry{handle.get(), POLLIN, 0};
        ::poll(&entry, 1, static_cast<int>(std::min<std::int64_t>(left, INT_MAX)));
    }
}

} // namespace quorv::backend
