#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace quorv {

/// A value that is only reachable under its mutex. Never call back, post or do I/O inside
/// `with_lock`.
template <typename T>
class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T value)
        : m_value(std::move(value))
    {
    }
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    template <typename Fn>
    decltype(auto) with_lock(Fn&& fn)
    {
        std::lock_guard lock(m_mutex);
        return std::forward<Fn>(fn)(m_value);
    }
    template <typename Fn>
    decltype(auto) with_lock(Fn&& fn) const
    {
        std::lock_guard lock(m_mutex);
        return std::forward<Fn>(fn)(m_value);
    }

protected:
    mutable std::mutex m_mutex;
    T m_value{};
};

/// A guarded value that threads wait on: `update` changes it and then wakes every waiter,
/// `wait` and `wait_until` block until a condition on the value holds. Never call back, post
/// or do I/O inside any of them.
template <typename T>
class WaitableGuarded : public Guarded<T> {
public:
    using Guarded<T>::Guarded;

    /// Changes the value, then wakes the waiters once the lock is released. `with_lock`
    /// changes it without waking anyone.
    template <typename Fn>
    decltype(auto) update(Fn&& fn)
    {
        WakeOnExit wake{m_changed};
        std::lock_guard lock(this->m_mutex);
        return std::forward<Fn>(fn)(this->m_value);
    }

    /// Blocks until `ready(value)` holds, then runs `fn(value)` under the same lock.
    template <typename Ready, typename Fn>
    decltype(auto) wait(Ready&& ready, Fn&& fn)
    {
        std::unique_lock lock(this->m_mutex);
        m_changed.wait(lock, [&] { return ready(std::as_const(this->m_value)); });
        return std::forward<Fn>(fn)(this->m_value);
    }

    /// Blocks until `ready(value)` holds or the deadline passes, then runs
    /// `fn(value, whether ready holds)` under the same lock.
    template <typename Ready, typename Fn>
    decltype(auto) wait_until(std::chrono::steady_clock::time_point deadline, Ready&& ready,
                              Fn&& fn)
    {
        std::unique_lock lock(this->m_mutex);
        bool met = m_changed.wait_until(lock, deadline,
                                        [&] { return ready(std::as_const(this->m_value)); });
        return std::forward<Fn>(fn)(this->m_value, met);
    }

private:
    struct WakeOnExit {
        std::condition_variable& changed;
        ~WakeOnExit() { changed.notify_all(); }
    };

    std::condition_variable m_changed;
};

/// A value read by many threads and written rarely (the keymap, user language definitions).
template <typename T>
class SharedGuarded {
public:
    SharedGuarded() = default;
    explicit SharedGuarded(T value)
        : m_value(std::move(value))
    {
    }
    SharedGuarded(const SharedGuarded&) = delete;
    SharedGuarded& operator=(const SharedGuarded&) = delete;

    template <typename Fn>
    decltype(auto) read(Fn&& fn) const
    {
        std::shared_lock lock(m_mutex);
        return std::forward<Fn>(fn)(static_cast<const T&>(m_value));
    }
    template <typename Fn>
    decltype(auto) write(Fn&& fn)
    {
        std::unique_lock lock(m_mutex);
        return std::forward<Fn>(fn)(m_value);
    }

private:
    mutable std::shared_mutex m_mutex;
    T m_value{};
};

} // namespace quorv
