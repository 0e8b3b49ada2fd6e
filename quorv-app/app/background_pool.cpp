/*
 * Runs jobs from a first-in, first-out queue on worker threads that are started on demand, up to
 * max_workers, and end after idle_timeout without work. submit_job leaves a job to an idle worker,
 * starts a new one, or at the limit runs it on the submitting thread if that is itself a worker.
 * m_lock guards the queue, the counters and the thread list; m_work wakes idle workers, and
 * m_changed reports changed counts to stop and wait_for. Stopping drops queued jobs but lets
 * running ones finish.
 */
#include "quorv-app/app/background_pool.h"

#include "quorv-core/thread.h"

#include <algorithm>
#include <malloc.h>

namespace quorv::app {

namespace {

/// The pool whose worker the current thread is; null elsewhere.
thread_local const BackgroundPool* t_worker_of = nullptr;

constexpr std::uint64_t k_nanos_per_second = 1'000'000'000;

} // namespace

ThreadStarter default_thread_starter()
{
    return [](std::string name, std::function<void()> body) {
        return spawn_thread(std::move(name), std::move(body));
    };
}

BackgroundPool::BackgroundPool(PoolHooks hooks)
    : m_hooks(std::move(hooks))
{
    if (!m_hooks.start_thread)
        m_hooks.start_thread = default_thread_starter();
    if (m_hooks.clock == nullptr)
        m_hooks.clock = &core::system_monotonic_clock();
    if (!m_hooks.trim)
        m_hooks.trim = [] {
            ::malloc_trim(0);
        };
}

BackgroundPool::~BackgroundPool()
{
    stop(std::nullopt);
}

void BackgroundPool::submit_job(UniqueJob job)
{
    join_ended();
    std::unique_lock lock(m_lock);
    if (m_stopping) {
        lock.unlock();
        return;
    }
    const std::uint64_t seq = m_next_seq++;
    m_queue.push_back(Entry{seq, std::move(job)});
    m_changed.notify_all();
    // Enough idle workers for the whole queue: with 2 idle, a second queued job only needs a
    // wake-up, while a third goes on to start a worker.
    if (m_queue.size() <= m_idle) {
        m_work.notify_one();
        return;
    }
    if (m_workers < max_workers) {
        // Counted before the thread exists, while the lock is held, so that concurrent submits
        // cannot exceed the limit; start_worker takes it back on failure.
        ++m_workers;
        const std::uint64_t id = m_next_worker++;
        lock.unlock();
        start_worker(id, seq);
        return;
    }
    // With the limit reached, a worker that waited for its own job could block for good if the
    // other workers did the same, so it runs the job itself.
    if (t_worker_of == this)
        run_here_if_queued(lock, seq);
}

void BackgroundPool::submit(std::function<void()> job)
{
    submit_job(UniqueJob(std::move(job)));
}

unsigned BackgroundPool::parallelism() const
{
    // hardware_concurrency may return 0 when the count is unknown, hence the lower bound of 1.
    return std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, max_workers);
}

void BackgroundPool::start_worker(std::uint64_t id, std::optional<std::uint64_t> seq)
{
    Result<std::jthread> thread =
        m_hooks.start_thread("quorv-background", [this, id] { worker_main(id); });
    // The new worker may already be running, and may even have marked itself ended, before its
    // handle is filed here.
    std::unique_lock lock(m_lock);
    if (thread) {
        m_threads.file(id, std::move(*thread));
        return;
    }
    // The job stays queued for the workers alive or for the next retry from the idle step.
    --m_workers;
    m_changed.notify_all();
    if (seq && t_worker_of == this && m_idle == 0)
        run_here_if_queued(lock, *seq);
}

// Needs the lock held. It returns with the lock released if it ran the job, and still held if the
// job was already taken or dropped.
void BackgroundPool::run_here_if_queued(std::unique_lock<std::mutex>& lock, std::uint64_t seq)
{
    auto found = std::find_if(m_queue.begin(), m_queue.end(),
                              [seq](const Entry& entry) { return entry.seq == seq; });
    if (found == m_queue.end())
        return;
    UniqueJob job = std::move(found->job);
    m_queue.erase(found);
    m_changed.notify_all();
    lock.unlock();
    job();
}

