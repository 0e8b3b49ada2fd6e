/*
 * Collects events from several threads under one mutex and hands them over as a batch, with a flag
 * that limits wake-ups to one per drain.
 */
#include "quorv-lsp/client/inbox.h"

namespace quorv::lsp {

LspWake lsp_wake_from_handle(WakeHandle handle)
{
    return [handle = std::move(handle)] {
        handle.wake();
    };
}

void LspInbox::post(LspEvent event)
{
    bool was_notified = false;
    {
        std::lock_guard lock(m_mutex);
        if (auto* diagnostics = std::get_if<PublishedDiagnostics>(&event)) {
            std::string uri = diagnostics->uri;
            m_batch.diagnostics.insert_or_assign(std::move(uri), std::move(*diagnostics));
        } else {
            m_batch.events.push_back(std::move(event));
        }
        was_notified = m_notified.exchange(true);
    }
    // The wake runs after the lock is released, so a callback that drains at once does not
    // deadlock on the mutex.
    if (!was_notified && m_wake)
        m_wake();
}

LspInboxBatch LspInbox::drain()
{
    LspInboxBatch out;
    std::lock_guard lock(m_mutex);
    m_notified.store(false);
    std::swap(out, m_batch);
    return out;
}

void post_client_log(LspInbox& inbox, std::string text)
{
    inbox.post(ServerMessage{std::move(text), 2, false});
}

} // namespace quorv::lsp
