/*
 * Runs each slow job on a named thread of its own until the cap is reached; later jobs queue and
 * are picked up by a thread that finishes its current one. One mutex guards the queue, the running
 * count and the thread handles, while jobs, thread starts and joins happen outside it. Ended
 * threads are joined on the next spawn, on an explicit call or at the stop.
 */
#include "quorv-app/app/blocking_threads.h"

namespace quorv::app {

JobSlot::JobSlot(UniqueJob job)
    : m_job(std::move(job))
{
}

std::optional<UniqueJob> JobSlot::take()
{
    std::lock_guard lock(m_lock);
    std::optional<UniqueJob> job = std::move(m_job);
    // A moved-from optional still counts as filled, so without the reset a second take would
    // return an empty job.
    m_job.reset();
    return job;
}

// A cap of 0 becomes 1; otherwise every job would wait for a thread that is never started.
BlockingThreads::BlockingThreads(BackgroundPool& fallback, ThreadStarter start, std::size_t cap)
    : m_fallback(fallback)
    , m_start(start ? std::move(start) : default_thread_starter())
    , m_cap(std::max<std::size_t>(cap, 1))
{
}

BlockingThreads::~BlockingThreads()
{
    stop(std::nullopt);
}

void BlockingThreads::spawn(UniqueJob job)
{
    join_ended();
    std::unique_lock lock(m_lock);
    if (m_stopping) {
        lock.unlock();
        return;
    }
    if (m_running >= m_cap) {
        m_waiting.push_back(std::move(job));
        return;
    }
    // The place is reserved before unlocking, so that concurrent calls cannot exceed the cap
    // during a thread start.
    ++m_running;
    const std::uint64_t id = m_next_id++;
    lock.unlock();

    auto slot = std::make_shared<JobSlot>(std::move(job));
    Result<std::jthread> thread =
        m_start("quorv-blocking", [this, id, slot] { thread_main(id, slot); });
    lock.lock();
    if (thread) {
        // A short job can mark its id as ended before the handle is filed here, so the two calls
        // come in either order.
        m_threads.file(id, std::move(*thread));
        return;
    }
    --m_running;
    m_changed.notify_all();
    lock.unlock();
    if (std::optional<UniqueJob> back = slot->take())
        m_fallback.submit_job(std::move(*back));
}

void BlockingThreads::thread_main(std::uint64_t id, const std::shared_ptr<JobSlot>& slot)
{
    if (std::optional<UniqueJob> job = slot->take())
        (*job)();
    for (;;) {
        UniqueJob next;
        {
            std::lock_guard lock(m_lock);
            // The empty check and the decrement share one lock, so a concurrent spawn either
            // queues a job that this thread still sees or finds the place free.
            if (m_waiting.empty() || m_stopping) {
                --m_running;
                m_threads.mark_ended(id);
                m_changed.notify_all();
                return;
            }
            next = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
        next();
    }
}

bool BlockingThreads::shutdown(std::chrono::steady_clock::time_point deadline)
{
    return stop(deadline);
}

bool BlockingThreads::stop(std::optional<std::chrono::steady_clock::time_point> deadline)
{
    std::deque<UniqueJob> dropped;
    bool ended = false;
    {
        std::unique_lock lock(m_lock);
        m_stopping = true;
        dropped.swap(m_waiting);
        ended = wait_until_done(lock, m_changed, deadline, [&] { return m_running == 0; });
    }
    // Destroying a job runs the destructors of its captures, so this happens without the lock.
    dropped.clear();
    join_ended();
    return ended;
}

void BlockingThreads::join_ended()
{
    std::vector<std::jthread> finished;
    {
        std::lock_guard lock(m_lock);
        finished = m_threads.take_ended();
    }
    join_all(finished);
}

std::size_t BlockingThreads::running() const
{
    std::lock_guard lock(m_lock);
    return m_running;
}

void spawn_blocking_job(BlockingThreads& threads, UniqueJob job)
{
    threads.spawn(std::move(job));
}

} // namespace quorv::app
