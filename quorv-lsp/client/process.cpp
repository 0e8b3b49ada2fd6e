/*
 * Runs a local language server as a child process and wraps it in a handle and three pipe streams.
 * Spawning creates the pipes, wires the child's ends to its standard descriptors and hands the
 * other ends to the stream objects. The handle keeps the exit status from the call that reaps the
 * child, and destroying it kills and reaps a child still running. The server leads its own process
 * group, which is what lets a kill reach the processes it started.
 */
#include "quorv-lsp/client/process.h"

#include "quorv-backend/remote/child.h"
#include "quorv-backend/unique_fd.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quorv::lsp {
namespace {

using backend::UniqueFd;

// Takes the error number as an argument because posix_spawnp returns its error, and because some
// callers choose the number themselves.
Failure os_failure(int error)
{
    return Failure::text(std::string(std::strerror(error)) + " (os error " + std::to_string(error) +
                         ")");
}

// Ties the init and destroy calls to a scope, so every return from the spawn function releases the
// actions. Copying is deleted because two copies would destroy the same object.
class SpawnFileActions {
public:
    SpawnFileActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    posix_spawn_file_actions_t actions{};
};

class SpawnAttr {
public:
    SpawnAttr() { posix_spawnattr_init(&attr); }
    ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
    SpawnAttr(const SpawnAttr&) = delete;
    SpawnAttr& operator=(const SpawnAttr&) = delete;
    posix_spawnattr_t attr{};
};

// Inherited entries whose name appears in pairs are dropped before the pairs are added, so an
// override never sits beside the old value. With LANG=C and PATH=/bin inherited, a pair of PATH
// and /opt gives LANG=C, PATH=/opt.
std::vector<std::string> merged_env(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::vector<std::string> out;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        std::string_view name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& [key, value] : pairs)
            replaced = replaced || key == name;
        if (!replaced)
            out.emplace_back(text);
    }
    for (const auto& [key, value] : pairs)
        out.push_back(key + "=" + value);
    return out;
}

// The pointers lead into the strings of texts, so texts must outlive the result and must not grow
// or change while it is used. The closing null is how the spawn call finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    for (std::string& text : texts)
        out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// Owns one child that can be reaped only once. After that the system may give its id to another
