#pragma once

#include "quorv-core/wake_handle.h"
#include "quorv-lsp/client/events.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorv::lsp {

/// Called from any session thread when the inbox turns non-empty; it only hands a message to
/// the event loop.
using LspWake = std::function<void()>;

/// The wake of a client whose inbox the event loop drains on `LspInboxReady` messages.
LspWake lsp_wake_from_handle(WakeHandle handle);

/// What a drain takes out: events in posting order, then the latest diagnostics per file.
struct LspInboxBatch {
    std::vector<LspEvent> events;
    std::unordered_map<std::string, PublishedDiagnostics> diagnostics;
};

/// Where a session's threads post everything the application must learn. One wake-up is
/// issued between two drains however many events arrive, and diagnostics for one file
/// replace each other until drained.
class LspInbox {
public:
    explicit LspInbox(LspWake wake)
        : m_wake(std::move(wake))
    {
    }

    /// Any thread.
    void post(LspEvent event);
    /// The event loop.
    LspInboxBatch drain();

private:
    LspWake m_wake;
    std::mutex m_mutex;
    LspInboxBatch m_batch;
    std::atomic<bool> m_notified = false;
};

/// A log line of the client's own about the server's stream (a warning, not shown).
void post_client_log(LspInbox& inbox, std::string text);

} // namespace quorv::lsp
