#include "quorv-backend/remote/child.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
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

} // namespace

IoResult<PipedChild> spawn_piped_child(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return IoError(IoErrorKind::InvalidInput);
    QUORV_TRY(auto input, make_pipe());
    QUORV_TRY(auto output, make_pipe());
    SpawnActions spawn;
    // dup2 onto 0 and 1 clears close-on-exec for the child's copies only.
    posix_spawn_file_actions_adddup2(&spawn.actions, input.first.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&spawn.actions, output.second.get(), STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int failed = ::posix_spawnp(&pid, args[0], &spawn.actions, nullptr, args.data(), environ);
    if (failed != 0)
        return IoError::from_errno(failed);
    return PipedChild{pid, std::move(input.second), std::move(output.first)};
}

} // namespace quorv::backend
