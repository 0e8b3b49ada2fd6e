/*
 * Writes the client's side of a language server session: it takes outbound messages from a queue
 * one at a time, turns them into protocol text and sends that text framed with its length.
 * `writer_loop` drives one `WriterLoop`, whose `handle` overloads leave text in `m_body` for `run`
 * to frame. Full-text document changes are instead held per URI until they are due, or until
 * another message needs the server to have them. Handlers check how far the session has come, from
 * initialize through shutdown to exit, before they add text. Pending requests, the lifecycle
 * deadline and the settings are shared with other threads under the mutexes in `LspShared`.
 */
#include "quorv-lsp/client/session_internal.h"
#include "quorv-lsp/client/texts.h"

#include <map>

namespace quorv::lsp::detail {
namespace {

// What `run` does once a handler's text is written: read the next message, or finish without an
// error. Failures travel in the `Result` around it.
enum class Step : std::uint8_t {
    Continue,
    End,
};

/// Whether the server said it takes requests of this kind.
bool server_takes(const ServerCapabilities& caps, const LspRequest& request)
{
    switch (request.kind) {
    case LspRequestKind::Hover:
        return caps.hover;
    case LspRequestKind::Definition:
        return caps.definition;
    case LspRequestKind::References:
        return caps.references;
    case LspRequestKind::Completion:
        return caps.completion.has_value();
    case LspRequestKind::CompletionItemResolve:
        return caps.completion && caps.completion->resolve && request.stored_json;
    case LspRequestKind::Formatting:
        // The two formatting capabilities do not stand in for each other: with a range only the
        // range capability counts, without one only the document capability.
        return request.range ? caps.document_range_formatting : caps.document_formatting;
    case LspRequestKind::DocumentSymbol:
        return caps.document_symbol;
    case LspRequestKind::PrepareRename:
        return caps.prepare_rename;
    case LspRequestKind::DocumentHighlight:
        return caps.document_highlight;
    case LspRequestKind::Rename:
        return caps.rename;
    case LspRequestKind::CodeAction:
        return caps.code_action;
    case LspRequestKind::CodeActionResolve:
        return caps.code_action_resolve && request.stored_json;
    case LspRequestKind::ExecuteCommand: {
        // Only commands the server declared are sent to it.
        if (!caps.execute_command || !request.text)
            return false;
        for (const std::string& command : caps.execute_commands) {
            if (command == *request.text)
                return true;
        }
        return false;
    }
    case LspRequestKind::TsserverRequest:
        return caps.execute_command;
    case LspRequestKind::SignatureHelp:
        return caps.signature_help.has_value();
    case LspRequestKind::SemanticTokensFull:
        // A request that carries text needs delta support on top of the legend and full support;
        // one without text does not.
        return caps.semantic_tokens_legend && caps.semantic_tokens_full &&
               (!request.text || caps.semantic_tokens_full_delta);
    case LspRequestKind::SemanticTokensRange:
        return caps.semantic_tokens_legend && caps.semantic_tokens_range;
    case LspRequestKind::InlineHints:
        return caps.inline_hints.has_value();
    case LspRequestKind::InlineHintResolve:
        // The optional holds a bool: a present `false` still allows hint requests above, but
        // resolving one needs `true`.
        return caps.inline_hints.value_or(false) && request.stored_json;
    }
    return false;
}

// The object is local to `writer_loop`, so its own members need no lock; what it reaches through
// `m_shared` is locked. Both constructor arguments are kept as references and must outlive it.
class WriterLoop {
public:
    WriterLoop(LspWriteStream& input, const std::shared_ptr<LspShared>& shared)
        : m_input(input)
        , m_shared(shared)
    {
    }

