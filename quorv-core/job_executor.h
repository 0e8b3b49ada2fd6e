#pragma once

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorv {

/// Runs jobs: on a background pool, on threads of their own, or inline. Code that splits work
/// takes one, so that tests can run the jobs inline. A job must eventually run; callers wait
/// for the jobs they submitted.
class JobExecutor {
public:
    virtual ~JobExecutor() = default;
    virtual void submit(std::function<void()> job) = 0;
    /// How many jobs can usefully run at once, the caller included (at least 1).
    virtual unsigned parallelism() const = 0;
};

/// Runs each job at once on the submitting thread.
class InlineExecutor final : public JobExecutor {
public:
    void submit(std::function<void()> job) override { job(); }
    unsigned parallelism() const override { return 1; }
};

/// Runs each job on a new "quorv-worker" thread; joins them all when destroyed. For tests,
/// benchmarks and tools that have no pool.
class ThreadExecutor final : public JobExecutor {
public:
    /// `parallelism` 0 means the machine's hardware threads.
    explicit ThreadExecutor(unsigned parallelism = 0);
    ~ThreadExecutor() override;
    ThreadExecutor(const ThreadExecutor&) = delete;
    ThreadExecutor& operator=(const ThreadExecutor&) = delete;

    void submit(std::function<void()> job) override;
    unsigned parallelism() const override { return m_parallelism; }

private:
    unsigned m_parallelism = 1;
    std::mutex m_lock;
    std::vector<std::jthread> m_threads;
};

} // namespace quorv
