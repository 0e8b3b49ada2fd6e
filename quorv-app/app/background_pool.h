#pragma once

#include "quorv-app/app/owned_threads.h"
#include "quorv-app/app/unique_job.h"
#include "quorv-core/editing/history.h"
#include "quorv-core/job_executor.h"
#include "quorv-core/result.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorv::app {

/// Starts a named thread running `body`; fails when the system refuses a thread. Injected so
/// that tests can count and refuse thread starts.
using ThreadStarter =
    std::function<Result<std::jthread>(std::string name, std::function<void()> body)>;

/// The default: `spawn_thread`.
ThreadStarter default_thread_starter();

/// What the pool takes from outside; every member has a default.
struct PoolHooks {
    ThreadStarter start_thread;
    /// The clock of the idle timeout. A test clock must be safe to read from the workers; after
    /// moving it, call `BackgroundPool::clock_moved`.
    const core::MonotonicClock* clock = nullptr;
    /// Hands freed heap memory back to the system; run by the last worker to end.
    std::function<void()> trim;
};

/// The shared pool of "quorv-background" workers for short local work (document loads and
/// text counts of a local workspace, shares of a large-file index) and for jobs whose own
/// thread could not be started. At most 8 workers, started on demand; a worker ends after 10 s
/// without work, and the last one to end trims the heap. Owned by the `App`, which shuts it
/// down at exit; no worker is ever detached.
class BackgroundPool final : public JobExecutor {
public:
    static constexpr std::size_t max_workers = 8;
    static constexpr std::chrono::seconds idle_timeout{10};

    explicit BackgroundPool(PoolHooks hooks = {});
    /// Shuts down without a deadline: waits for the running jobs.
    ~BackgroundPool() override;
    BackgroundPool(const BackgroundPool&) = delete;
    BackgroundPool& operator=(const BackgroundPool&) = delete;

    /// Queues the job and makes sure a worker will run it; never waits for a job. When no
    /// worker can be started the job stays queued until `retry_pending`; it never runs on the
    /// submitting thread, except on a pool worker when no other worker can take it (a job that
    /// waits for the jobs it submits would otherwise wait for itself).
    void submit_job(UniqueJob job);

    void submit(std::function<void()> job) override;
    unsigned parallelism() const override;

    /// Starts workers for queued jobs that found none; the event loop calls it from its idle
    /// step. Also joins the workers that have ended.
    void retry_pending();

    /// Wakes the idle workers to look at the clock again.
    void clock_moved();

    /// Stops taking jobs, drops the queued ones and waits until the deadline for the running
    /// ones; then joins every worker that ended. False when a job was still running at the
    /// deadline: its worker stays owned by the pool, and the process must then end without
    /// destroying the pool.
    bool shutdown(std::chrono::steady_clock::time_point deadline);

    struct Counts {
        std::size_t workers = 0;
        std::size_t idle = 0;
        std::size_t queued = 0;
    };
    Counts counts() const;

    /// Waits until `ready` holds for the counts, or until the timeout; for tests and shutdown.
    bool wait_for(const std::function<bool(const Counts&)>& ready,
                  std::chrono::milliseconds timeout) const;

private:
    struct Entry {
        std::uint64_t seq = 0;
        UniqueJob job;
    };

    /// Starts worker `id`; `seq` names the job whose submit asked for it.
    void start_worker(std::uint64_t id, std::optional<std::uint64_t> seq);
    /// Takes the job `seq` back out of the queue, when no worker took it yet, and runs it here.
    void run_here_if_queued(std::unique_lock<std::mutex>& lock, std::uint64_t seq);
    void worker_main(std::uint64_t id);
    bool wait_for_work(std::unique_lock<std::mutex>& lock);
    /// Stops taking jobs and waits for the running ones, until the deadline when there is one.
    bool stop(std::optional<std::chrono::steady_clock::time_point> deadline);
    void join_ended();
    Counts counts_locked() const;
    std::uint64_t now_nanos() const;

    PoolHooks m_hooks;
    mutable std::mutex m_lock;
    std::condition_variable m_work;
    mutable std::condition_variable m_changed;
    std::deque<Entry> m_queue;
    std::size_t m_workers = 0;
    std::size_t m_idle = 0;
    bool m_stopping = false;
    std::uint64_t m_next_seq = 0;
    std::uint64_t m_next_worker = 0;
    OwnedThreads m_threads;
};

/// Queues a job on the pool.
void bg_pool_submit(BackgroundPool& pool, UniqueJob job);

} // namespace quorv::app
