#pragma once

#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>

namespace quorv::app {

/// A job that runs once: a move-only callable, so that a job may own what it carries (a
/// message with a boxed payload, a one-shot sender). Destroying a job that never ran releases
/// what it owns without running it.
class UniqueJob {
public:
    UniqueJob() = default;
    template <typename F>
    requires std::invocable<F&> &&(!std::same_as<std::decay_t<F>, UniqueJob>)UniqueJob(F fn)
        : m_impl(std::make_unique<Impl<F>>(std::move(fn)))
    {
    }

    explicit operator bool() const { return m_impl != nullptr; }
    void operator()() { m_impl->run(); }

private:
    struct Base {
        virtual ~Base() = default;
        virtual void run() = 0;
    };
    template <typename F>
    struct Impl final : Base {
        explicit Impl(F f)
            : fn(std::move(f))
        {
        }
        void run() override { fn(); }
        F fn;
    };

    std::unique_ptr<Base> m_impl;
};

} // namespace quorv::app
