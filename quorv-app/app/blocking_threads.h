#pragma once

#include "quorv-app/app/background_pool.h"
#include "quorv-app/app/owned_threads.h"
#include "quorv-app/app/unique_job.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace quorv::app {

/// A job shared by its launcher and the thread meant to run it, so that a job whose thread
/// could not be started is not lost with the thread's callable: whoever takes it out first
/// runs it, exactly once.
class JobSlot {
public:
    explicit JobSlot(UniqueJob job);
    /// The job, or none when it was taken already.
    std::optional<UniqueJob> take();

private:
    std::mutex m_lock;
    std::optional<UniqueJob> m_job;
};

/// The "quorv-blocking" threads: one thread per slow job (network git, remote file access), so
/// that such jobs never wait behind each other. The threads are owned and joined, never
/// detached; at most `cap` run at once and later jobs wait for one of them. A job whose thread
/// cannot be started goes to the background pool.
class BlockingThreads {
public:
    static constexpr std::size_t default_cap = 64;

    explicit BlockingThreads(BackgroundPool& fallback, ThreadStarter start = {},
                             std::size_t cap = default_cap);
    /// Waits for the running jobs (see `shutdown` for a bounded wait).
    ~BlockingThreads();
    BlockingThreads(const BlockingThreads&) = delete;
    BlockingThreads& operator=(const BlockingThreads&) = delete;

    /// Runs the job on a thread of its own, or after another job when `cap` threads run.
    void spawn(UniqueJob job);

    /// Drops the waiting jobs and waits until the deadline for the running ones, then joins the
    /// threads that ended. False when a job was still running at the deadline.
    bool shutdown(std::chrono::steady_clock::time_point deadline);

    /// Joins the threads that have ended; the event loop calls it from its idle step.
    void join_ended();

    std::size_t running() const;

private:
    void thread_main(std::uint64_t id, const std::shared_ptr<JobSlot>& slot);
    bool stop(std::optional<std::chrono::steady_clock::time_point> deadline);

    BackgroundPool& m_fallback;
    ThreadStarter m_start;
    std::size_t m_cap;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<UniqueJob> m_waiting;
    std::size_t m_running = 0;
    bool m_stopping = false;
    std::uint64_t m_next_id = 0;
    OwnedThreads m_threads;
};

/// Runs a job on its own "quorv-blocking" thread (see `BlockingThreads::spawn`).
void spawn_blocking_job(BlockingThreads& threads, UniqueJob job);

} // namespace quorv::app
