#pragma once

#include "quorv-backend/io_error.h"
#include "quorv-backend/remote/wire.h"
#include "quorv-backend/target.h"
#include "quorv-backend/unique_fd.h"
#include "quorv-core/guarded.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <unordered_map>

namespace quorv::backend {

/// One received frame, handed to the request it belongs to.
struct ReplyMessage {
    std::string payload;
    std::uint32_t id = 0;
    std::uint8_t kind = 0;
};

namespace detail {
/// The replies of one request that its receiver has not taken yet.
struct ReplyQueueState {
    std::deque<ReplyMessage> messages;
    bool closed = false;
};
using ReplyQueue = WaitableGuarded<ReplyQueueState>;
} // namespace detail

/// The sending end of a request's replies, kept in the request table. Dropping it closes the
/// channel, which its receiver sees once the queued messages are taken.
class ReplySender {
public:
    explicit ReplySender(std::shared_ptr<detail::ReplyQueue> queue)
        : m_queue(std::move(queue))
    {
    }
    ReplySender(ReplySender&&) = default;
    ReplySender& operator=(ReplySender&& other) noexcept;
    ReplySender(const ReplySender&) = delete;
    ReplySender& operator=(const ReplySender&) = delete;
    ~ReplySender();

    void send(ReplyMessage message) const;
    /// The queue itself, for sending without giving up this end.
    std::shared_ptr<detail::ReplyQueue> queue() const { return m_queue; }

private:
    void close();
    std::shared_ptr<detail::ReplyQueue> m_queue;
};

/// Yields the replies of one request in arrival order.
class ReplyReceiver {
public:
    explicit ReplyReceiver(std::shared_ptr<detail::ReplyQueue> queue)
        : m_queue(std::move(queue))
    {
    }

    /// The next message; none once the channel is closed and empty.
    std::optional<ReplyMessage> receive();

    enum class Wait : std::uint8_t {
        Message,
        TimedOut,
        Closed,
    };
    /// Waits at most `timeout`; fills `out` when a message came.
    Wait receive_for(std::chrono::milliseconds timeout, ReplyMessage& out);

private:
    std::shared_ptr<detail::ReplyQueue> m_queue;
};

/// How the keep-alive watches a silent host: a ping after `interval` of silence while requests
/// wait, the stall signal after `stall_after`.
struct KeepAliveTiming {
    std::chrono::milliseconds interval{5000};
    std::chrono::milliseconds stall_after{20000};
};

/// What the keep-alive remembers between its rounds.
struct KeepAliveState {
    bool ping_outstanding = false;
    std::chrono::steady_clock::time_point ping_time{};
};

enum class KeepAliveAction : std::uint8_t {
    None,
    Ping,
    /// Raise the stalled flag, then ping again.
    StallAndPing,
};

/// One keep-alive round: with requests pending, a ping once the host has been silent for the
/// interval, further pings while it stays silent, and the stall signal after `stall_after`.
/// A frame that arrived after the ping counts as its answer.
KeepAliveAction keep_alive_step(KeepAliveState& state, bool pending,
                                std::chrono::steady_clock::time_point activity,
                                std::chrono::steady_clock::time_point now,
                                const KeepAliveTiming& timing);

/// The requests of a connection that wait for replies.
struct RequestTable {
    std::unordered_map<std::uint32_t, ReplySender> pending;
    std::uint32_t next_id = 0;
    bool lost = false;
};

/// The frames going to the host, one at a time. A write may block on a full pipe while it holds
/// the lock, so this lock is never taken together with another one.
class SerialFrameWriter {
public:
    explicit SerialFrameWriter(UniqueFd pipe)
        : m_writer(std::in_place, std::move(pipe))
    {
    }

    /// Writes one frame; fails with the lost-connection error once the pipe is closed.
    IoResult<void> write(std::uint8_t kind, std::uint32_t id, std::string_view payload);
    /// Closes the pipe unless a write holds it: a writer blocked on a full pipe keeps it, and
    /// its next write finds the connection lost.
    void close_unless_busy();

private:
    std::mutex m_mutex;
    std::optional<FrameWriter> m_writer;
};

/// The state a connection shares with its reader and keep-alive threads and its users. The
/// activity time is locked either alone or inside the request table's lock.
struct RemoteShared {
    RemoteShared(UniqueFd stdin_pipe, pid_t child_pid, KeepAliveTiming keep_alive_timing);

    /// Sets the stalled flag; calls the stall handler when the value changed.
    void set_stalled(bool value);
    bool is_lost() const;

    Guarded<RequestTable> requests;
    SerialFrameWriter writer;
    /// Called once when the connection ends other than by shut-down.
    Guarded<std::function<void()>> lost_handler;
    /// When the host last sent a frame, or when a request went to a host with none pending.
    Guarded<std::chrono::steady_clock::time_point> activity;
    Guarded<std::function<void()>> stall_handler;
    /// The child process, until someone takes it to end and reap it.
    Guarded<std::optional<pid_t>> child;

    std::atomic<bool> shutting_down{false};
    std::atomic<bool> stalled{false};
    const KeepAliveTiming timing;
};

/// Windows host through cmd (0), through PowerShell (1), with a POSIX layer (2), POSIX (255).
enum class HostOsKind : std::uint8_t {
    WindowsCmd = 0,
    WindowsPowerShell = 1,
    WindowsPosix = 2,
    Posix = 255,
    NoConnection = 254,
};

/// A running connection: the shared state, its reader and keep-alive threads and the host's
/// kind. Shared by all its users; dropping the last reference shuts it down on another thread.
class RemoteConnection {
public:
    RemoteConnection(std::shared_ptr<RemoteShared> shared, HostOsKind host_kind);
    ~RemoteConnection();
    RemoteConnection(const RemoteConnection&) = delete;
    RemoteConnection& operator=(const RemoteConnection&) = delete;

