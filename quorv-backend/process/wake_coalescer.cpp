/*
 * Sends a wake-up at once or holds it back as one pending flag; both ways end in `wake`, which
 * clears the flag and starts the next gap.
 */
#include "quorv-backend/process/wake_coalescer.h"

namespace quorv::backend {

WakeCoalescer::WakeCoalescer(WakeHandle handle, std::chrono::milliseconds gap)
    : m_handle(std::move(handle))
    , m_gap(gap)
{
}

void WakeCoalescer::note(Clock::time_point now)
{
    // With a 50 ms gap and a wake-up at 0, news at 20 is held until 50, while news at 50 wakes
    // directly.
    if (!m_last || now - *m_last >= m_gap)
        wake(now);
    else
        m_pending = true;
}

std::optional<WakeCoalescer::Clock::time_point> WakeCoalescer::due() const
{
    if (!m_pending || !m_last)
        return std::nullopt;
    return *m_last + m_gap;
}

void WakeCoalescer::fire_due(Clock::time_point now)
{
    if (std::optional<Clock::time_point> at = due(); at && now >= *at)
        wake(now);
}

void WakeCoalescer::flush()
{
    if (m_pending)
        wake(Clock::now());
}

void WakeCoalescer::wake(Clock::time_point now)
{
    m_pending = false;
    m_last = now;
    m_handle.wake();
}

} // namespace quorv::backend
