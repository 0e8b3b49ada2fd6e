/*
 * Exercises the shared worker pool and the one-thread-per-job launcher through their public calls,
 * with thread starts counted or refused and the idle clock moved by hand. Jobs park on a gate or a
 * latch, which keeps workers busy exactly as long as a case needs, and the cases then watch the
 * pool's counts instead of sleeping. The fixture owns the starter, the clock and the trim channel
 * that the hooks refer to, so these outlive the pool that a fixture case builds on its own stack.
 */
#include "quorv-app/app/background_pool.h"

#include "quorv-app/app/blocking_threads.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-core/channel.h"
#include "quorv-core/thread.h"

#include <atomic>
#include <latch>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using namespace std::chrono_literals;
using Counts = BackgroundPool::Counts;

/// Thread starts that the test counts and can refuse.
struct Starter {
    std::atomic<int> started{0};
    std::atomic<bool> refuse{false};

    // The returned callable keeps a pointer to this object, so the Starter has to outlive whatever
    // it is handed to.
    ThreadStarter hook()
    {
        return [this](std::string name, std::function<void()> body) -> Result<std::jthread> {
            if (refuse.load())
                return Failure::message("common-thread-start-failed", {{"name", name}});
            // Refused starts return before this line, so they do not count.
            ++started;
            return spawn_thread(std::move(name), std::move(body));
        };
    }
};

/// A gate that long jobs wait at until the test opens it.
struct Gate {
    std::mutex lock;
    std::condition_variable opened_cv;
    bool opened = false;

    void wait()
    {
        std::unique_lock guard(lock);
        // The predicate lets a job that arrives after the opening pass straight through, as the
        // ninth job of the first case does.
        opened_cv.wait(guard, [&] { return opened; });
    }
    void open()
    {
        {
            // The flag changes under the lock so that a waiter between its check and its sleep
            // cannot miss the notification.
            std::lock_guard guard(lock);
            opened = true;
        }
        opened_cv.notify_all();
    }
};

class Pool : public ::testing::Test {
protected:
    PoolHooks hooks()
    {
        return PoolHooks{starter.hook(), &clock, [this] {
                             trims.send(1);
                         }};
    }

    Starter starter;
    testing::TestClock clock;
    /// One value per heap trim.
    Channel<int> trims;
};

bool wait_until(const BackgroundPool& pool, const std::function<bool(const Counts&)>& ready)
{
    // The minute only bounds a failing run; a false result means that the counts never matched in
    // that time.
    return pool.wait_for(ready, 60s);
}

TEST_F(Pool, NineLongJobsStartEightWorkersAndTheNinthWaitsForOne)
{
    BackgroundPool pool(hooks());
    Gate gate;
    std::latch done(9);
    std::atomic<int> runs{0};
    for (int i = 0; i < 9; ++i) {
        bg_pool_submit(pool, [&] {
            ++runs;
            gate.wait();
            done.count_down();
        });
    }
    // Read without waiting, so the eight starts must have happened inside the submit calls
    // themselves.
    EXPECT_EQ(starter.started.load(), 8);
    // Workers take jobs on their own threads, so the count is awaited: 9 submitted less 8 taken
    // leaves 1.
    ASSERT_TRUE(wait_until(pool, [](const Counts& c) { return c.queued == 1; }));
    gate.open();
    done.wait();
    EXPECT_EQ(runs.load(), 9);
    EXPECT_EQ(starter.started.load(), 8);

    // Idle workers take new jobs; no thread is started for them.
    ASSERT_TRUE(wait_until(pool, [](const Counts& c) { return c.idle == 8; }));
    std::latch again(1);
    bg_pool_submit(pool, [&] { again.count_down(); });
    again.wait();
    EXPECT_EQ(starter.started.load(), 8);

    // Ten idle seconds end every worker; the last one trims the heap once.
    ASSERT_TRUE(wait_until(pool, [](const Counts& c) { return c.idle == 8; }));
    // Nine seconds stay below the ten-second timeout; the further second below makes exactly 10,
    // which already has to end the workers.
    clock.advance(9s);
    pool.clock_moved();
    EXPECT_EQ(pool.counts().workers, 8U);
    clock.advance(1s);
    pool.clock_moved();
    ASSERT_TRUE(wait_until(pool, [](const Counts& c) { return c.workers == 0; }));
    EXPECT_TRUE(trims.receive_for(60s)) << "the last worker trims the heap";
    EXPECT_TRUE(trims.empty()) << "once";

    std::latch after(1);
    bg_pool_submit(pool, [&] { after.count_down(); });
    after.wait();
    // The emptied pool starts one new thread, and 8 + 1 = 9.
    EXPECT_EQ(starter.started.load(), 9);
}

