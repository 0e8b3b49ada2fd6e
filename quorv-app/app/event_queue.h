#pragma once

#include "quorv-app/app/app_message.h"
#include "quorv-core/wake_handle.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quorv::app {

/// Wakes the event loop. The window shell implements it by pushing one user event into the
/// window library's queue. Called from any thread.
class LoopWaker {
public:
    virtual ~LoopWaker() = default;
    /// False when the wake-up could not be delivered (the library's queue was full); the queue
    /// then lets the next post try again.
    virtual bool wake() = 0;
};

/// The application's own message queue: unbounded, so that a burst of posts never loses a
/// message the way the window library's bounded queue would, and coalescing, so that the loop
/// gets one wake-up however many posts arrive while it is busy. Posting never blocks on the
/// loop and takes no lock of a window.
class AppEventQueue final : public WakeSink {
public:
    explicit AppEventQueue(std::shared_ptr<LoopWaker> waker);

    /// Queues the event and wakes the loop when no wake-up is pending. Hands the message back
    /// when the loop has ended; the caller drops it.
    std::optional<AppMessage> post(AppEvent event);

    /// For the loop: takes every queued event, oldest first. It clears the pending wake-up
    /// first, so a post that races with the take either lands in this batch or wakes again.
    std::vector<AppEvent> take_all();

    bool has_pending() const;

    /// The loop has ended: later posts are handed back. Returns what was still queued, for the
    /// caller to drop outside the queue's lock.
    std::vector<AppEvent> close();

    bool post_wake(std::uint32_t window, AppMessageKind kind, std::uint64_t key) override;

private:
    std::shared_ptr<LoopWaker> m_waker;
    mutable std::mutex m_lock;
    std::deque<AppEvent> m_events;
    bool m_closed = false;
    std::atomic<bool> m_wake_pending{false};
};

/// The handle with which any thread posts to one window. Cloned into every job that reports
/// back; a window without one runs its jobs inline.
class WindowEventSender {
public:
    WindowEventSender(std::shared_ptr<AppEventQueue> queue, std::uint32_t window);

    std::uint32_t window() const { return m_window; }

    /// A wake-up handle for components that cannot build messages.
    WakeHandle wake_handle(AppMessageKind kind, std::uint64_t key = 0) const;

    const std::shared_ptr<AppEventQueue>& queue() const { return m_queue; }

private:
    std::shared_ptr<AppEventQueue> m_queue;
    std::uint32_t m_window = 0;
};

/// Posts a message to the sender's window. Hands the message back when the event loop no
/// longer exists; callers drop it without a word.
std::optional<AppMessage> window_post(const WindowEventSender& sender, AppMessage message);

} // namespace quorv::app