    // Sends the initialize text before reading the queue, so nothing can precede it. Returns
    // nothing on an ordinary end, or the error text when a write or a handler fails.
    std::optional<std::string> run(const std::string& initialize, LspQueueReceiver& queue)
    {
        if (Result<void> wrote = frame(initialize); !wrote)
            return wrote.failure().text();
        for (;;) {
            if (Result<void> flushed = send_due_changes(); !flushed)
                return flushed.failure().text();
            // The earliest due time bounds the wait. With changes due at 130 and 150, the wait
            // ends at 130 at the latest, and the next pass flushes the first.
            std::optional<LspClock::time_point> wake;
            for (const auto& [uri, change] : m_pending_changes)
                wake = wake ? std::min(*wake, change.due) : change.due;
            // The value is only a placeholder for `receive` to fill; it is not handled after a
            // timeout or a closed queue.
            LspOutbound message{outbound::Shutdown{}};
            QueueWait got = queue.receive(wake, message);
            if (got == QueueWait::TimedOut)
                continue;
            if (got == QueueWait::Closed)
                return std::nullopt;
            // Handlers rely on starting with an empty body, and a body still empty afterwards
            // means there is nothing to send. Text that must go ahead of the handler's own message
            // is framed directly instead.
            m_body.clear();
            Result<Step> step = std::visit([this](auto& m) { return handle(m); }, message);
            if (!step)
                return step.failure().text();
            if (!m_body.empty()) {
                if (Result<void> wrote = frame(m_body); !wrote)
                    return wrote.failure().text();
            }
            if (step.value() == Step::End)
                return std::nullopt;
        }
    }

private:
    // A document's whole text waiting to be sent. A newer full text for the same URI replaces it,
    // so versions in between never reach the server.
    struct PendingChange {
        core::Rope text;
        std::int32_t version = 0;
        LspClock::time_point due;
    };

    bool initialised() const { return m_caps.has_value(); }

    // The length counts the body's bytes, not its characters, and leaves out the header: a body of
    // `{}` gets `Content-Length: 2`.
    Result<void> frame(std::string_view body)
    {
        std::string head = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
        return m_input.write(head, body);
    }

    Result<void> write_full_change(const std::string& uri, const PendingChange& change)
    {
        std::string text;
        lsp_append_full_change(text, uri, change.version, change.text);
        return frame(text);
    }

    Result<void> send_due_changes()
    {
        // One reading of the clock serves the whole pass: at 120, a change due at 100 is written
        // and one due at 130 stays.
        LspClock::time_point now = LspClock::now();
        for (auto it = m_pending_changes.begin(); it != m_pending_changes.end();) {
            if (it->second.due > now) {
                ++it;
                continue;
            }
            PendingChange change = std::move(it->second);
            std::string uri = it->first;
            it = m_pending_changes.erase(it);
            QUORV_TRY_VOID(write_full_change(uri, change));
        }
        return {};
    }

    // Writes the URI's held change at once, whatever its due time; having none counts as success.
    // Handlers call it before text that depends on the document's content.
    Result<void> flush_change(const std::string& uri)
    {
        auto it = m_pending_changes.find(uri);
        if (it == m_pending_changes.end())
            return {};
        PendingChange change = std::move(it->second);
        m_pending_changes.erase(it);
        return write_full_change(uri, change);
    }

    // Document messages outside this window are dropped, not kept for later.
    bool documents_blocked() const { return m_shutting_down || !initialised(); }

    Result<Step> handle(outbound::Open& message)
    {
        if (!documents_blocked() && m_caps->sync_open_close)
            lsp_append_did_open(m_body, message.uri, message.language_id, message.version,
                                message.text);
        return Step::Continue;
    }

    Result<Step> handle(outbound::Change& message)
    {
        if (documents_blocked())
            return Step::Continue;
        SyncChange sync = m_caps->sync_change;
        if (sync == SyncChange::Full && message.full_text) {
            // Replacing the entry also restarts its hold-back, so a run of quick changes is sent
            // once, after the last of them has rested.
            m_pending_changes.insert_or_assign(
                message.uri, PendingChange{std::move(*message.full_text), message.version,
                                           LspClock::now() + m_shared->limits.hold_back});
        } else if (sync == SyncChange::Incremental && message.full_text) {
            lsp_append_full_change(m_body, message.uri, message.version, *message.full_text);
        } else if (sync == SyncChange::Incremental && !message.edits.empty()) {
            // The edits go out in the order given. The protocol applies each range to the text
            // left by the edit before it, so they must not be reordered.
            lsp_append_change_header(m_body, message.uri, message.version);
            bool first = true;
            for (const LspChangeEdit& edit : message.edits) {
                if (!first)
                    m_body.push_back(',');
                first = false;
                m_body.append(R"({"range":)");
                lsp_append_range(m_body, edit.range);
                m_body.append(R"(,"text":)");
                json_write_string(m_body, edit.text);
                m_body.push_back('}');
            }
            m_body.append("]}}");
        }
        return Step::Continue;
    }

