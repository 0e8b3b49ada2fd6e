#pragma once

#include <chrono>
#include <memory>
#include <sys/types.h>

namespace quorv {

/// Cancellation shared by a job and whoever may stop it. Copies are handles to one state, so a
/// job captures its own copy and the starter keeps another; a restarted job gets a fresh token.
/// Every member may be called from any thread.
class CancelToken {
public:
    CancelToken();

    /// Sets the cancelled flag, wakes every waiter and kills the process group of the child
    /// registered with `set_child`, if any. A later cancel signals the group again while a child
    /// is registered (one started just before the first cancel is caught that way).
    void cancel() const;
    bool is_cancelled() const;

    /// Blocks until the token is cancelled or the deadline passes; true when cancelled. Never
    /// call this on the event-loop thread.
    bool wait_until(std::chrono::steady_clock::time_point deadline) const;
    template <typename Rep, typename Period>
    bool wait_for(std::chrono::duration<Rep, Period> timeout) const
    {
        return wait_until(std::chrono::steady_clock::now() + timeout);
    }

    /// Registers the running child, started as the leader of its own process group, so that a
    /// cancel kills the group. Returns false, registering nothing, when the token is already
    /// cancelled: the caller then stops the child itself.
    bool set_child(pid_t pid) const;
    /// Forgets the child. Call it before reaping the child: while the child is not reaped its
    /// number cannot be reused, so a cancel never signals a stranger.
    void clear_child() const;

    /// True when both handles share one state.
    bool same_token(const CancelToken& other) const { return m_state == other.m_state; }

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace quorv
