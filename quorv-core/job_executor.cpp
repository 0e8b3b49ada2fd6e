/*
 * Starts a thread for each submitted job and keeps its handle, so that destruction can wait for
 * them all.
 */
#include "quorv-core/job_executor.h"

#include "quorv-core/thread.h"

#include <algorithm>

namespace quorv {

ThreadExecutor::ThreadExecutor(unsigned parallelism)
    : m_parallelism(parallelism > 0 ? parallelism
                                    : std::max(1u, std::thread::hardware_concurrency()))
{
}

ThreadExecutor::~ThreadExecutor()
{
    // Joining happens outside the lock, so a running job that calls submit cannot deadlock against
    // it.
    std::vector<std::jthread> threads;
    {
        std::lock_guard lock(m_lock);
        threads = std::move(m_threads);
    }
    for (std::jthread& thread : threads) {
        if (thread.joinable())
            thread.join();
    }
}

void ThreadExecutor::submit(std::function<void()> job)
{
    // The job is passed without a move, which keeps it callable if no thread starts.
    Result<std::jthread> thread = spawn_thread("quorv-worker", job);
    if (!thread) {
        // No thread to be had: run it here rather than never.
        job();
        return;
    }
    std::lock_guard lock(m_lock);
    m_threads.push_back(std::move(*thread));
}

} // namespace quorv