    Result<Step> handle(outbound::Save& message)
    {
        if (documents_blocked())
            return Step::Continue;
        QUORV_TRY_VOID(flush_change(message.uri));
        if (m_caps->sync_save) {
            // An unset `sync_save` means no save notification, `false` one without text, and
            // `true` one with the text if the message has it.
            bool with_text = *m_caps->sync_save && message.text;
            lsp_append_did_save(m_body, message.uri, with_text ? &*message.text : nullptr);
        }
        return Step::Continue;
    }

    Result<Step> handle(outbound::Close& message)
    {
        if (documents_blocked())
            return Step::Continue;
        // Flushing first gives the server the final text and also empties the held entry, so no
        // change can follow the close.
        QUORV_TRY_VOID(flush_change(message.uri));
        if (m_caps->sync_open_close)
            lsp_append_did_close(m_body, message.uri);
        return Step::Continue;
    }

    Result<Step> handle(outbound::Request& message)
    {
        if (m_shutting_down)
            return Step::Continue;
        if (!initialised() || !server_takes(*m_caps, message.request)) {
            refuse(message.id);
            return Step::Continue;
        }
        std::optional<std::string> uri;
        {
            // Expiry removes entries under this same mutex. Either the entry is already gone and
            // nothing is sent, or it is marked as sent and a later expiry queues a cancel, which
            // is handled after this request.
            std::lock_guard lock(m_shared->state_mutex);
            auto it = m_shared->state.pending.find(message.id);
            if (it != m_shared->state.pending.end()) {
                it->second.sent = true;
                uri = it->second.uri;
            }
        }
        if (!uri)
            return Step::Continue;
        // The server has to see the latest text before it answers a question about it.
        QUORV_TRY_VOID(flush_change(*uri));
        lsp_append_request_text(m_body, message.id, *uri, message.request);
        return Step::Continue;
    }

    // A request the server cannot take ends at once as not sent.
    void refuse(std::int32_t id)
    {
        // The entry is taken out under the lock, so refusal and expiry cannot both post an outcome
        // for the same request. The event is posted after the lock is released.
        std::optional<LspPendingEntry> entry;
        bool emptied = false;
        {
            std::lock_guard lock(m_shared->state_mutex);
            auto it = m_shared->state.pending.find(id);
            if (it != m_shared->state.pending.end()) {
                entry = std::move(it->second);
                m_shared->state.pending.erase(it);
                emptied = m_shared->state.pending.empty();
            }
        }
        if (!entry)
            return;
        if (emptied)
            m_shared->state_changed.notify_all();
        m_shared->inbox.post(LspResponseEvent{id, std::move(entry->uri), entry->version,
                                              LspOutcome{LspOutcomeKind::NotSent, {}, 0, {}}});
    }

    Result<Step> handle(outbound::Cancel& message)
    {
        if (!m_shutting_down)
            lsp_append_cancel_text(m_body, message.id);
        return Step::Continue;
    }

    Result<Step> handle(outbound::Shutdown&)
    {
        if (m_shutting_down)
            return Step::Continue;
        // Held changes are discarded. Before the capabilities arrive only the flag is set, and the
        // initialize handler sends the shutdown text later.
        m_pending_changes.clear();
        if (initialised())
            m_body.append(lsp_shutdown_text);
        m_shutting_down = true;
        return Step::Continue;
    }

