#pragma once

#include "quorv-app/app/event_queue.h"
#include "quorv-app/app/job_runner.h"
#include "quorv-app/app/window_system.h"
#include "quorv-core/editing/history.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace quorv::app::testing {

/// A key press of `symbol` typing `text` with the `modifier` bits held.
KeyInput key_press(std::int32_t symbol, std::string text = {}, std::uint16_t modifiers = 0);

/// Marks the test program's main thread as the event loop; the handlers check it.
void use_test_thread_as_event_loop();

/// Counts wake-ups and lets the test (acting as the event loop) wait for the next one.
class TestLoopWaker final : public LoopWaker {
public:
    bool wake() override;
    std::uint64_t wakes() const;
    /// Waits until more than `seen` wake-ups arrived; false at the timeout.
    bool wait_beyond(std::uint64_t seen, std::chrono::milliseconds timeout) const;
    /// Makes the next wake-ups fail, as when the window library's queue is full.
    void set_refusing(bool refusing);

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_woken;
    std::uint64_t m_wakes = 0;
    bool m_refusing = false;
};

/// A monotonic clock that only the test moves; safe to read from any thread.
class TestClock final : public core::MonotonicClock {
public:
    core::MonoTime now() const override;
    void advance(std::chrono::nanoseconds by);

private:
    std::atomic<std::uint64_t> m_nanos{1'000'000'000'000};
};

/// A job runner that keeps the jobs until the test runs them, in any order.
class HeldJobs final : public JobRunner {
public:
    void run(JobPlace place, UniqueJob job) override;
    std::size_t size() const { return m_jobs.size(); }
    JobPlace place(std::size_t index) const { return m_places.at(index); }
    /// Runs job `index` (jobs keep their indexes).
    void run_job(std::size_t index);

private:
    std::vector<UniqueJob> m_jobs;
    std::vector<JobPlace> m_places;
};

} // namespace quorv::app::testing
