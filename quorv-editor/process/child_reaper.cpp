#include "quorv-editor/process/child_reaper.h"

#include "quorv-core/thread.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorv::editor {

namespace {

// A descriptor that becomes readable when the process ends; none when the kernel cannot give
// one (then the child is looked at only at its deadline).
backend::UniqueFd open_exit_fd(pid_t pid)
{
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return backend::UniqueFd(static_cast<int>(fd));
    }
#else
    (void)pid;
#endif
    return backend::UniqueFd();
}

void drain_wake(int fd)
{
    std::uint64_t count = 0;
    while (::read(fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

} // namespace

ChildReaper::ChildReaper(std::chrono::milliseconds grace,
                         std::optional<Channel<ReapedChild>> reports)
    : m_grace(grace)
    , m_reports(std::move(reports))
    , m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

ChildReaper::~ChildReaper()
{
    {
        std::lock_guard lock(m_start_mutex);
        if (m_thread.joinable()) {
            m_inbox.send(Handoff{.child = {}, .deadline = {}, .stop = true, .exit_fd = {}});
            wake();
            m_thread.join();
        }
    }
    // Children queued while no thread could be started are ended here.
    for (Handoff& handoff : m_inbox.drain()) {
        if (!handoff.stop)
            kill_and_wait(handoff.child);
    }
}

void ChildReaper::reap(backend::SpawnedChild child)
{
    // A child waiting for input that will never come sees its end now.
    child.stdin_pipe.reset();
    backend::UniqueFd exit_fd = open_exit_fd(child.pid);
    m_inbox.send(Handoff{.child = std::move(child),
                         .deadline = std::chrono::steady_clock::now() + m_grace,
                         .stop = false,
                         .exit_fd = std::move(exit_fd)});
    wake();
    ensure_thread();
}

void ChildReaper::wake()
{
    const std::uint64_t one = 1;
    if (m_wake.get() >= 0) {
        while (::write(m_wake.get(), &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
}

void ChildReaper::ensure_thread()
{
    std::lock_guard lock(m_start_mutex);
    if (m_thread.joinable())
        return;
    Result<std::jthread> thread = spawn_thread("quorv-reaper", [this] { run(); });
    if (thread.ok())
        m_thread = std::move(thread).value();
}

void ChildReaper::run()
{
    std::vector<Handoff> pending;
    bool stopping = false;
    while (!stopping) {
        // The thread sleeps until a child arrives, one of the children ends or the earliest
        // grace period runs out: nothing is looked at on a timer.
        std::vector<pollfd> fds;
        fds.push_back({m_wake.get(), POLLIN, 0});
        for (const Handoff& entry : pending) {
            if (entry.exit_fd.get() >= 0)
                fds.push_back({entry.exit_fd.get(), POLLIN, 0});
        }
        int timeout_ms = -1;
        if (!pending.empty()) {
            const auto earliest = std::min_element(pending.begin(), pending.end(),
                                                   [](const Handoff& a, const Handoff& b) {
                                                       return a.deadline < b.deadline;
                                                   })
                                      ->deadline;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                earliest - std::chrono::steady_clock::now());
            timeout_ms = static_cast<int>(
                std::clamp<std::int64_t>(left.count(), 0, std::numeric_limits<int>::max()));
        } else if (m_wake.get() < 0) {
            // Without a wake descriptor an idle thread still has to notice new children.
            timeout_ms = 1000;
        }
        if (::poll(fds.data(), fds.size(), timeout_ms) > 0 && (fds[0].revents & POLLIN) != 0)
            drain_wake(m_wake.get());
        for (Handoff& handoff : m_inbox.drain()) {
            if (handoff.stop)
                stopping = true;
            else
                pending.push_back(std::move(handoff));
        }

        const auto now = std::chrono::steady_clock::now();
        std::erase_if(pending, [&](Handoff& entry) {
            int status = 0;
            const pid_t got = ::waitpid(entry.child.pid, &status, WNOHANG);
            if (got == entry.child.pid) {
                finish(entry.child, status, false);
                return true;
            }
            if (got < 0 && errno != EINTR) {
                // Reaped by someone else (or never ours): nothing is left to wait for.
                finish(entry.child, std::nullopt, false);
                return true;
            }
            if (stopping || now >= entry.deadline) {
                kill_and_wait(entry.child);
                return true;
            }
            return false;
        });
    }
}

void ChildReaper::kill_and_wait(backend::SpawnedChild& child)
{
    int status = 0;
    pid_t got = ::waitpid(child.pid, &status, WNOHANG);
    if (got == child.pid) {
        finish(child, status, false);
        return;
    }
    if (got < 0 && errno != EINTR) {
        finish(child, std::nullopt, false);
        return;
    }
    ::kill(child.pid, SIGKILL);
    while ((got = ::waitpid(child.pid, &status, 0)) < 0 && errno == EINTR) {
    }
    finish(child, got == child.pid ? std::optional<int>(status) : std::nullopt, true);
}

void ChildReaper::finish(backend::SpawnedChild& child, std::optional<int> status, bool killed)
{
    child.stdin_pipe.reset();
    child.stdout_pipe.reset();
    child.stderr_pipe.reset();
    if (m_reports)
        m_reports->send(ReapedChild{.pid = child.pid, .wait_status = status, .killed = killed});
}

void reap_child_in_background(backend::SpawnedChild child)
{
    // Destroyed at process exit, which stops and joins its thread.
    static ChildReaper reaper;
    reaper.reap(std::move(child));
}

} // namespace quorv::editor
