/*
 * Makes jobs wait for each other in the order their turns were taken. take() hands out rising
 * numbers, wait() blocks until the served number equals the turn's own, and finish() moves it on,
 * whether called directly, by the destructor or by move assignment.
 */
#include "quorv-app/save/save_state.h"

#include <utility>

namespace quorv::app {

SaveTurns::Turn::Turn(std::shared_ptr<SaveTurns> owner, std::uint64_t number)
    : m_owner(std::move(owner))
    , m_number(number)
{
}

SaveTurns::Turn::Turn(Turn&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr))
    , m_number(other.m_number)
{
}

SaveTurns::Turn& SaveTurns::Turn::operator=(Turn&& other) noexcept
{
    if (this != &other) {
        finish();
        m_owner = std::exchange(other.m_owner, nullptr);
        m_number = other.m_number;
    }
    return *this;
}

SaveTurns::Turn::~Turn()
{
    finish();
}

void SaveTurns::Turn::wait()
{
    if (m_owner)
        m_owner->wait_for(m_number);
}

void SaveTurns::Turn::finish()
{
    // Emptying m_owner first makes a second finish() do nothing.
    if (std::shared_ptr<SaveTurns> owner = std::exchange(m_owner, nullptr))
        owner->finish(m_number);
}

SaveTurns::Turn SaveTurns::take(const std::shared_ptr<SaveTurns>& turns)
{
    const std::lock_guard lock(turns->m_lock);
    return Turn(turns, turns->m_next++);
}

void SaveTurns::finish(std::uint64_t number)
{
    {
        const std::lock_guard lock(m_lock);
        m_done.insert(number);
        // Turns may finish out of order: while 0 is served, finishing 1 only stores it; finishing
        // 0 then moves m_serving to 2.
        while (m_done.erase(m_serving) != 0)
            ++m_serving;
    }
    m_changed.notify_all();
}

void SaveTurns::wait_for(std::uint64_t number)
{
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [&] { return m_serving == number; });
}

} // namespace quorv::app