void BackgroundPool::worker_main(std::uint64_t id)
{
    t_worker_of = this;
    std::unique_lock lock(m_lock);
    while (!m_queue.empty() || wait_for_work(lock)) {
        Entry entry = std::move(m_queue.front());
        m_queue.pop_front();
        m_changed.notify_all();
        lock.unlock();
        entry.job();
        // The box goes before the lock is taken again: releasing it may post or free much.
        entry = Entry{};
        lock.lock();
    }
    // The lock has been held since the queue was last seen empty, so a submit cannot count on this
    // worker as idle after it has decided to leave.
    --m_workers;
    m_threads.mark_ended(id);
    const bool last = m_workers == 0;
    m_changed.notify_all();
    lock.unlock();
    if (last)
        m_hooks.trim();
}

bool BackgroundPool::wait_for_work(std::unique_lock<std::mutex>& lock)
{
    ++m_idle;
    m_changed.notify_all();
    const std::uint64_t deadline =
        now_nanos() + static_cast<std::uint64_t>(idle_timeout.count()) * k_nanos_per_second;
    bool found = false;
    for (;;) {
        // Tested before the stop flag and the deadline, so a job that arrives just as the timeout
        // expires is still taken.
        if (!m_queue.empty()) {
            found = true;
            break;
        }
        const std::uint64_t now = now_nanos();
        if (m_stopping || now >= deadline)
            break;
        // The deadline comes from the hooked clock but this wait runs in real time, so a clock
        // that is moved by hand needs clock_moved to wake the worker for a new look.
        m_work.wait_for(lock, std::chrono::nanoseconds(deadline - now));
    }
    --m_idle;
    m_changed.notify_all();
    return found;
}

void BackgroundPool::retry_pending()
{
    join_ended();
    std::vector<std::uint64_t> ids;
    {
        std::lock_guard lock(m_lock);
        // Counts the workers about to start as well: 5 queued and 2 idle add 3, if the limit
        // allows.
        while (!m_stopping && m_workers < max_workers && m_queue.size() > m_idle + ids.size()) {
            ++m_workers;
            ids.push_back(m_next_worker++);
        }
    }
    for (std::uint64_t id : ids)
        start_worker(id, std::nullopt);
}

void BackgroundPool::clock_moved()
{
    std::lock_guard lock(m_lock);
    m_work.notify_all();
}

bool BackgroundPool::shutdown(std::chrono::steady_clock::time_point deadline)
{
    return stop(deadline);
}

bool BackgroundPool::stop(std::optional<std::chrono::steady_clock::time_point> deadline)
{
    std::deque<Entry> dropped;
    bool ended = false;
    {
        std::unique_lock lock(m_lock);
        m_stopping = true;
        // Moved out so that the dropped jobs are destroyed after the lock is released; a
        // destructor that submits would otherwise deadlock on it.
        dropped.swap(m_queue);
        m_work.notify_all();
        ended = wait_until_done(lock, m_changed, deadline, [&] { return m_workers == 0; });
    }
    dropped.clear();
    join_ended();
    return ended;
}

BackgroundPool::Counts BackgroundPool::counts() const
{
    std::lock_guard lock(m_lock);
    return counts_locked();
}

BackgroundPool::Counts BackgroundPool::counts_locked() const
{
    return Counts{m_workers, m_idle, m_queue.size()};
}

bool BackgroundPool::wait_for(const std::function<bool(const Counts&)>& ready,
                              std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_lock);
    // The predicate runs with the lock held, so it must use the counts it is given and not call
    // back into the pool.
    return m_changed.wait_for(lock, timeout, [&] { return ready(counts_locked()); });
}

void BackgroundPool::join_ended()
{
    std::vector<std::jthread> finished;
    {
        std::lock_guard lock(m_lock);
        finished = m_threads.take_ended();
    }
    // Joined without the lock, because a worker marked as ended may still be trimming and would
    // hold up other users of the pool.
    join_all(finished);
}

std::uint64_t BackgroundPool::now_nanos() const
{
    const core::MonoTime now = m_hooks.clock->now();
    return now.seconds * k_nanos_per_second + now.nanos;
}

void bg_pool_submit(BackgroundPool& pool, UniqueJob job)
{
    pool.submit_job(std::move(job));
}

} // namespace quorv::app
