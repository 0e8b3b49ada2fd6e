#include "quorv-editor/process/local_run.h"

#include "quorv-backend/remote/child.h"
#include "quorv-backend/unique_fd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quorv::editor {

namespace {

using backend::IoError;
using backend::IoErrorKind;

std::vector<std::string> env_entries(const LocalRun& run)
{
    EnvVars vars = run.env ? *run.env : own_environment();
    for (const auto& [name, value] : run.extra_env) {
        std::erase_if(vars, [&](const auto& entry) { return entry.first == name; });
        vars.emplace_back(name, value);
    }
    std::vector<std::string> out;
    out.reserve(vars.size());
    for (const auto& [name, value] : vars)
        out.push_back(name + "=" + value);
    return out;
}

std::vector<char*> pointers_of(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (std::string& text : texts)
        out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

void kill_and_reap(pid_t pid)
{
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

EnvVars own_environment()
{
    EnvVars vars;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        std::size_t equals = text.find('=');
        if (equals == std::string_view::npos)
            continue;
        vars.emplace_back(std::string(text.substr(0, equals)),
                          std::string(text.substr(equals + 1)));
    }
    return vars;
}

backend::IoResult<std::string> local_run_collect(const LocalRun& run)
{
    std::array<int, 2> pipe_fds{};
    if (::pipe2(pipe_fds.data(), O_CLOEXEC) != 0)
        return IoError::from_errno(errno);
    backend::UniqueFd read_end(pipe_fds[0]);
    backend::UniqueFd write_end(pipe_fds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, write_end.get(), 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> arg_texts;
    arg_texts.push_back(run.program);
    arg_texts.insert(arg_texts.end(), run.args.begin(), run.args.end());
    std::vector<std::string> env_texts = env_entries(run);
    std::vector<char*> argv = pointers_of(arg_texts);
    std::vector<char*> envp = pointers_of(env_texts);
    pid_t pid = 0;
    int spawned =
        ::posix_spawnp(&pid, run.program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return IoError::from_errno(spawned);
    write_end.reset();

    auto deadline = std::chrono::steady_clock::now() + run.time_limit;
    std::string output;
    std::array<char, 65536> buffer{};
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill_and_reap(pid);
            return IoError(IoErrorKind::TimedOut, "the program did not finish in time");
        }
        pollfd watched{read_end.get(), POLLIN, 0};
        int ready =
            ::poll(&watched, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) {
            int error = errno;
            kill_and_reap(pid);
            return IoError::from_errno(error);
        }
        if (ready <= 0)
            continue;
        ssize_t got = ::read(read_end.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            int error = errno;
            kill_and_reap(pid);
            return IoError::from_errno(error);
        }
        if (got == 0)
            break;
        if (output.size() + static_cast<std::size_t>(got) > run.output_limit) {
            kill_and_reap(pid);
            return IoError(IoErrorKind::FileTooLarge, "the program printed too much");
        }
        output.append(buffer.data(), static_cast<std::size_t>(got));
    }
    // Standard output is closed; a child that lingers after that is still bounded by the
    // deadline.
    if (!backend::wait_child_exit_until(pid, deadline)) {
        kill_and_reap(pid);
        return IoError(IoErrorKind::TimedOut, "the program did not finish in time");
    }
    return output;
}

} // namespace quorv::editor