    RemoteShared& shared() const { return *m_shared; }
    const std::shared_ptr<RemoteShared>& shared_ptr() const { return m_shared; }
    HostOsKind host_kind() const { return m_host_kind.load(); }
    void set_host_kind(HostOsKind kind) { m_host_kind.store(kind); }

private:
    friend IoResult<std::shared_ptr<RemoteConnection>>
    remote_conn_new(pid_t child, UniqueFd stdin_pipe, BufferedFdReader stdout_reader,
                    KeepAliveTiming timing);

    std::shared_ptr<RemoteShared> m_shared;
    std::jthread m_reader;
    std::jthread m_keep_alive;
    std::atomic<HostOsKind> m_host_kind;
};

/// Builds a connection over a started child whose standard input and output carry the frames,
/// and starts its reader and keep-alive threads. The connection owns the child and waits for
/// it; a `child` of 0 or less means the pipes lead to no child of ours. The reader that read the
/// deploy handshake is handed over so that no byte read after it is lost.
IoResult<std::shared_ptr<RemoteConnection>> remote_conn_new(pid_t child, UniqueFd stdin_pipe,
                                                            BufferedFdReader stdout_reader,
                                                            KeepAliveTiming timing = {});

/// The hello request: fails unless the host speaks protocol version 3.
IoResult<void> remote_check_version(RemoteShared& shared);

/// Writes one frame (under an earlier request's id for the id-sharing opcodes).
IoResult<void> frame_write(RemoteShared& shared, std::uint8_t kind, std::uint32_t id,
                           std::string_view payload);

struct SentRequest {
    std::uint32_t id = 0;
    ReplyReceiver replies;
};

/// Starts a request under a fresh id; payloads over 1 MiB go ahead in continuation frames.
IoResult<SentRequest> remote_send_request(RemoteShared& shared, Opcode opcode,
                                          std::string_view payload);

/// Removes a request from the request table, so that no further replies reach it.
void remote_forget_request(RemoteShared& shared, std::uint32_t id);

/// Forgets a request when it goes out of scope, so that an early return keeps later replies of a
/// streamed request from piling up.
struct ForgetRequestOnExit {
    RemoteShared& shared;
    std::uint32_t id;
    ~ForgetRequestOnExit() { remote_forget_request(shared, id); }
};

/// A request with exactly one reply; returns the final reply's payload.
IoResult<std::string> remote_call(const RemoteConnection& connection, Opcode opcode,
                                  std::string_view payload);

/// The verdict on one message: the payload of a final reply, the error of an error reply,
/// "unknown reply" otherwise.
IoResult<std::string> remote_reply_check(ReplyMessage message);

/// The client's own connection errors: 0 lost (broken pipe), 1 missing (not connected).
IoError remote_conn_error(std::uint8_t which);

/// Installs the function that gives the texts of `remote_conn_error` (null restores the fixed
/// English texts).
void remote_set_error_text_hook(std::function<std::string(std::uint8_t)> hook);

/// Marks (or unmarks) the calling thread as one that must never wait for a host. Until a thread
/// is set here, the event-loop thread of quorv-core counts as marked.
void remote_mark_ui_thread(bool value = true);
/// Whether remote lookups on the calling thread are refused with kind would block.
bool remote_ui_thread_marked();

/// Lifts the calling thread's marker for one scope, for a call site on the event-loop thread
/// that must make one remote call.
class RemoteMarkerLift {
public:
    RemoteMarkerLift();
    ~RemoteMarkerLift();
    RemoteMarkerLift(const RemoteMarkerLift&) = delete;
    RemoteMarkerLift& operator=(const RemoteMarkerLift&) = delete;

private:
    bool m_saved;
};

void remote_conn_register(const RemoteTarget& target, std::shared_ptr<RemoteConnection> connection);
IoResult<std::shared_ptr<RemoteConnection>> remote_conn_lookup(const RemoteTarget& target);
bool remote_is_connected(const RemoteTarget& target);
bool remote_is_stalled(const RemoteTarget& target);
HostOsKind remote_host_os(const RemoteTarget& target);
/// Removes the target's connection and shuts it down on another thread.
void remote_disconnect(const RemoteTarget& target);
void remote_disconnect_all();
/// Runs a job that may wait on dying processes (shut-downs, reaping) on a short-lived thread,
/// so that the caller never waits; `remote_wait_shutdowns` joins it.
void remote_start_background_close(std::function<void()> job);
/// Waits for every shut-down started so far (for the end of the program and for tests).
void remote_wait_shutdowns();

/// Installs the one-shot handler called when the connection ends other than by shut-down.
void remote_conn_set_lost_handler(RemoteShared& shared, std::function<void()> handler);
/// Installs the handler called whenever the stalled flag changes.
void remote_conn_set_stall_handler(RemoteShared& shared, std::function<void()> handler);

/// Fails every pending request and marks the connection lost; never waits for the writer.
void remote_conn_fail_all(RemoteShared& shared);
/// Takes the connection's child process out, for the caller to end and reap; none once someone
/// else has taken it.
std::optional<pid_t> remote_conn_take_child(RemoteShared& shared);
/// The orderly end: closes the host's input, gives the child 3 s, then SIGTERM, then SIGKILL.
void remote_conn_shutdown(RemoteShared& shared);

} // namespace quorv::backend
