#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quorv::app {

/// Where a one-shot channel stands for its receiver.
enum class OneShotStatus : std::uint8_t {
    /// No value yet and the sender still exists.
    Waiting,
    Ready,
    /// The sender went away without a value: none will come.
    Closed,
};

namespace detail {
template <typename T>
struct OneShotState {
    std::mutex lock;
    std::condition_variable changed;
    std::optional<T> value;
    bool sender_gone = false;
};
} // namespace detail

/// The sending end of a channel that carries at most one value. Dropping it without sending
/// tells the receiver that no value will come. Move-only; usable from any thread.
template <typename T>
class OneShotSender {
public:
    explicit OneShotSender(std::shared_ptr<detail::OneShotState<T>> state)
        : m_state(std::move(state))
    {
    }
    OneShotSender(OneShotSender&& other) noexcept
        : m_state(std::move(other.m_state))
    {
    }
    OneShotSender& operator=(OneShotSender&& other) noexcept
    {
        if (this != &other) {
            release();
            m_state = std::move(other.m_state);
        }
        return *this;
    }
    OneShotSender(const OneShotSender&) = delete;
    OneShotSender& operator=(const OneShotSender&) = delete;
    ~OneShotSender() { release(); }

    /// Sends the value and gives up the sending end; a second send does nothing.
    void send(T value)
    {
        if (m_state == nullptr)
            return;
        {
            std::lock_guard guard(m_state->lock);
            m_state->value = std::move(value);
        }
        release();
    }

private:
    void release()
    {
        if (m_state == nullptr)
            return;
        {
            std::lock_guard guard(m_state->lock);
            m_state->sender_gone = true;
        }
        m_state->changed.notify_all();
        m_state.reset();
    }

    std::shared_ptr<detail::OneShotState<T>> m_state;
};

template <typename T>
class OneShotReceiver {
public:
    explicit OneShotReceiver(std::shared_ptr<detail::OneShotState<T>> state)
        : m_state(std::move(state))
    {
    }

    OneShotStatus status() const
    {
        std::lock_guard guard(m_state->lock);
        return status_locked();
    }

    /// The value when it has arrived; it can be taken once.
    std::optional<T> try_take()
    {
        std::lock_guard guard(m_state->lock);
        std::optional<T> value = std::move(m_state->value);
        m_state->value.reset();
        return value;
    }

    /// Blocks until the value, the drop of the sender, or the deadline. Never call it on the
    /// event-loop thread.
    OneShotStatus wait_until(std::chrono::steady_clock::time_point deadline) const
    {
        std::unique_lock guard(m_state->lock);
        m_state->changed.wait_until(guard, deadline, [&] { return m_state->sender_gone; });
        return status_locked();
    }

private:
    OneShotStatus status_locked() const
    {
        if (m_state->value)
            return OneShotStatus::Ready;
        return m_state->sender_gone ? OneShotStatus::Closed : OneShotStatus::Waiting;
    }

    std::shared_ptr<detail::OneShotState<T>> m_state;
};

template <typename T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_one_shot()
{
    auto state = std::make_shared<detail::OneShotState<T>>();
    return {OneShotSender<T>(state), OneShotReceiver<T>(state)};
}

} // namespace quorv::app