TEST_F(Pool, JobsThatFindNoWorkerWaitForTheIdleStepAndRunOnce)
{
    BackgroundPool pool(hooks());
    starter.refuse = true;
    std::atomic<int> runs{0};
    std::latch done(3);
    for (int i = 0; i < 3; ++i) {
        pool.submit_job([&] {
            ++runs;
            done.count_down();
        });
    }
    EXPECT_EQ(runs.load(), 0) << "never on the submitting thread";
    pool.retry_pending();
    // The starter still refuses here, so a failed retry has to keep all three jobs queued.
    EXPECT_EQ(pool.counts().queued, 3U);

    starter.refuse = false;
    pool.retry_pending();
    done.wait();
    EXPECT_EQ(runs.load(), 3);
    ASSERT_TRUE(wait_until(pool, [](const Counts& c) { return c.queued == 0; }));
}

TEST_F(Pool, JobsOfAFullPoolThatWaitForTheirOwnJobsDoNotDeadlock)
{
    BackgroundPool pool(hooks());
    // Every worker waits for a job it submitted, as a large-file index share does.
    std::latch all_busy(BackgroundPool::max_workers);
    std::latch done(BackgroundPool::max_workers);
    for (std::size_t i = 0; i < BackgroundPool::max_workers; ++i) {
        pool.submit_job([&] {
            // All eight jobs meet here before one submits its inner job, so no idle worker is left
            // that could take it.
            all_busy.arrive_and_wait();
            std::latch inner(1);
            pool.submit_job([&] { inner.count_down(); });
            // This returns only because the pool runs the inner job on the submitting worker when
            // the other workers are busy.
            inner.wait();
            done.count_down();
        });
    }
    done.wait();
    EXPECT_EQ(starter.started.load(), static_cast<int>(BackgroundPool::max_workers));
}

TEST_F(Pool, ShutdownDropsQueuedJobsAndJoinsTheWorkers)
{
    BackgroundPool pool(hooks());
    Gate gate;
    std::atomic<int> runs{0};
    for (std::size_t i = 0; i < BackgroundPool::max_workers + 2; ++i) {
        pool.submit_job([&] {
            ++runs;
            gate.wait();
        });
    }
    ASSERT_TRUE(wait_until(pool, [](const Counts& c) { return c.queued == 2; }));
    // The gate is still closed, so the eight running jobs outlast the 1 ms deadline. The two
    // queued jobs are dropped already by this first call, and a second call can finish the wait.
    EXPECT_FALSE(pool.shutdown(std::chrono::steady_clock::now() + 1ms))
        << "jobs still run at the deadline";
    gate.open();
    EXPECT_TRUE(pool.shutdown(std::chrono::steady_clock::now() + 60s));
    // Ten jobs were submitted, but only the 8 that had a worker ran.
    EXPECT_EQ(runs.load(), static_cast<int>(BackgroundPool::max_workers));
    // A job submitted after the shutdown is discarded, so the count stays at 8.
    pool.submit_job([&] { ++runs; });
    EXPECT_EQ(runs.load(), static_cast<int>(BackgroundPool::max_workers));
}

TEST(BlockingThreads, AtTheCapJobsWaitAndAJobWithoutAThreadRunsOnThePool)
{
    Starter starter;
    BackgroundPool pool;
    {
        BlockingThreads threads(pool, starter.hook(), 2);
        Gate gate;
        std::latch done(5);
        std::atomic<int> runs{0};
        for (int i = 0; i < 5; ++i) {
            spawn_blocking_job(threads, [&] {
                ++runs;
                gate.wait();
                done.count_down();
            });
        }
        // Two jobs hold the threads allowed by the cap of 2; the other three wait in the launcher
        // and later run on those same two threads.
        EXPECT_EQ(starter.started.load(), 2);
        gate.open();
        done.wait();
        EXPECT_EQ(runs.load(), 5);
    }
    BlockingThreads refused(pool, [](std::string, std::function<void()>) -> Result<std::jthread> {
        return Failure::message("common-thread-start-failed");
    });
    std::latch ran(1);
    std::atomic<int> runs{0};
    spawn_blocking_job(refused, [&] {
        ++runs;
        // The thread name shows that the job reached a pool worker instead of running on the
        // caller.
        EXPECT_STREQ(current_thread_name(), "quorv-background");
        ran.count_down();
    });
    ran.wait();
    EXPECT_TRUE(pool.shutdown(std::chrono::steady_clock::now() + 60s));
    EXPECT_EQ(runs.load(), 1);
}

} // namespace
} // namespace quorv::app
