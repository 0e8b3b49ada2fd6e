#include "quorv-editor/process/child_reaper.h"

#include "quorv-core/thread.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

namespace quorv::editor {

ChildReaper::ChildReaper(std::chrono::milliseconds grace,
                         std::optional<Channel<ReapedChild>> reports)
    : m_grace(grace)
    , m_reports(std::move(reports))
{
}

ChildReaper::~ChildReaper()
{
    {
        std::lock_guard lock(m_start_mutex);
        if (m_thread.joinable()) {
            m_inbox.send(Handoff{.child = {}, .deadline = {}, .stop = true});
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
    m_inbox.send(Handoff{.child = std::move(child),
                         .deadline = std::chrono::steady_clock::now() + m_grace,
                         .stop = false});
    ensure_thread();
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
        // Idle, the thread sleeps until a child arrives; with children running it looks at
        // them every poll interval.
        const std::chrono::milliseconds wait =
            pending.empty() ? std::chrono::milliseconds(std::chrono::hours(1)) : poll_interval;
        std::vector<Handoff> arrived;
        if (std::optional<Handoff> first = m_inbox.receive_for(wait))
            arrived.push_back(std::move(*first));
        for (Handoff& more : m_inbox.drain())
            arrived.push_back(std::move(more));
        for (Handoff& handoff : arrived) {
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
