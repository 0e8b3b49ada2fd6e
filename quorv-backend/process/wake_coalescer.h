#pragma once

#include "quorv-core/wake_handle.h"

#include <chrono>
#include <optional>

namespace quorv::backend {

/// Turns many small pieces of news (chunks of a program's output, progress steps) into at most
/// one wake-up per gap, so that a fast producer never floods the event loop. A piece that
/// arrives within the gap after a wake-up is delivered by a wake-up when the gap ends (the
/// owner calls `fire_due` then; `due` tells when) or by `flush`. Used by one thread.
class WakeCoalescer {
public:
    using Clock = std::chrono::steady_clock;

    explicit WakeCoalescer(WakeHandle handle,
                           std::chrono::milliseconds gap = std::chrono::milliseconds(50));

    /// Something new: wakes now, or once the gap since the last wake-up has passed.
    void note(Clock::time_point now);
    /// When a held-back wake-up falls due; none while nothing is held back.
    std::optional<Clock::time_point> due() const;
    /// Sends the held-back wake-up when it has fallen due.
    void fire_due(Clock::time_point now);
    /// Sends a held-back wake-up at once (the producer has finished).
    void flush();

private:
    void wake(Clock::time_point now);

    WakeHandle m_handle;
    std::chrono::milliseconds m_gap;
    std::optional<Clock::time_point> m_last;
    bool m_pending = false;
};

} // namespace quorv::backend
