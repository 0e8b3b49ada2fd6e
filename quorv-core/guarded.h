#pragma once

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

private:
    mutable std::mutex m_mutex;
    T m_value{};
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
