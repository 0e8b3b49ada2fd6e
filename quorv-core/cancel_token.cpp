#include "quorv-core/cancel_token.h"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>

namespace quorv {

struct CancelToken::State {
    std::atomic<bool> cancelled{false};
    std::mutex lock;
    std::condition_variable woken;
    /// The registered child's process group; 0 when none.
    pid_t child = 0;
};

CancelToken::CancelToken()
    : m_state(std::make_shared<State>())
{
}

void CancelToken::cancel() const
{
    bool first = false;
    {
        std::lock_guard guard(m_state->lock);
        first = !m_state->cancelled.exchange(true);
        // Under the lock: the owner cannot reap the child between our look and the signal. A
        // second cancel signals again while the child is still registered.
        if (m_state->child > 0)
            ::kill(-m_state->child, SIGKILL);
    }
    if (first)
        m_state->woken.notify_all();
}

bool CancelToken::is_cancelled() const
{
    return m_state->cancelled.load();
}

bool CancelToken::wait_until(std::chrono::steady_clock::time_point deadline) const
{
    std::unique_lock guard(m_state->lock);
    return m_state->woken.wait_until(guard, deadline, [&] { return m_state->cancelled.load(); });
}

bool CancelToken::set_child(pid_t pid) const
{
    std::lock_guard guard(m_state->lock);
    if (m_state->cancelled.load())
        return false;
    m_state->child = pid;
    return true;
}

void CancelToken::clear_child() const
{
    std::lock_guard guard(m_state->lock);
    m_state->child = 0;
}

} // namespace quorv
