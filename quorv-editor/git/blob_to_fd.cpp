/*
 * Runs git to print one file's blob and copies its output to a descriptor chunk by chunk.
 * git_blob_to_fd makes the path relative, builds the arguments and picks run_local, which reads a
 * pipe from its own child, or run_remote, which reads through a remote process. In both, the
 * cancel token is checked between reads, Progress reports what has been written, and git's exit
 * status decides at the end whether the bytes count as a success. Bytes already written are not
 * taken back when the call fails.
 */
#include "quorv-editor/git/blob_to_fd.h"

#include "quorv-backend/io_error.h"
#include "quorv-backend/process/run.h"
#include "quorv-backend/process/wake_coalescer.h"
#include "quorv-backend/remote/child.h"
#include "quorv-backend/remote/process.h"
#include "quorv-backend/target.h"
#include "quorv-backend/unique_fd.h"
#include "quorv-core/thread.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace quorv::editor {

namespace {

using backend::IoError;
using backend::IoErrorKind;
using backend::UniqueFd;

constexpr std::size_t chunk_size = 256 * 1024;
constexpr std::size_t stderr_keep = 64 * 1024;

Failure cancelled()
{
    return Failure::message("editor-process-cancelled");
}

Failure spawn_failed(const Failure& error)
{
    return Failure::message("git-run-spawn-failed", {{"error", error}});
}

// Reports each chunk written; wake-ups are coalesced, and one held back goes out at the end.
class Progress {
public:
    // Keeps a reference to on_progress, so the request has to outlive this object.
    explicit Progress(const GitBlobRequest& request)
        : m_report(request.on_progress)
        , m_wakes(request.progress_wake)
    {
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    // Runs however the read loop is left, by an error or a cancel too, so a held-back wake-up is
    // not lost. A copy would flush a second time, hence the deleted copies.
    ~Progress() { m_wakes.flush(); }

    void written(std::uint64_t total)
    {
        if (m_report)
            m_report(total);
        m_wakes.note(std::chrono::steady_clock::now());
    }
    // Sends a held-back wake-up once it is due although no new chunk has come; run_remote calls it
    // before each read.
    void tick() { m_wakes.fire_due(std::chrono::steady_clock::now()); }

private:
    const std::function<void(std::uint64_t)>& m_report;
    backend::WakeCoalescer m_wakes;
};

Result<void> write_all(int fd, std::string_view bytes)
{
    // A write may take fewer bytes than asked, as on a pipe or socket: if 65,536 of 262,144 go
    // through, the loop goes on with the other 196,608.
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return IoError::from_errno(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return {};
}

// The pid is also the process group's id, which is why kills use its negative. Nothing here waits
// for the child when the struct goes away; reap must be called once for it.
struct LocalChild {
    pid_t pid = -1;
    UniqueFd out;
    UniqueFd err;
};

// Starts git as the leader of a process group of its own, reading nothing, with both output
// streams piped.
Result<LocalChild> spawn_git(const backend::RunCommand& command)
{
    QUORV_TRY(backend::SpawnedChild child, backend::process_spawn_retry_busy(command));
    return LocalChild{child.pid, std::move(child.stdout_pipe), std::move(child.stderr_pipe)};
}

// Keeps the first 64 KiB of standard error, then closes the pipe so that git's further writes
// fail instead of blocking it.
void drain_stderr(UniqueFd& err, std::string& kept)
{
    char buffer[4096];
    while (kept.size() < stderr_keep) {
        // The size is capped by the room left, so kept never passes 65,536 bytes: with 65,000
        // kept, at most 536 are asked for.
        const ssize_t got =
            ::read(err.get(), buffer, std::min(sizeof buffer, stderr_keep - kept.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        kept.append(buffer, static_cast<std::size_t>(got));
    }
    err.reset();
}

// Waits for the child to end without reaping it, so that a cancel meanwhile still kills the
// right group; then forgets it in the token and reaps it. Returns the wait status.
Result<int> reap(pid_t pid, const CancelToken& cancel)
{
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    // Must come before waitpid: once the child is reaped its number can go to another process,
    // which a late cancel would then kill.
    cancel.clear_child();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return IoError::from_errno(errno);
    }
    return status;
}

Result<std::uint64_t> run_local(const GitBlobRequest& request, std::vector<std::string> args,
                                int fd, const CancelToken& cancel)
{
    backend::RunCommand command = git_command_for_repo(request.git, request.repository);
    command_push_args(command, std::move(args));
    Result<LocalChild> spawned = spawn_git(command);
    if (!spawned)
        return spawn_failed(spawned.failure());
    LocalChild child = std::move(*spawned);
    // When set_child reports false the group is killed here; the code below still runs, so the
    // child is reaped as usual.
    if (!cancel.set_child(child.pid))
        ::kill(-child.pid, SIGKILL);

    std::string stderr_bytes;
    auto err = std::make_shared<UniqueFd>(std::move(child.err));
    Result<std::jthread> stderr_thread = spawn_thread(
        "quorv-git-stderr", [err, &stderr_bytes] { drain_stderr(*err, stderr_bytes); });
    err.reset();
    // Without a thread standard error is closed at once: git's writes to it then fail rather
    // than fill the pipe and stall the output.

    std::string buffer(chunk_size, '\0');
    std::uint64_t written = 0;
    Progress progress(request);
    std::optional<Failure> read_error;
    std::optional<Failure> write_error;
    while (!cancel.is_cancelled()) {
        const ssize_t got = ::read(child.out.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            read_error = IoError::from_errno(errno).to_failure();
            break;
        }
        // Checked again because a cancel can kill git while read waits; what read then returns is
        // not written.
        if (got == 0 || cancel.is_cancelled())
            break;
        const auto size = static_cast<std::size_t>(got);
        if (Result<void> wrote = write_all(fd, std::string_view(buffer.data(), size)); !wrote) {
            write_error = wrote.failure();
            break;
        }
        written += size;
        progress.written(written);
    }
    const bool stopped = cancel.is_cancelled() || read_error || write_error;
    // At a normal end of output git is not killed, so that its own exit status can be read.
    if (stopped)
        ::kill(-child.pid, SIGKILL);
    child.out.reset();
    Result<int> status = reap(child.pid, cancel);
    // The thread fills stderr_bytes by reference, so it must have finished before the text is used
    // below.
    if (stderr_thread)
        stderr_thread->join();
    // The order matters: a killed git also ends with a bad status, so the cause of the kill is
    // reported before the status is looked at.
    if (cancel.is_cancelled())
        return cancelled();
    if (write_error)
        return *write_error;
    if (read_error)
        return spawn_failed(*read_error);
    if (!status)
        return spawn_failed(status.failure());
    if (*status != 0)
        return git_failure_text(stderr_bytes);
    return written;
}

Result<std::uint64_t> run_remote(const GitBlobRequest& request, std::vector<std::string> args,
                                 int fd, const CancelToken& cancel)
{
    // The host runs its own git; the window's program path names one on this machine.
    backend::RunCommand local = git_command_for_repo(request.git, request.repository);
    command_push_args(local, std::move(args));
    const backend::ProcessCommand command =
        backend::remote_command_from_local(local, {}, std::nullopt);
    Result<backend::RemoteChild> spawned =
        backend::remote_spawn_process(request.repository, command);
    if (!spawned)
        return spawn_failed(spawned.failure());
    backend::RemoteChild& child = *spawned;
    std::string buffer(chunk_size, '\0');
    std::uint64_t written = 0;
    Progress progress(request);
    for (;;) {
        progress.tick();
        // The read gives up after 120 ms, so that a quiet host does not keep a cancel or a due
        // wake-up waiting.
        child.set_read_deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(120));
        Result<std::size_t> got = backend::remote_child_read(child, buffer);
        if (!got) {
            const IoErrorKind kind = backend::io_error_kind(got.failure());
            if (kind != IoErrorKind::TimedOut && kind != IoErrorKind::Interrupted) {
                if (cancel.is_cancelled()) {
                    backend::remote_child_kill(child);
                    return cancelled();
                }
                return spawn_failed(got.failure());
            }
        } else if (*got == 0) {
            if (cancel.is_cancelled())
                return cancelled();
            // End of output does not prove success: a missing status, an end without a code or a
            // code other than 0 is reported with git's error text.
            const std::optional<backend::ExitStatusRecord> status = child.exit_status();
            if (status && status->has_code && status->code == 0)
                return written;
            return git_failure_text(child.stderr_bytes());
        } else if (Result<void> wrote = write_all(fd, std::string_view(buffer.data(), *got));
                   !wrote) {
            backend::remote_child_kill(child);
            return wrote.failure();
        } else {
            written += *got;
            progress.written(written);
        }
        if (cancel.is_cancelled()) {
            backend::remote_child_kill(child);
            return cancelled();
        }
    }
}

} // namespace

std::vector<std::string> git_blob_arguments(const GitBlobRequest& request,
                                            std::string_view repo_relative_path)
{
    // Revision "HEAD" and path "img/a.png" give "HEAD:img/a.png"; an empty revision gives
    // ":img/a.png", git's name for the index entry.
    const std::string spec = request.revision + ":" + std::string(repo_relative_path);
    // Filters are commands set up in git's configuration, so an untrusted repository gets the raw
    // blob. The --end-of-options argument keeps a revision that starts with a dash from being read
    // as an option.
    if (request.trust == RepoTrust::Untrusted)
        return {"cat-file", "blob", "--end-of-options", spec};
    return {"-c",
            "filter.lfs.smudge=",
            "-c",
            "filter.lfs.process=",
            "-c",
            "filter.lfs.required=false",
            "cat-file",
            "--filters",
            "--end-of-options",
            spec};
}

Result<std::uint64_t> git_blob_to_fd(const GitBlobRequest& request, int fd,
                                     const CancelToken& cancel)
{
    QUORV_TRY(std::string relative, git_repo_relative_path(request.repository, request.file));
    std::vector<std::string> args = git_blob_arguments(request, relative);
    // Avoids starting git for a request that was cancelled before it got here.
    if (cancel.is_cancelled())
        return cancelled();
    if (backend::path_is_remote(request.repository))
        return run_remote(request, std::move(args), fd, cancel);
    return run_local(request, std::move(args), fd, cancel);
}

} // namespace quorv::editor
