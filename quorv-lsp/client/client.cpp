/*
 * Runs the caller's side of a language server session. The methods put messages on a queue, and
 * the session thread created by start takes the receiving end. A request also leaves an entry with
 * its deadline in the shared pending map, which cancel_request removes again. The state mutex
 * guards that map and the lifecycle fields, and state_changed signals changes that matter to a
 * thread watching deadlines. After stop, new requests are refused.
 */
#include "quorv-lsp/client/client.h"

#include "quorv-core/text/utf8.h"
#include "quorv-core/thread.h"

#include <limits>

namespace quorv::lsp {

Result<std::unique_ptr<LspClient>> LspClient::start(LspLaunchSpec spec, LspWake wake,
                                                    std::optional<std::string> settings,
                                                    LspTimeLimits limits)
{
    auto shared = std::make_shared<LspShared>(std::move(wake), limits);
    shared->settings = std::move(settings);
    // Set before the thread exists, so no lock is needed and the time for initialize includes
    // starting the thread.
    shared->state.lifecycle_deadline = LspClock::now() + limits.initialize;
    LspQueueReceiver receiver;
    // The sender must be taken before the receiver is moved into the box below.
    std::unique_ptr<LspClient> client(new LspClient(shared, receiver.sender()));
    // The thread body must be copyable; the receiver travels in a box.
    auto box = std::make_shared<LspQueueReceiver>(std::move(receiver));
    QUORV_TRY(client->m_session,
              spawn_thread("quorv-lsp-writer", [spec = std::move(spec), box, shared]() mutable {
                  lsp_session_thread(std::move(spec), std::move(*box), std::move(shared));
              }));
    return client;
}

LspClient::~LspClient()
{
    stop();
}

// Gives no id when the ids are used up, the timeout is negative or too large, the session is
// stopping or has exited, or the queue refuses the message. An id taken before such a failure is
// not used again.
std::optional<std::int32_t> LspClient::send_request(std::string uri, std::uint64_t version,
                                                    LspRequest request,
                                                    std::chrono::nanoseconds timeout)
{
    // The last id is never handed out: the counter would overflow past it.
    std::int32_t id = m_next_id.load();
    do {
        // A failed exchange reloads id, so this check runs again for each candidate and two
        // threads cannot get the same id.
        if (id == std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
    } while (!m_next_id.compare_exchange_weak(id, id + 1));
    LspClock::time_point now = LspClock::now();
    // Compares against the time left on the clock, because adding a huge timeout to now first
    // would already overflow.
    if (timeout.count() < 0 || timeout > LspClock::time_point::max() - now)
        return std::nullopt;
    LspClock::time_point deadline = now + std::chrono::duration_cast<LspClock::duration>(timeout);
    LspRequestKind kind = request.kind;
    bool wake_watch = false;
    {
        std::lock_guard lock(m_shared->state_mutex);
        LspClientState& state = m_shared->state;
        if (state.stop_requested || state.exited)
            return std::nullopt;
        // A wake-up is needed only when the new deadline comes before all others. With deadlines
        // 10 and 20 seconds away, a new one at 5 wakes the watcher and one at 15 does not.
        wake_watch = !state.lifecycle_deadline || deadline < *state.lifecycle_deadline;
        for (const auto& [other_id, entry] : state.pending)
            wake_watch = wake_watch && deadline < entry.deadline;
        state.pending.insert_or_assign(
            id, LspPendingEntry{std::move(uri), version, deadline, kind, false});
        // Queued under the lock, so that the writer never sees a request before its entry.
        if (!m_queue.send(outbound::Request{id, std::move(request)})) {
            // A message that was not queued cannot be answered, so its entry must not stay behind.
            state.pending.erase(id);
            return std::nullopt;
        }
    }
    if (wake_watch)
        m_shared->state_changed.notify_all();
    return id;
}

// Unknown ids, including requests already removed from the map, are ignored. The server is told
// only about a request whose entry was marked as sent.
void LspClient::cancel_request(std::int32_t id)
{
    bool found = false;
    bool sent = false;
    bool emptied = false;
    {
        std::lock_guard lock(m_shared->state_mutex);
        auto it = m_shared->state.pending.find(id);
        if (it != m_shared->state.pending.end()) {
            found = true;
            sent = it->second.sent;
            m_shared->state.pending.erase(it);
            emptied = m_shared->state.pending.empty();
        }
    }
    if (emptied)
        m_shared->state_changed.notify_all();
    if (found && sent)
        m_queue.send(outbound::Cancel{id});
}

// Returns without waiting for the session to end. A repeated call does nothing, so the destructor
// can call it after an explicit stop.
void LspClient::stop()
{
    {
        std::lock_guard lock(m_shared->state_mutex);
        LspClientState& state = m_shared->state;
        if (state.stop_requested || state.exited)
            return;
        state.stop_requested = true;
        LspClock::time_point deadline = LspClock::now() + m_shared->limits.stop;
        // The deadline can only move closer: with 2 seconds left and a stop limit of 5, the 2
        // seconds stand.
        if (!state.lifecycle_deadline || *state.lifecycle_deadline > deadline)
            state.lifecycle_deadline = deadline;
    }
    m_shared->state_changed.notify_all();
    m_queue.send(outbound::Shutdown{});
}

void LspClient::open_document(std::string uri, std::string language_id, std::int32_t version,
                              core::Rope text)
{
    m_queue.send(outbound::Open{std::move(uri), std::move(language_id), version, std::move(text)});
}

void LspClient::change_document(std::string uri, std::int32_t version, core::Rope text)
{
    // This overload carries the full text and an empty edit list; the other leaves the text absent
    // and carries the edits.
    m_queue.send(outbound::Change{std::move(uri), version, std::move(text), {}});
}

void LspClient::change_document(std::string uri, std::int32_t version,
                                std::vector<LspChangeEdit> edits)
{
    m_queue.send(outbound::Change{std::move(uri), version, std::nullopt, std::move(edits)});
}

void LspClient::save_document(std::string uri, std::optional<core::Rope> text)
{
    m_queue.send(outbound::Save{std::move(uri), std::move(text)});
}

void LspClient::close_document(std::string uri)
{
    m_queue.send(outbound::Close{std::move(uri)});
}

void LspClient::reply_apply_edit(std::string id, std::optional<std::string> failure_reason)
{
    m_queue.send(outbound::ApplyEditReply{std::move(id), std::move(failure_reason)});
}

void LspClient::set_settings(std::optional<std::string> settings)
{
    {
        // Stored before the message is queued. The message has no content of its own, so whoever
        // handles it must find the new settings already in place.
        std::lock_guard lock(m_shared->settings_mutex);
        m_shared->settings = std::move(settings);
    }
    m_queue.send(outbound::SettingsChanged{});
}

std::string LspClient::stderr_text() const
{
    std::string bytes;
    {
        // Only the copy is made under the lock; decoding happens afterwards and does not hold up a
        // thread that adds output.
        std::lock_guard lock(m_shared->stderr_mutex);
        bytes = m_shared->stderr_tail;
    }
    std::string out;
    // A server can write bytes that are not valid UTF-8, and lossy decoding still gives text for
    // them.
    core::utf8_decode_lossy(bytes, out);
    return out;
}

} // namespace quorv::lsp
