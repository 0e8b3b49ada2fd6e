#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quorv::app {

/// The threads an owner started and joins itself, kept under the owner's lock. A thread marks
/// itself ended as its last step; the owner then takes it out and joins it outside the lock.
class OwnedThreads {
public:
    void file(std::uint64_t id, std::jthread thread) { m_threads.emplace(id, std::move(thread)); }
    void mark_ended(std::uint64_t id) { m_ended.push_back(id); }

    /// The ended threads, for joining. A thread that ended before its starter filed it stays
    /// until it is filed.
    std::vector<std::jthread> take_ended()
    {
        std::vector<std::jthread> finished;
        std::erase_if(m_ended, [&](std::uint64_t id) {
            auto thread = m_threads.find(id);
            if (thread == m_threads.end())
                return false;
            finished.push_back(std::move(thread->second));
            m_threads.erase(thread);
            return true;
        });
        return finished;
    }

private:
    std::map<std::uint64_t, std::jthread> m_threads;
    std::vector<std::uint64_t> m_ended;
};

/// Joins threads that have left their loops: the joins only wait for their last instructions.
inline void join_all(std::vector<std::jthread>& threads)
{
    for (std::jthread& thread : threads)
        thread.join();
}

/// Waits on `changed` until `done` holds, or until the deadline when there is one; false when
/// the deadline came first.
template <typename Done>
bool wait_until_done(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                     std::optional<std::chrono::steady_clock::time_point> deadline, Done done)
{
    if (deadline)
        return changed.wait_until(lock, *deadline, done);
    changed.wait(lock, done);
    return true;
}

} // namespace quorv::app
