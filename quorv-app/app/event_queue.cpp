/*
 * Carries events from any thread to the event loop: a post appends under the lock and wakes the
 * loop if needed, and the loop takes the whole batch at once. The wake flag is kept outside the
 * lock and decides which post calls the waker. Once closed, the queue stays closed and each later
 * post gets its message back.
 */
#include "quorv-app/app/event_queue.h"

#include <iterator>

namespace quorv::app {

AppEventQueue::AppEventQueue(std::shared_ptr<LoopWaker> waker)
    : m_waker(std::move(waker))
{
}

std::optional<AppMessage> AppEventQueue::post(AppEvent event)
{
    {
        std::lock_guard guard(m_lock);
        // Checked under the same lock that close() takes, so no event can slip in after close()
        // has emptied the queue.
        if (m_closed)
            return std::move(event.message);
        m_events.push_back(std::move(event));
    }
    // Only the post that finds no wake-up pending pushes one; the loop clears the flag before
    // it takes the queue, so nothing queued after a take goes unnoticed.
    if (!m_wake_pending.exchange(true) && m_waker != nullptr && !m_waker->wake())
        m_wake_pending.store(false);
    return std::nullopt;
}

std::vector<AppEvent> AppEventQueue::take_all()
{
    m_wake_pending.store(false);
    std::deque<AppEvent> taken;
    {
        std::lock_guard guard(m_lock);
        // Only the swap runs under the lock; the events are moved into the vector afterwards, so a
        // large batch does not hold up posting threads.
        taken.swap(m_events);
    }
    return std::vector<AppEvent>(std::make_move_iterator(taken.begin()),
                                 std::make_move_iterator(taken.end()));
}

bool AppEventQueue::has_pending() const
{
    std::lock_guard guard(m_lock);
    return !m_events.empty();
}

std::vector<AppEvent> AppEventQueue::close()
{
    std::deque<AppEvent> left;
    {
        std::lock_guard guard(m_lock);
        m_closed = true;
        left.swap(m_events);
    }
    return std::vector<AppEvent>(std::make_move_iterator(left.begin()),
                                 std::make_move_iterator(left.end()));
}

bool AppEventQueue::post_wake(std::uint32_t window, AppMessageKind kind, std::uint64_t key)
{
    // The key travels only with kinds whose payload is an Id; for other kinds it is dropped.
    AppMessage message = app_message_kind_info(kind).shape == PayloadShape::Id
                             ? AppMessage(kind, AppPayload(key))
                             : AppMessage(kind);
    // True means the event was queued, even if the waker could not wake the loop.
    return !post(AppEvent{std::move(message), window}).has_value();
}

WindowEventSender::WindowEventSender(std::shared_ptr<AppEventQueue> queue, std::uint32_t window)
    : m_queue(std::move(queue))
    , m_window(window)
{
}

WakeHandle WindowEventSender::wake_handle(AppMessageKind kind, std::uint64_t key) const
{
    return WakeHandle(m_queue, m_window, kind, key);
}

std::optional<AppMessage> window_post(const WindowEventSender& sender, AppMessage message)
{
    return sender.queue()->post(AppEvent{std::move(message), sender.window()});
}

} // namespace quorv::app