// process, so the status is stored and later calls answer from it.
class LocalProcess final : public LspProcess {
public:
    explicit LocalProcess(pid_t pid)
        : m_pid(pid)
    {
    }
    ~LocalProcess() override
    {
        // A child that was never waited for would stay as a zombie. SIGKILL comes first so that
        // the blocking wait does not depend on the server choosing to exit.
        kill();
        if (!m_status) {
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    LocalProcess(const LocalProcess&) = delete;
    LocalProcess& operator=(const LocalProcess&) = delete;

    std::optional<std::uint32_t> pid() const override { return static_cast<std::uint32_t>(m_pid); }

    Result<std::optional<LspExitStatus>> poll() override
    {
        if (m_status)
            return m_status;
        for (;;) {
            int status = 0;
            pid_t got = ::waitpid(m_pid, &status, WNOHANG);
            if (got == m_pid) {
                m_status = lsp_exit_status_from_wait(status);
                return m_status;
            }
            // With WNOHANG, 0 means the child exists but has not ended yet.
            if (got == 0)
                return std::optional<LspExitStatus>();
            if (errno != EINTR)
                return os_failure(errno);
        }
    }

    Result<LspExitStatus> wait() override
    {
        // The loop runs again only after a signal interrupted the wait; a status stored earlier
        // skips it altogether.
        while (!m_status) {
            int status = 0;
            pid_t got = ::waitpid(m_pid, &status, 0);
            if (got == m_pid)
                m_status = lsp_exit_status_from_wait(status);
            else if (errno != EINTR)
                return os_failure(errno);
        }
        return *m_status;
    }

    Result<std::optional<LspExitStatus>> wait_for(std::chrono::milliseconds limit) override
    {
        auto deadline = std::chrono::steady_clock::now() + limit;
        std::optional<backend::ChildEnd> end = backend::wait_child_exit_until(m_pid, deadline);
        if (!end)
            return std::optional<LspExitStatus>();
        // An end without a status has nothing to convert, so it is reported as a failure with
        // ECHILD and not as a made-up exit.
        if (!end->status)
            return os_failure(ECHILD);
        m_status = lsp_exit_status_from_wait(*end->status);
        return m_status;
    }

    // Once per process: a running server takes its whole group with it; a server that has
    // already gone leaves its group behind, which is killed when the leader's id is free.
    void kill() override
    {
        if (m_killed)
            return;
        // Set before anything is sent, so the destructor's call after an explicit kill sends no
        // second signal to an id that may by then belong to another process.
        m_killed = true;
        Result<std::optional<LspExitStatus>> polled = poll();
        // poll() may reap the child here and store its status, and a failed poll counts as not
        // running. The negative id addresses the group, whose number equals the server's pid
        // because of how it was spawned. The second signal reaches the server even if it has moved
        // to another group.
        bool running = polled.ok() && !polled.value().has_value();
        if (running) {
            ::kill(-m_pid, SIGKILL);
            ::kill(m_pid, SIGKILL);
        } else if (::getpgid(m_pid) < 0 && errno == ESRCH) {
            ::kill(-m_pid, SIGKILL);
        }
    }

private:
    pid_t m_pid;
    // Empty until the child has been reaped.
    std::optional<LspExitStatus> m_status;
    bool m_killed = false;
};

class FdReadStream final : public LspReadStream {
public:
    explicit FdReadStream(UniqueFd fd)
        : m_fd(std::move(fd))
    {
    }
    Result<std::size_t> read(std::span<char> buffer) override
    {
        for (;;) {
            ssize_t got = ::read(m_fd.get(), buffer.data(), buffer.size());
            // Zero is passed on as the end of the stream, which a pipe reports once every write
            // end is closed.
            if (got >= 0)
                return static_cast<std::size_t>(got);
            if (errno != EINTR)
                return os_failure(errno);
        }
    }

private:
    UniqueFd m_fd;
};

class FdWriteStream final : public LspWriteStream {
public:
    explicit FdWriteStream(UniqueFd fd)
        : m_fd(std::move(fd))
    {
    }
    Result<void> write(std::string_view head, std::string_view body) override
    {
        // After close() a write fails with the same error as a pipe whose reader has gone, so
        // callers have one case to handle.
        if (!m_fd.valid())
            return os_failure(EPIPE);
        // iovec has no const form; writev only reads through these pointers.
        std::array<iovec, 2> parts{iovec{const_cast<char*>(head.data()), head.size()},
                                   iovec{const_cast<char*>(body.data()), body.size()}};
        // Index of the first part not yet fully written. With a 20-byte head and a 100-byte body,
        // a write of 50 finishes the head, leaves 30 for the body, and the next round sends the
        // remaining 70 from byte 30 on.
        std::size_t first = 0;
        while (first < parts.size()) {
            ssize_t wrote = ::writev(m_fd.get(), &parts[first], static_cast<int>(2 - first));
            if (wrote < 0) {
                if (errno == EINTR)
                    continue;
                return os_failure(errno);
            }
            auto left = static_cast<std::size_t>(wrote);
            // The comparison includes equality, so an empty part counts as done even with nothing
            // left over and the loop can finish.
            while (first < parts.size() && left >= parts[first].iov_len) {
                left -= parts[first].iov_len;
                ++first;
            }
            if (first < parts.size()) {
                parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
                parts[first].iov_len -= left;
            }
        }
        return {};
    }
    void close() override { m_fd.reset(); }

private:
    UniqueFd m_fd;
};

struct PipeEnds {
    UniqueFd read;
    UniqueFd write;
};

Result<PipeEnds> make_pipe()
{
    std::array<int, 2> ends{};
    // The flag is set as the pipe is created, which leaves no moment when a child spawned by
    // another thread could inherit the ends.
    if (::pipe2(ends.data(), O_CLOEXEC) != 0)
        return os_failure(errno);
    return PipeEnds{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

} // namespace

LspExitStatus lsp_exit_status_from_wait(int status)
{
    if (WIFEXITED(status)) {
        int code = WEXITSTATUS(status);
        return {code == 0, "exit status: " + std::to_string(code)};
    }
    if (WIFSIGNALED(status)) {
        int signal = WTERMSIG(status);
        std::string text = "signal: " + std::to_string(signal);
        // sigabbrev_np gives null for a signal without an abbreviation; the text then carries the
        // number alone.
        if (const char* name = ::sigabbrev_np(signal))
            text += std::string(" (SIG") + name + ")";
        if (WCOREDUMP(status))
            text += " (core dumped)";
        return {false, std::move(text)};
    }
    // Reached by a status that is neither an exit nor a death by signal, such as that of a stopped
    // child.
    return {false, "wait status: " + std::to_string(status)};
}

Result<LspStartedProcess> lsp_spawn_local(const LspCommand& command)
{
    QUORV_TRY(PipeEnds input, make_pipe());
    QUORV_TRY(PipeEnds output, make_pipe());
    QUORV_TRY(PipeEnds error, make_pipe());
    SpawnFileActions files;
    // File actions run in the child in the order they are added. The three copies must come before
    // the closefrom, which closes the original pipe ends; the copies made by dup2 do not carry
    // close-on-exec.
    posix_spawn_file_actions_adddup2(&files.actions, input.read.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&files.actions, output.write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files.actions, error.write.get(), STDERR_FILENO);
    // Descriptors this process opened without close-on-exec (by libraries, or inherited)
    // must not reach the server: it could hold sockets or lock files open past our end.
    posix_spawn_file_actions_addclosefrom_np(&files.actions, 3);
    if (!command.working_directory.empty())
        posix_spawn_file_actions_addchdir_np(&files.actions, command.working_directory.c_str());
    SpawnAttr attr;
    // Group 0 means a new group numbered by the child's own pid, which kill() relies on. The empty
    // mask keeps signals blocked in the calling thread from staying blocked in the server.
    posix_spawnattr_setflags(&attr.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attr.attr, 0);
    sigset_t no_signals;
    sigemptyset(&no_signals);
    posix_spawnattr_setsigmask(&attr.attr, &no_signals);

    std::vector<std::string> argv;
    argv.push_back(command.program);
    argv.insert(argv.end(), command.args.begin(), command.args.end());
    // Taken only once argv is complete, since a growing vector moves its strings and would leave
    // these pointers dangling.
    std::vector<char*> argv_pointers = pointers(argv);
    std::vector<std::string> env = merged_env(command.env);
    std::vector<char*> env_pointers = pointers(env);
    pid_t pid = -1;
    int failed = ::posix_spawnp(&pid, command.program.c_str(), &files.actions, &attr.attr,
                                argv_pointers.data(), env_pointers.data());
    if (failed != 0)
        return os_failure(failed);
    LspStartedProcess out;
    out.process = std::make_unique<LocalProcess>(pid);
    // Only this side's ends move out. The server's ends stay in the local pairs and go away on
    // return; a write end kept here would stop the readers from ever seeing the end of the stream.
    out.input = std::make_unique<FdWriteStream>(std::move(input.write));
    out.output = std::make_unique<FdReadStream>(std::move(output.read));
    out.error = std::make_unique<FdReadStream>(std::move(error.read));
    return out;
}

} // namespace quorv::lsp
