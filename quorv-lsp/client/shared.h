#pragma once

#include "quorv-core/text/rope.h"
#include "quorv-lsp/client/inbox.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

// The record a session's threads and the client handle share, and the writer queue between
// them.

namespace quorv::lsp {

using LspClock = std::chrono::steady_clock;

/// The time limits of a session. Tests shorten them; the application keeps the defaults.
struct LspTimeLimits {
    /// From the client's creation until the initialize answer.
    std::chrono::milliseconds initialize{15000};
    /// From a stop, or from the writer's end, until the process is gone.
    std::chrono::milliseconds stop{3000};
    /// How long full-text changes wait for the document to go quiet.
    std::chrono::milliseconds hold_back{120};
};

/// One request in flight.
struct LspPendingEntry {
    std::string uri;
    std::uint64_t version = 0;
    LspClock::time_point deadline;
    LspRequestKind kind = LspRequestKind::Hover;
    bool sent = false;
};

/// How the writer loop stands, as the watch thread reads it.
enum class WriterOutcome : std::uint8_t {
    Failed = 0,
    Clean = 1,
    Running = 2,
};

/// Guarded by `LspShared::state_mutex`.
struct LspClientState {
    std::optional<std::uint32_t> process_id;
    std::optional<LspClock::time_point> lifecycle_deadline;
    std::unordered_map<std::int32_t, LspPendingEntry> pending;
    bool stop_requested = false;
    bool exited = false;
    bool completion_resolve = false;
    bool stderr_closed = false;
    /// The reader has posted its last message.
    bool reader_ended = false;
    WriterOutcome writer_outcome = WriterOutcome::Running;
};

/// The retained end of the server's standard error.
inline constexpr std::size_t lsp_stderr_tail_max = 65536;

struct LspShared {
    LspShared(LspWake wake, LspTimeLimits limits)
        : inbox(std::move(wake))
        , limits(limits)
    {
    }

    LspInbox inbox;
    const LspTimeLimits limits;

    std::mutex state_mutex;
    LspClientState state;
    /// Every change that ends a wait of the watch thread is announced here.
    std::condition_variable state_changed;

    std::mutex stderr_mutex;
    std::string stderr_tail;

    std::mutex settings_mutex;
    std::optional<std::string> settings;
};

/// An edit of an incremental change, positions in the server's encoding.
struct LspChangeEdit {
    LspRange range;
    std::string text;
};

namespace outbound {
struct Open {
    std::string uri;
    std::string language_id;
    std::int32_t version = 0;
    core::Rope text;
};
struct Change {
    std::string uri;
    std::int32_t version = 0;
    /// The whole text, or else the edits.
    std::optional<core::Rope> full_text;
    std::vector<LspChangeEdit> edits;
};
struct Save {
    std::string uri;
    std::optional<core::Rope> text;
};
struct Close {
    std::string uri;
};
struct Request {
    std::int32_t id = 0;
    LspRequest request;
};
struct Cancel {
    std::int32_t id = 0;
};
struct Shutdown {};
struct InitializeResult {
    /// The capabilities, or the error text.
    std::variant<ServerCapabilities, std::string> result;
};
struct ShutdownResult {
    std::optional<std::string> error;
};
struct Reply {
    std::string text;
};
struct ApplyEditReply {
    std::string id;
    std::optional<std::string> failure_reason;
};
struct Notification {
    std::string text;
};
struct SettingsChanged {};
struct OutputEnded {
    std::optional<std::string> error;
    /// The server was killed after a stop: the session ends without error.
    bool stopped = false;
};
} // namespace outbound

/// One message for the writer loop, the only writer of the server's input.
using LspOutbound = std::variant<outbound::Open, outbound::Change, outbound::Save, outbound::Close,
                                 outbound::Request, outbound::Cancel, outbound::Shutdown,
                                 outbound::InitializeResult, outbound::ShutdownResult,
                                 outbound::Reply, outbound::ApplyEditReply, outbound::Notification,
                                 outbound::SettingsChanged, outbound::OutputEnded>;

namespace detail {
struct WriterQueueState {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<LspOutbound> queue;
    std::size_t senders = 0;
    bool receiver_gone = false;
};
} // namespace detail

/// A sending end of the writer queue. Copies are further senders; the receiver learns when
/// the last one has gone.
class LspQueueSender {
public:
    explicit LspQueueSender(std::shared_ptr<detail::WriterQueueState> state);
    LspQueueSender(const LspQueueSender& other);
    LspQueueSender(LspQueueSender&& other) noexcept;
    LspQueueSender& operator=(const LspQueueSender&) = delete;
    LspQueueSender& operator=(LspQueueSender&&) = delete;
    ~LspQueueSender();

    /// False when the writer has gone; the message is dropped then.
    bool send(LspOutbound message) const;

private:
    std::shared_ptr<detail::WriterQueueState> m_state;
};

/// What a receive gave.
enum class QueueWait : std::uint8_t {
    Message,
    TimedOut,
    /// Every sender has gone and nothing is left.
    Closed,
};

/// The writer loop's end of the queue. Dropping it makes later sends fail.
class LspQueueReceiver {
public:
    LspQueueReceiver();
    LspQueueReceiver(LspQueueReceiver&&) noexcept = default;
    LspQueueReceiver& operator=(LspQueueReceiver&&) noexcept = default;
    ~LspQueueReceiver();

    LspQueueSender sender() const { return LspQueueSender(m_state); }
    /// Waits until a message, `deadline` (none: no limit) or the last sender's end.
    QueueWait receive(std::optional<LspClock::time_point> deadline, LspOutbound& out);

private:
    std::shared_ptr<detail::WriterQueueState> m_state;
};

} // namespace quorv::lsp
