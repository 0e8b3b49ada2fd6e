#pragma once

#include "quorv-backend/remote/child.h"
#include "quorv-backend/unique_fd.h"
#include "quorv-core/channel.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

namespace quorv::editor {

/// How a reaped child ended: the raw wait status, or none when another waiter reaped it first.
struct ReapedChild {
    pid_t pid = -1;
    std::optional<int> wait_status;
    /// True when the child outlived its grace period and was killed.
    bool killed = false;
};

/// Waits for dropped child processes on one joined "quorv-reaper" thread, so that the side
/// dropping a child never blocks and no zombie is left behind. A child gets `grace` to exit
/// after its input is closed; then it is killed. Destroying the reaper kills the children still
/// running, waits for them and joins the thread.
class ChildReaper {
public:
    static constexpr std::chrono::milliseconds default_grace{2000};

    /// `reports`, when given, receives one `ReapedChild` per child once it is waited for.
    explicit ChildReaper(std::chrono::milliseconds grace = default_grace,
                         std::optional<Channel<ReapedChild>> reports = std::nullopt);
    ~ChildReaper();
    ChildReaper(const ChildReaper&) = delete;
    ChildReaper& operator=(const ChildReaper&) = delete;

    /// Closes the child's input and hands it to the reaper thread; never blocks. When the thread
    /// cannot be started the child waits in the queue for a later start or for the destructor.
    void reap(backend::SpawnedChild child);

private:
    struct Handoff {
        backend::SpawnedChild child;
        /// When the child is killed if it is still running.
        std::chrono::steady_clock::time_point deadline;
        bool stop = false;
        /// Readable once the child has ended; absent when the kernel gives none, and such a
        /// child is looked at only at its deadline.
        backend::UniqueFd exit_fd;
    };

    void ensure_thread();
    void wake();
    void run();
    void finish(backend::SpawnedChild& child, std::optional<int> status, bool killed);
    void kill_and_wait(backend::SpawnedChild& child);

    std::chrono::milliseconds m_grace;
    std::optional<Channel<ReapedChild>> m_reports;
    Channel<Handoff> m_inbox;
    /// Counts hand-offs, so the thread wakes from its wait on the children's exit descriptors.
    backend::UniqueFd m_wake;
    std::mutex m_start_mutex;
    std::jthread m_thread;
};

/// Hands a dropped, possibly still running local child to the process-wide reaper: its input is
/// closed, it gets two seconds to exit, then it is killed; its pipes are closed once it is
/// reaped. The caller never blocks. The reaper thread is stopped and joined at process exit.
void reap_child_in_background(backend::SpawnedChild child);

} // namespace quorv::editor
