/*
 * Passes messages from several senders to one receiver through a state that both ends share,
 * guarded by its mutex. Senders are counted, so the receiver learns when the last has gone, and a
 * flag set by the receiver's destructor makes later sends fail.
 */
#include "quorv-lsp/client/shared.h"

namespace quorv::lsp {

LspQueueSender::LspQueueSender(std::shared_ptr<detail::WriterQueueState> state)
    : m_state(std::move(state))
{
    std::lock_guard lock(m_state->mutex);
    ++m_state->senders;
}

LspQueueSender::LspQueueSender(const LspQueueSender& other)
    : LspQueueSender(other.m_state)
{
}

// The count stays as it was, because the new sender takes over the old one's share. The source is
// left with a null state, which its destructor skips.
LspQueueSender::LspQueueSender(LspQueueSender&& other) noexcept
    : m_state(std::move(other.m_state))
{
}

LspQueueSender::~LspQueueSender()
{
    if (m_state == nullptr)
        return;
    bool last = false;
    {
        std::lock_guard lock(m_state->mutex);
        last = --m_state->senders == 0;
    }
    if (last)
        m_state->ready.notify_all();
}

bool LspQueueSender::send(LspOutbound message) const
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->receiver_gone)
            return false;
        m_state->queue.push_back(std::move(message));
    }
    m_state->ready.notify_one();
    return true;
}

LspQueueReceiver::LspQueueReceiver()
    : m_state(std::make_shared<detail::WriterQueueState>())
{
}

LspQueueReceiver::~LspQueueReceiver()
{
    if (m_state == nullptr)
        return;
    std::lock_guard lock(m_state->mutex);
    m_state->receiver_gone = true;
    m_state->queue.clear();
}

QueueWait LspQueueReceiver::receive(std::optional<LspClock::time_point> deadline, LspOutbound& out)
{
    std::unique_lock lock(m_state->mutex);
    auto ready = [&] {
        return !m_state->queue.empty() || m_state->senders == 0;
    };
    if (deadline) {
        // The condition is tested before the clock matters, so a waiting message is delivered even
        // when the deadline has already passed.
        if (!m_state->ready.wait_until(lock, *deadline, ready))
            return QueueWait::TimedOut;
    } else {
        m_state->ready.wait(lock, ready);
    }
    if (m_state->queue.empty())
        return QueueWait::Closed;
    out = std::move(m_state->queue.front());
    m_state->queue.pop_front();
    return QueueWait::Message;
}

} // namespace quorv::lsp