    Result<Step> handle(outbound::InitializeResult& message)
    {
        if (initialised())
            return Step::Continue;
        if (auto* error = std::get_if<std::string>(&message.result))
            return Failure::text(*error);
        m_caps = std::get<ServerCapabilities>(std::move(message.result));
        // Framed directly so that it precedes the shutdown or settings text left in `m_body`.
        QUORV_TRY_VOID(frame(lsp_initialized_text));
        bool cleared = false;
        {
            std::lock_guard lock(m_shared->state_mutex);
            LspClientState& state = m_shared->state;
            state.completion_resolve = m_caps->completion && m_caps->completion->resolve;
            // Once a stop is requested the deadline limits how long the server may take to go, so
            // a late initialize answer must not clear it.
            if (!state.stop_requested) {
                cleared = state.lifecycle_deadline.has_value();
                state.lifecycle_deadline.reset();
            }
        }
        // Wakes `watch_thread`, which may be sleeping until the deadline just removed.
        if (cleared)
            m_shared->state_changed.notify_all();
        // A shutdown asked for during the handshake goes out now, and the capabilities are not
        // posted to the inbox.
        if (m_shutting_down) {
            m_body.append(lsp_shutdown_text);
            return Step::Continue;
        }
        std::optional<std::string> settings;
        {
            std::lock_guard lock(m_shared->settings_mutex);
            settings = m_shared->settings;
        }
        if (settings)
            lsp_append_settings_text(m_body, settings);
        m_shared->inbox.post(*m_caps);
        return Step::Continue;
    }

    Result<Step> handle(outbound::ShutdownResult& message)
    {
        // Exit follows only the answer to a shutdown, and only once; an error in that answer ends
        // the loop as a failure.
        if (!m_shutting_down || !initialised() || m_exit_sent)
            return Step::Continue;
        if (message.error)
            return Failure::text(*message.error);
        m_body.append(lsp_exit_text);
        m_exit_sent = true;
        return Step::Continue;
    }

    Result<Step> handle(outbound::Reply& message)
    {
        // Unlike notifications, replies to the server still go out while it is shutting down,
        // until exit has been sent.
        if (!m_exit_sent)
            m_body = std::move(message.text);
        return Step::Continue;
    }

    Result<Step> handle(outbound::ApplyEditReply& message)
    {
        if (m_exit_sent)
            return Step::Continue;
        while (!m_pending_changes.empty())
            QUORV_TRY_VOID(flush_change(m_pending_changes.begin()->first));
        lsp_append_apply_edit_reply(m_body, message.id, message.failure_reason);
        return Step::Continue;
    }

    Result<Step> handle(outbound::Notification& message)
    {
        if (!documents_blocked())
            m_body = std::move(message.text);
        return Step::Continue;
    }

    Result<Step> handle(outbound::SettingsChanged&)
    {
        if (documents_blocked())
            return Step::Continue;
        std::optional<std::string> settings;
        {
            std::lock_guard lock(m_shared->settings_mutex);
            settings = m_shared->settings;
        }
        // An empty optional is passed on too, whereas the initialize handler sends settings only
        // if there are some.
        lsp_append_settings_text(m_body, settings);
        return Step::Continue;
    }

    Result<Step> handle(outbound::OutputEnded& message)
    {
        // A given error always fails the session. Without one, output that ends before exit was
        // sent is a failure too, unless `stopped` says the end was asked for, as when
        // `watch_thread` kills a server slow to stop.
        if (message.error)
            return Failure::text(*message.error);
        if (!m_exit_sent && !message.stopped)
            return Failure::text("Language server closed its output");
        return Step::End;
    }

    LspWriteStream& m_input;
    const std::shared_ptr<LspShared>& m_shared;
    // Empty until the initialize result arrives, which makes it the initialised flag as well.
    std::optional<ServerCapabilities> m_caps;
    bool m_shutting_down = false;
    bool m_exit_sent = false;
    // Keyed by URI, so a document has at most one held change.
    std::map<std::string, PendingChange> m_pending_changes;
    std::string m_body;
};

} // namespace

std::optional<std::string> writer_loop(LspWriteStream& input, const std::string& initialize,
                                       LspQueueReceiver& queue,
                                       const std::shared_ptr<LspShared>& shared)
{
    WriterLoop loop(input, shared);
    std::optional<std::string> error = loop.run(initialize, queue);
    // Closed after a failure as well as after an ordinary end, so the server gets no more input
    // either way.
    input.close();
    return error;
}

} // namespace quorv::lsp::detail
