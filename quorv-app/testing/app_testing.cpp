#include "quorv-app/testing/app_testing.h"

#include "quorv-core/thread.h"

#include <utility>

namespace quorv::app::testing {

KeyInput key_press(std::int32_t symbol, std::string text, std::uint16_t modifiers)
{
    KeyInput key;
    key.key = symbol;
    key.modifiers = modifiers;
    key.pressed = true;
    key.text = std::move(text);
    return key;
}

void use_test_thread_as_event_loop()
{
    mark_event_loop_thread();
}

bool TestLoopWaker::wake()
{
    {
        std::lock_guard guard(m_lock);
        if (m_refusing)
            return false;
        // A refused wake-up returns before this, so it is neither counted nor announced to
        // waiters.
        ++m_wakes;
    }
    m_woken.notify_all();
    return true;
}

std::uint64_t TestLoopWaker::wakes() const
{
    std::lock_guard guard(m_lock);
    return m_wakes;
}

bool TestLoopWaker::wait_beyond(std::uint64_t seen, std::chrono::milliseconds timeout) const
{
    std::unique_lock guard(m_lock);
    return m_woken.wait_for(guard, timeout, [&] { return m_wakes > seen; });
}

void TestLoopWaker::set_refusing(bool refusing)
{
    std::lock_guard guard(m_lock);
    m_refusing = refusing;
}

core::MonoTime TestClock::now() const
{
    const std::uint64_t nanos = m_nanos.load();
    return core::MonoTime{nanos / 1'000'000'000, static_cast<std::uint32_t>(nanos % 1'000'000'000)};
}

void TestClock::advance(std::chrono::nanoseconds by)
{
    m_nanos.fetch_add(static_cast<std::uint64_t>(by.count()));
}

void HeldJobs::run(JobPlace place, UniqueJob job)
{
    m_jobs.push_back(std::move(job));
    m_places.push_back(place);
}

void HeldJobs::run_job(std::size_t index)
{
    // The job leaves its slot but the slot stays, which keeps later indexes valid; a local also
    // survives if the job calls run() and the vector reallocates.
    UniqueJob job = std::move(m_jobs.at(index));
    job();
}

} // namespace quorv::app::testing
