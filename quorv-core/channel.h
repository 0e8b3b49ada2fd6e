#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quorv {

/// A queue that many threads send into and one owner drains. Copies of a `Channel` are handles
/// to the same queue, so a job captures its own copy by value and outlives nothing it borrows.
template <typename T>
class Channel {
public:
    Channel()
        : m_state(std::make_shared<State>())
    {
    }

    /// Queues a value. Returns true when the queue was empty before, so that a producer can
    /// wake the consumer only on the first value after a drain.
    bool send(T value) const
    {
        bool was_empty = false;
        {
            std::lock_guard lock(m_state->mutex);
            was_empty = m_state->queue.empty();
            m_state->queue.push_back(std::move(value));
        }
        m_state->ready.notify_one();
        return was_empty;
    }

    std::optional<T> try_receive() const
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->queue.empty())
            return std::nullopt;
        T value = std::move(m_state->queue.front());
        m_state->queue.pop_front();
        return value;
    }

    /// Takes everything queued, oldest first.
    std::vector<T> drain() const
    {
        std::deque<T> taken;
        {
            std::lock_guard lock(m_state->mutex);
            taken.swap(m_state->queue);
        }
        return std::vector<T>(std::make_move_iterator(taken.begin()),
                              std::make_move_iterator(taken.end()));
    }

    /// Waits at most `timeout` for a value. Never call this on the event-loop thread.
    template <typename Rep, typename Period>
    std::optional<T> receive_for(std::chrono::duration<Rep, Period> timeout) const
    {
        std::unique_lock lock(m_state->mutex);
        if (!m_state->ready.wait_for(lock, timeout, [this] { return !m_state->queue.empty(); }))
            return std::nullopt;
        T value = std::move(m_state->queue.front());
        m_state->queue.pop_front();
        return value;
    }

    bool empty() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->queue.empty();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<T> queue;
    };

    std::shared_ptr<State> m_state;
};

} // namespace quorv
