#pragma once

#include "quorv-lsp/client/process.h"
#include "quorv-lsp/client/shared.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace quorv::lsp {

/// Everything a session needs to start a server; the caller resolves the command (program
/// found on the right PATH, login-shell environment) before.
struct LspLaunchSpec {
    /// The project root: a local folder or a remote-form path.
    std::string root_path;
    /// The root's `file` URI, already encoded.
    std::string root_uri;
    /// Raw JSON, sent verbatim in the initialize request.
    std::optional<std::string> initialization_options;
    bool watch_files = false;
    LspCommand command;
};

/// The application's handle of one running server. The session's threads serve it; events
/// arrive in `shared()->inbox`.
///
/// Requests, cancels and stops never block; they are safe from any thread. Dropping the
/// handle stops the session and joins its writer thread, which takes at most the stop time
/// limit: drop it after the Exited event, or away from the event loop.
class LspClient {
public:
    /// Starts the session thread. `settings` is raw JSON for didChangeConfiguration and
    /// configuration requests. Fails only when no thread can be started.
    static Result<std::unique_ptr<LspClient>> start(LspLaunchSpec spec, LspWake wake,
                                                    std::optional<std::string> settings = {},
                                                    LspTimeLimits limits = {});
    ~LspClient();
    LspClient(const LspClient&) = delete;
    LspClient& operator=(const LspClient&) = delete;

    const std::shared_ptr<LspShared>& shared() const { return m_shared; }

    /// Queues a request and records its deadline. None when it cannot be sent (the session is
    /// stopping or over, the ids are used up, the deadline overflows); nothing is posted then.
    std::optional<std::int32_t> send_request(std::string uri, std::uint64_t version,
                                             LspRequest request, std::chrono::nanoseconds timeout);
    /// Forgets a request; it gets no response event. A request already written is cancelled
    /// on the server too.
    void cancel_request(std::int32_t id);
    /// Asks the server to shut down and exit; it is killed when it has not gone after the stop
    /// limit. A second stop does nothing.
    void stop();

    void open_document(std::string uri, std::string language_id, std::int32_t version,
                       core::Rope text);
    /// A whole new text; servers that take full texts get it once the document is quiet.
    void change_document(std::string uri, std::int32_t version, core::Rope text);
    /// Edits in the server's encoding, for servers that take incremental changes.
    void change_document(std::string uri, std::int32_t version, std::vector<LspChangeEdit> edits);
    void save_document(std::string uri, std::optional<core::Rope> text);
    void close_document(std::string uri);
    void reply_apply_edit(std::string id, std::optional<std::string> failure_reason);
    /// Replaces the settings and sends them to a running server.
    void set_settings(std::optional<std::string> settings);

    /// The retained end of the server's standard error, invalid UTF-8 replaced.
    std::string stderr_text() const;

private:
    LspClient(std::shared_ptr<LspShared> shared, LspQueueSender queue)
        : m_shared(std::move(shared))
        , m_queue(std::move(queue))
    {
    }

    std::shared_ptr<LspShared> m_shared;
    LspQueueSender m_queue;
    std::atomic<std::int32_t> m_next_id = 2;
    std::jthread m_session;
};

/// The body of the session thread: starts the server, runs the writer loop on this thread and
/// ends the session (pending requests answered as server ended, then the Exited event).
void lsp_session_thread(LspLaunchSpec spec, LspQueueReceiver queue,
                        std::shared_ptr<LspShared> shared);

} // namespace quorv::lsp
