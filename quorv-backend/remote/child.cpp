#include "quorv-backend/remote/child.h"

#include "quorv-backend/fs/path_check.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quorv::backend {

namespace {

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
    bool child_reads = target == STDIN_FILENO;
    UniqueFd& child_end = child_reads ? ends.first : ends.second;
    // dup2 onto the standard descriptor clears close-on-exec for the child's copy only.
    posix_spawn_file_actions_adddup2(&spawn.actions, child_end.get(), target);
    child_ends.push_back(std::move(child_end));
    return std::move(child_reads ? ends.second : ends.first);
}

std::vector<std::string>
merged_environment(const std::vector<std::pair<std::string, std::string>>& overrides)
{
    std::vector<std::string> merged;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        std::string_view name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& [key, value] : overrides)
            replaced = replaced || key == name;
        if (!replaced)
            merged.emplace_back(text);
    }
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
    std::vector<UniqueFd> child_ends;
    SpawnedChild child;
    QUORV_TRY(child.stdin_pipe, setup_stream(spawn, spec.stdin_setup, STDIN_FILENO, child_ends));
    QUORV_TRY(child.stdout_pipe, setup_stream(spawn, spec.stdout_setup, STDOUT_FILENO, child_ends));
    QUORV_TRY(child.stderr_pipe, setup_stream(spawn, spec.stderr_setup, STDERR_FILENO, child_ends));
    SpawnAttributes attributes;
    if (spec.group == ProcessGroup::Own) {
        posix_spawnattr_setflags(&attributes.attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes.attributes, 0);
    }
    std::vector<std::string> args = spec.argv;
    std::vector<char*> arg_pointers = exec_pointers(args);
    std::vector<std::string> env;
    std::vector<char*> env_pointers;
    if (!spec.env.empty()) {
        env = merged_environment(spec.env);
        env_pointers = exec_pointers(env);
    }
    pid_t pid = -1;
    int failed =
        ::posix_spawnp(&pid, arg_pointers[0], &spawn.actions, &attributes.attributes,
                       arg_pointers.data(), spec.env.empty() ? environ : env_pointers.data());
    if (failed != 0)
        return IoError::from_errno(failed);
    child.pid = pid;
    return child;
}

void wait_child_exit(pid_t pid)
{
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace quorv::backend
