/*
 * Spreads numbered jobs over at most three sleeping workers and the calling thread. A run
 * publishes its job under the mutex with a new generation number, then the caller and the woken
 * workers draw indices from one atomic counter until it passes the count. The caller finally
 * withdraws the job and waits for workers still inside it, so the borrowed closure need only live
 * as long as the call. When the pool is busy, has no workers or gets a single index, the same jobs
 * run as a plain loop on the caller.
 */
#include "vorn-render/draw/paint_pool.h"

#include "quorv-core/thread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

namespace vorn::render {

class PaintPool {
public:
    PaintPool() = default;
    PaintPool(const PaintPool&) = delete;
    PaintPool& operator=(const PaintPool&) = delete;

    ~PaintPool()
    {
        {
            // The flag changes under the mutex so that a worker cannot test its wait condition,
            // miss the change and then sleep through the notification.
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_job_posted.notify_all();
        // The jthreads join as the vector goes.
    }

    void start(std::size_t workers)
    {
        for (std::size_t i = 0; i < workers; ++i) {
            auto thread = quorv::spawn_thread("vorn-paint", [this] { worker_loop(); });
            if (thread.ok())
                m_threads.push_back(std::move(thread).value());
        }
    }

    std::size_t worker_count() const { return m_threads.size(); }

    void run(std::size_t count, const void* closure, PaintJob job)
    {
        std::uint32_t expected = 0;
        // A job that posts again must not wait for the pool: the outer run cannot end before that
        // job returns, so waiting would block forever.
        if (!m_busy.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
            run_inline(count, closure, job);
            return;
        }
        m_next_index.store(0, std::memory_order_relaxed);
        {
            std::lock_guard lock(m_mutex);
            m_job = Job{closure, job, count, true};
            ++m_generation;
        }
        m_job_posted.notify_all();
        take_jobs(closure, job, count);
        {
            std::unique_lock lock(m_mutex);
            // Withdrawing the job under the lock keeps late wakers out. Workers already counted in
            // m_active may still be using the closure, hence the wait.
            m_job.present = false;
            m_job_finished.wait(lock, [this] { return m_active == 0; });
        }
        m_busy.store(0, std::memory_order_release);
    }

    static void run_inline(std::size_t count, const void* closure, PaintJob job)
    {
        for (std::size_t i = 0; i < count; ++i)
            job(closure, i);
    }

private:
    struct Job {
        const void* closure = nullptr;
        PaintJob function = nullptr;
        std::size_t count = 0;
        bool present = false;
    };

    void take_jobs(const void* closure, PaintJob job, std::size_t count)
    {
        for (;;) {
            // Relaxed order suffices because the counter only hands out distinct indices; the
            // job's own data reaches the workers through the mutex.
            std::size_t index = m_next_index.fetch_add(1, std::memory_order_relaxed);
            if (index >= count)
                return;
            job(closure, index);
        }
    }

    void worker_loop()
    {
        std::uint64_t served = 0;
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                // A worker that finishes early can find the same job still present; comparing
                // generations makes it sleep instead of joining again.
                m_job_posted.wait(
                    lock, [&] { return m_stopping || (m_job.present && m_generation != served); });
                if (m_stopping)
                    return;
                job = m_job;
                served = m_generation;
                // Counted in the same critical section that copies the job, so run() cannot see
                // zero while a worker is about to start on it.
                ++m_active;
            }
            take_jobs(job.closure, job.function, job.count);
            {
                std::lock_guard lock(m_mutex);
                --m_active;
            }
            m_job_finished.notify_all();
        }
    }

    std::mutex m_mutex;
    Job m_job;
    std::uint64_t m_generation = 0;
    std::size_t m_active = 0;
    bool m_stopping = false;
    std::condition_variable m_job_posted;
    std::condition_variable m_job_finished;
    std::atomic<std::size_t> m_next_index{0};
    std::atomic<std::uint32_t> m_busy{0};
    // Declared last and so destroyed first: the threads join while the mutex and condition
    // variables they use still exist.
    std::vector<std::jthread> m_threads;
};

namespace {

std::size_t usable_hardware_threads()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::size_t(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

std::unique_ptr<PaintPool> make_pool()
{
    std::size_t workers = paint_pool_workers_for(usable_hardware_threads());
    if (workers == 0)
        return nullptr;
    auto pool = std::make_unique<PaintPool>();
    pool->start(workers);
    return pool;
}

} // namespace

std::size_t paint_pool_workers_for(std::size_t hardware_threads)
{
    if (hardware_threads < 2)
        return 0;
    // One thread is left for the caller, which takes jobs too: 2 gives 1 worker, 8 gives 3.
    return std::min<std::size_t>(hardware_threads - 1, 3);
}

PaintPool* paint_pool_get()
{
    // Started once, joined when the process ends; workers sleep between jobs.
    static const std::unique_ptr<PaintPool> pool = make_pool();
    return pool.get();
}

std::size_t paint_pool_worker_count()
{
    PaintPool* pool = paint_pool_get();
    return pool ? pool->worker_count() : 0;
}

void paint_pool_run(std::size_t count, const void* closure, PaintJob job)
{
    if (count == 0)
        return;
    PaintPool* pool = count > 1 ? paint_pool_get() : nullptr;
    if (pool == nullptr || pool->worker_count() == 0) {
        PaintPool::run_inline(count, closure, job);
        return;
    }
    pool->run(count, closure, job);
}

std::uint64_t paint_thread_budget(std::uint64_t configured, std::uint64_t area)
{
    if (configured != 0)
        return configured;
    // A 1920 x 1080 frame (2,073,600 pixels) stays on one thread; 2560 x 1440 (3,686,400) gets the
    // workers plus one.
    if (area <= 0x1FFFFF)
        return 1;
    return paint_pool_worker_count() + 1;
}

} // namespace vorn::render
