/*
 * Carries requests to a child process over its standard input and hands back the replies read from
 * its standard output. `remote_send_request` enters a request in a table under its id and writes
 * its frames; the reader thread finds the request by that id and pushes each reply into its queue,
 * where the caller waits. A second thread pings while requests are open and reports a stall. When
 * the connection ends, `remote_conn_fail_all` marks the table lost and closes the remaining
 * queues, which wakes the waiting callers. A registry holds the connections by target, and slow
 * shut-downs run on their own threads.
 */
#include "quorv-backend/remote/connection.h"

#include "quorv-backend/remote/child.h"
#include "quorv-backend/remote/forward.h"
#include "quorv-core/guarded.h"
#include "quorv-core/thread.h"

#include <csignal>
#include <stop_token>
#include <sys/wait.h>
#include <vector>

namespace quorv::backend {

namespace {

using Clock = std::chrono::steady_clock;

// -1 means that nothing was set on this thread, and the event loop is asked instead; 0 and 1 are
// explicit answers that override it.
thread_local int t_ui_marker = -1;

void queue_push(detail::ReplyQueue& queue, ReplyMessage message)
{
    queue.update([&message](detail::ReplyQueueState& state) {
        state.messages.push_back(std::move(message));
    });
}

// Waiters wake for a message or for the close. `take_reply` looks at the messages first, so
// replies queued before the close are still delivered, and only an empty closed queue yields none.
bool has_reply_or_closed(const detail::ReplyQueueState& state)
{
    return !state.messages.empty() || state.closed;
}

std::optional<ReplyMessage> take_reply(detail::ReplyQueueState& state)
{
    if (state.messages.empty())
        return std::nullopt;
    ReplyMessage message = std::move(state.messages.front());
    state.messages.pop_front();
    return message;
}

// `done` is set after the job has run, so joining a thread whose flag is set takes hardly any
// time.
struct ClosingThread {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
};

// Process-wide state of the connections. The members are torn down in the destructor's body,
// while all of them are still alive: dropping the registered connections starts closing
// threads, and those are joined last.
struct Globals {
    // Guards `registry`. Connections are moved out under it and dropped after it is released,
    // because their destructor does further work and starts threads.
    std::mutex registry_mutex;
    std::unordered_map<RemoteTarget, std::shared_ptr<RemoteConnection>> registry;
    Guarded<std::vector<ClosingThread>> closing;
    Guarded<std::function<std::string(std::uint8_t)>> error_text;

    ~Globals()
    {
        // The registry is emptied under the lock, but the connections die at `clear`, outside it.
        // The closing threads this starts are in the list by the time `remote_wait_shutdowns`
        // runs.
        std::unordered_map<RemoteTarget, std::shared_ptr<RemoteConnection>> taken;
        {
            std::lock_guard lock(registry_mutex);
            taken.swap(registry);
        }
        taken.clear();
        remote_wait_shutdowns();
    }
};

Globals& globals()
{
    static Globals s_globals;
    return s_globals;
}

} // namespace

// Shut-downs may take seconds; they run on their own threads, which are joined once done.
void remote_start_background_close(std::function<void()> job)
{
    // Shared by the thread and its list entry, so the flag stays valid whichever of them goes
    // first.
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto started = spawn_thread("quorv-remote-close", [job, done]() {
        job();
        done->store(true);
    });
    std::vector<ClosingThread> finished;
    // Without a thread the job runs here and the caller waits for it. That works because the
    // lambda above took a copy of `job`.
    if (!started.ok()) {
        job();
    } else {
        globals().closing.with_lock([&](std::vector<ClosingThread>& list) {
            // Each new shut-down also collects the threads that have finished, so the list doesn't
            // grow without end. A job that starts another shut-down never joins itself, since its
            // own flag is not set yet.
            std::erase_if(list, [&finished](ClosingThread& entry) {
                if (!entry.done->load())
                    return false;
                finished.push_back(std::move(entry));
                return true;
            });
            list.push_back(ClosingThread{std::move(started).value(), done});
        });
    }
    // Joined after the list's lock is released, so that other shut-downs can be added meanwhile.
    for (ClosingThread& entry : finished)
        entry.thread.join();
}

namespace {

// True once the child has ended and been reaped within `limit`.
bool child_ends_within(pid_t pid, std::chrono::milliseconds limit)
{
    // An end without a status counts as well: the child is then no longer ours to wait for.
    return wait_child_exit_until(pid, Clock::now() + limit).has_value();
}

// Sends one request and blocks, without a time limit, until its first message comes or its queue
// is closed. It suits requests answered by a single final or error frame; `remote_reply_check`
// turns the other kinds into a failure.
IoResult<std::string> call_on(RemoteShared& shared, Opcode opcode, std::string_view payload)
{
    QUORV_TRY(SentRequest request, remote_send_request(shared, opcode, payload));
    std::optional<ReplyMessage> message = request.replies.receive();
    if (!message)
        return remote_conn_error(0);
    return remote_reply_check(std::move(*message));
}

// Reads frames until the end of input or a read error and passes each to the request with its id.
// For replies Partial, Partial, Final to id 7, the first two leave the entry in the table, and the
// third removes it, is delivered and then closes the queue.
void reader_loop(const std::shared_ptr<RemoteShared>& shared, BufferedFdReader& reader)
{
    for (;;) {
        IoResult<std::optional<Frame>> next = read_frame(reader);
        if (!next.ok() || !next->has_value())
            break;
        Frame frame = std::move(**next);
        // Stored before the stall is cleared, so that a keep-alive step coming right after it sees
        // the fresh time and doesn't report the stall again.
        shared->activity.with_lock([](Clock::time_point& activity) { activity = Clock::now(); });
        shared->set_stalled(false);
        auto kind = static_cast<ReplyKind>(frame.kind);
        // Other kinds, unknown ones included, end the request.
        bool keep = kind == ReplyKind::Partial || kind == ReplyKind::Prompt;
        std::shared_ptr<detail::ReplyQueue> open_queue;
        std::optional<ReplySender> final_sender;
        shared->requests.with_lock([&](RequestTable& table) {
            auto found = table.pending.find(frame.id);
            // No entry means that the request was forgotten or failed in the meantime; the frame
            // is dropped.
            if (found == table.pending.end())
                return;
            if (keep) {
                // Only the queue is taken out under the lock; the push, which wakes the waiter,
                // happens after it.
                open_queue = found->second.queue();
            } else {
                final_sender.emplace(std::move(found->second));
                table.pending.erase(found);
            }
        });
        ReplyMessage message{std::move(frame.payload), frame.id, frame.kind};
        if (open_queue)
            queue_push(*open_queue, std::move(message));
        else if (final_sender)
            final_sender->send(std::move(message));
    }
}

// Runs the reader loop and then cleans up. If no shut-down was under way, the connection was lost:
// this thread kills and reaps the child itself and runs the lost handler.
void reader_thread(std::shared_ptr<RemoteShared> shared, BufferedFdReader reader)
{
    reader_loop(shared, reader);
    bool orderly = shared->shutting_down.load();
    remote_conn_fail_all(*shared);
    if (!orderly) {
        // Only the one who takes the process id out may kill and reap. A shut-down running at the
        // same time finds it gone and leaves the process alone.
        if (std::optional<pid_t> child = remote_conn_take_child(*shared)) {
            ::kill(*child, SIGKILL);
            wait_child_exit(*child);
        }
        // Taken out rather than copied, so an installed handler runs at most once, and it runs
        // without the lock held.
        std::function<void()> handler = shared->lost_handler.with_lock(
            [](std::function<void()>& installed) { return std::exchange(installed, nullptr); });
        if (handler)
            handler();
    }
    reader.close();
}

// The receiver is dropped at once, but the table entry stays until the answer or the end of the
// connection removes it. An unanswered ping therefore counts as a pending request.
void send_ping(RemoteShared& shared)
{
    // Only the arrival of some frame counts; the reply itself is not awaited.
    [[maybe_unused]] IoResult<SentRequest> ping = remote_send_request(shared, Opcode::Ping, {});
}

// Wakes once per interval and acts on what `keep_alive_step` decides. It holds only a weak
// reference between rounds, so it doesn't keep the shared state alive, and it ends on a stop
// request or once the connection is lost.
void keep_alive_thread(std::stop_token stop, std::weak_ptr<RemoteShared> weak,
                       KeepAliveTiming timing)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    KeepAliveState state;
    for (;;) {
        {
            std::unique_lock lock(mutex);
            // Nobody notifies this condition; the wait ends after the interval or at once on a
            // stop request, which a plain sleep would not notice.
            wake.wait_for(lock, stop, timing.interval, [] { return false; });
        }
        if (stop.stop_requested())
            return;
        std::shared_ptr<RemoteShared> shared = weak.lock();
        if (!shared)
            return;
        auto [lost, pending] = shared->requests.with_lock([](const RequestTable& table) {
            return std::pair(table.lost, !table.pending.empty());
        });
        if (lost)
            return;
        Clock::time_point activity =
            shared->activity.with_lock([](Clock::time_point value) { return value; });
        switch (keep_alive_step(state, pending, activity, Clock::now(), timing)) {
        case KeepAliveAction::None:
            break;
        case KeepAliveAction::StallAndPing:
            // Reported before the ping is sent, because that write can block while the pipe to the
            // child is full.
            shared->set_stalled(true);
            send_ping(*shared);
            break;
        case KeepAliveAction::Ping:
            send_ping(*shared);
            break;
        }
    }
}

} // namespace

// Decides one round from the times alone. Take an interval of 5 s, a stall limit of 15 s and a
// request at 0 with no answer: the rounds at 5 and 10 ping, and the one at 15 reports the stall.
// Had a frame come at 7, the ping sent at 5 would count as answered and the round at 10 would do
// nothing.
KeepAliveAction keep_alive_step(KeepAliveState& state, bool pending,
                                std::chrono::steady_clock::time_point activity,
                                std::chrono::steady_clock::time_point now,
                                const KeepAliveTiming& timing)
{
    // With no request open, silence is normal, so the old ping is forgotten as well.
    if (!pending) {
        state.ping_outstanding = false;
        return KeepAliveAction::None;
    }
    auto elapsed = now - activity;
    // Any frame since the ping was sent proves that the connection lives, not just the ping's own
    // reply.
    if (state.ping_outstanding && activity >= state.ping_time)
        state.ping_outstanding = false;
    if (!state.ping_outstanding) {
        if (elapsed < timing.interval)
            return KeepAliveAction::None;
        state.ping_outstanding = true;
        // Set for the first ping of a silent stretch only; the repeated pings below leave it
        // unchanged.
        state.ping_time = now;
        return KeepAliveAction::Ping;
    }
    if (elapsed >= timing.stall_after)
        return KeepAliveAction::StallAndPing;
    if (elapsed >= timing.interval)
        return KeepAliveAction::Ping;
    return KeepAliveAction::None;
}

// Closes the queue held so far before taking over the other one, so that its receiver doesn't wait
// forever.
ReplySender& ReplySender::operator=(ReplySender&& other) noexcept
{
    if (this != &other) {
        close();
        m_queue = std::move(other.m_queue);
    }
    return *this;
}

ReplySender::~ReplySender()
{
    close();
}

// Wakes the receiver with the closed mark and lets go of the queue. A second call, or one on a
// moved-from sender, does nothing.
void ReplySender::close()
{
    if (!m_queue)
        return;
    m_queue->update([](detail::ReplyQueueState& state) { state.closed = true; });
    m_queue.reset();
}

void ReplySender::send(ReplyMessage message) const
{
    if (m_queue)
        queue_push(*m_queue, std::move(message));
}

std::optional<ReplyMessage> ReplyReceiver::receive()
{
    return m_queue->wait(has_reply_or_closed, take_reply);
}

// Fills `out` only when it returns `Message`. `Closed` means that no further message will come,
// while after `TimedOut` the caller may wait again.
ReplyReceiver::Wait ReplyReceiver::receive_for(std::chrono::milliseconds timeout, ReplyMessage& out)
{
    return m_queue->wait_until(Clock::now() + timeout, has_reply_or_closed,
                               [&out](detail::ReplyQueueState& state, bool ready) {
                                   if (!ready)
                                       return Wait::TimedOut;
                                   std::optional<ReplyMessage> message = take_reply(state);
                                   if (!message)
                                       return Wait::Closed;
                                   out = std::move(*message);
                                   return Wait::Message;
                               });
}

IoResult<void> SerialFrameWriter::write(std::uint8_t kind, std::uint32_t id,
                                        std::string_view payload)
{
    // Held for the whole frame, so frames from several threads never mix. Between two frames of
    // one request another's may come, which is why each carries its id.
    std::lock_guard lock(m_mutex);
    if (!m_writer)
        return remote_conn_error(0);
    return m_writer->write(kind, id, payload);
}

// Never waits: the lock's holder may be stuck writing to a full pipe. In that case the writer
// stays, and a later `remote_conn_fail_all` tries again.
void SerialFrameWriter::close_unless_busy()
{
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (lock.owns_lock())
        m_writer.reset();
}

RemoteShared::RemoteShared(UniqueFd stdin_pipe, pid_t child_pid, KeepAliveTiming keep_alive_timing)
    : writer(std::move(stdin_pipe))
    , activity(Clock::now())
    , child(child_pid > 0 ? std::optional<pid_t>(child_pid) : std::nullopt)
    , timing(keep_alive_timing)
{
}

void RemoteShared::set_stalled(bool value)
{
    // The exchange lets only the caller that really changes the value go on, so the handler runs
    // once per change, both when a stall begins and when it ends.
    if (stalled.exchange(value) == value)
        return;
    // Called outside the lock, so that the handler may itself look at the connection.
    std::function<void()> handler =
        stall_handler.with_lock([](const std::function<void()>& installed) { return installed; });
    if (handler)
        handler();
}

bool RemoteShared::is_lost() const
{
    return requests.with_lock([](const RequestTable& table) { return table.lost; });
}

RemoteConnection::RemoteConnection(std::shared_ptr<RemoteShared> shared, HostOsKind host_kind)
    : m_shared(std::move(shared))
    , m_host_kind(host_kind)
{
}

// Fails the open requests at once and leaves the slow part to a closing thread. Joining here would
// deadlock if a handler on the reader or keep-alive thread dropped the last reference.
RemoteConnection::~RemoteConnection()
{
    // Set first, so that the reader takes the coming end of input for an orderly one and doesn't
    // run the lost handler.
    m_shared->shutting_down.store(true);
    remote_conn_fail_all(*m_shared);
    auto shared = m_shared;
    // The threads sit behind shared pointers because a `std::function` needs a copyable lambda.
    auto reader = std::make_shared<std::jthread>(std::move(m_reader));
    auto keep_alive = std::make_shared<std::jthread>(std::move(m_keep_alive));
    remote_start_background_close([shared, reader, keep_alive]() {
        // The child goes before the joins: its end closes the pipes, which frees a reader waiting
        // for input and a ping stuck in a write.
        remote_conn_shutdown(*shared);
        if (std::optional<pid_t> child = remote_conn_take_child(*shared))
            wait_child_exit(*child);
        if (keep_alive->joinable()) {
            keep_alive->request_stop();
            keep_alive->join();
        }
        if (reader->joinable())
            reader->join();
    });
}

// Takes over the child and both pipe ends and starts the two threads. The reader holds the shared
// state until its loop ends; the keep-alive thread gets just a weak reference.
IoResult<std::shared_ptr<RemoteConnection>> remote_conn_new(pid_t child, UniqueFd stdin_pipe,
                                                            BufferedFdReader stdout_reader,
                                                            KeepAliveTiming timing)
{
    auto shared = std::make_shared<RemoteShared>(std::move(stdin_pipe), child, timing);
    auto connection = std::make_shared<RemoteConnection>(shared, HostOsKind::Posix);
    auto reader_state = std::make_shared<BufferedFdReader>(std::move(stdout_reader));
    auto reader = spawn_thread("quorv-remote-read", [shared, reader_state]() {
        reader_thread(shared, std::move(*reader_state));
    });
    // Returning an error from here on drops `connection`, whose destructor shuts the child down
    // and joins a thread already stored in it.
    if (!reader.ok())
        return IoError(IoErrorKind::Other, reader.failure().debug_string());
    connection->m_reader = std::move(reader).value();
    std::weak_ptr<RemoteShared> weak = shared;
    auto keep_alive = spawn_thread("quorv-remote-ping", [weak, timing](std::stop_token stop) {
        keep_alive_thread(std::move(stop), weak, timing);
    });
    if (!keep_alive.ok())
        return IoError(IoErrorKind::Other, keep_alive.failure().debug_string());
    connection->m_keep_alive = std::move(keep_alive).value();
    return connection;
}

// Sends this side's protocol version and expects the same number back; an older and a newer one
// are refused alike.
IoResult<void> remote_check_version(RemoteShared& shared)
{
    WireWriter payload;
    payload.u32(remote_protocol_version);
    QUORV_TRY(std::string reply, call_on(shared, Opcode::Hello, payload.data()));
    WireCursor cursor(reply);
    QUORV_TRY(std::uint32_t version, cursor.u32());
    if (version != remote_protocol_version)
        return IoError(IoErrorKind::Unsupported, "protocol version mismatch");
    return cursor.finish();
}

IoResult<void> frame_write(RemoteShared& shared, std::uint8_t kind, std::uint32_t id,
                           std::string_view payload)
{
    // The connection may still be lost right after this check; `SerialFrameWriter::write` then
    // finds its writer gone and returns the same error.
    if (shared.is_lost())
        return remote_conn_error(0);
    return shared.writer.write(kind, id, payload);
}

// Sends a request, split into frames if it is long, and returns the receiver for its replies. The
// entry goes into the table before the first write, because the reply can arrive before the last
// write returns.
IoResult<SentRequest> remote_send_request(RemoteShared& shared, Opcode opcode,
                                          std::string_view payload)
{
    auto queue = std::make_shared<detail::ReplyQueue>();
    std::optional<std::uint32_t> assigned =
        shared.requests.with_lock([&](RequestTable& table) -> std::optional<std::uint32_t> {
            // Checked under the same lock that `remote_conn_fail_all` sets it with, so no request
            // can slip in after the table was emptied and then wait forever.
            if (table.lost)
                return std::nullopt;
            std::uint32_t next = table.next_id;
            // After the counter wraps, ids of requests still waiting are not given out again.
            while (table.pending.contains(next))
                ++next;
            table.next_id = next + 1;
            // After an idle hour the old time would make the new request look silent for an hour,
            // and the round after the first ping would report a stall. The `activity` lock is
            // taken inside the `requests` lock here, so never nest them the other way round.
            if (table.pending.empty())
                shared.activity.with_lock(
                    [](Clock::time_point& activity) { activity = Clock::now(); });
            table.pending.insert_or_assign(next, ReplySender(queue));
            return next;
        });
    if (!assigned)
        return remote_conn_error(0);
    std::uint32_t id = *assigned;
    IoResult<void> written;
    // A payload of two and a half chunks goes out as two `Continuation` frames and a last frame
    // with the real opcode and the half chunk. One of exactly a chunk, or an empty one, is a
    // single frame.
    while (written.ok() && payload.size() > continuation_chunk) {
        written = frame_write(shared, static_cast<std::uint8_t>(Opcode::Continuation), id,
                              payload.substr(0, continuation_chunk));
        payload.remove_prefix(continuation_chunk);
    }
    if (written.ok())
        written = frame_write(shared, static_cast<std::uint8_t>(opcode), id, payload);
    if (!written.ok()) {
        remote_forget_request(shared, id);
        return std::move(written).failure();
    }
    return SentRequest{id, ReplyReceiver(std::move(queue))};
}

// Drops a request whose replies are no longer wanted. Its receiver sees the queue closed, and
// frames that still arrive for the id are ignored by the reader. An id already gone is fine.
void remote_forget_request(RemoteShared& shared, std::uint32_t id)
{
    // The sender closes its channel once the lock is released.
    std::optional<ReplySender> removed;
    shared.requests.with_lock([&](RequestTable& table) {
        auto found = table.pending.find(id);
        if (found != table.pending.end()) {
            removed.emplace(std::move(found->second));
            table.pending.erase(found);
        }
    });
}

IoResult<std::string> remote_call(const RemoteConnection& connection, Opcode opcode,
                                  std::string_view payload)
{
    return call_on(connection.shared(), opcode, payload);
}

IoResult<std::string> remote_reply_check(ReplyMessage message)
{
    switch (static_cast<ReplyKind>(message.kind)) {
    case ReplyKind::Final:
        return std::move(message.payload);
    case ReplyKind::Error:
        return remote_decode_error(message.payload);
    // Partial and prompt replies fail here too, as the caller expects a single final answer.
    default:
        return unknown_reply();
    }
}

// 0 stands for a lost connection, any other value for none at all. The hook changes only the text,
// never the error kind.
IoError remote_conn_error(std::uint8_t which)
{
    // Copied out so that the hook runs without the lock and may itself come back to these
    // functions.
    std::function<std::string(std::uint8_t)> hook =
        globals().error_text.with_lock([](const auto& installed) { return installed; });
    std::string text;
    if (hook)
        text = hook(which);
    else
        text = which == 0 ? "the connection was lost" : "not connected to the host";
    return IoError(which == 0 ? IoErrorKind::BrokenPipe : IoErrorKind::NotConnected,
                   std::move(text));
}

void remote_set_error_text_hook(std::function<std::string(std::uint8_t)> hook)
{
    globals().error_text.with_lock([&hook](auto& installed) { installed = std::move(hook); });
}

void remote_mark_ui_thread(bool value)
{
    t_ui_marker = value ? 1 : 0;
}

bool remote_ui_thread_marked()
{
    if (t_ui_marker < 0)
        return on_event_loop_thread();
    return t_ui_marker == 1;
}

// Lets a stretch of code on a marked thread use `remote_conn_lookup`, which refuses marked
// threads. The saved value is the effective answer, so afterwards the thread holds an explicit 0
// or 1 even if nothing was set before.
RemoteMarkerLift::RemoteMarkerLift()
    : m_saved(remote_ui_thread_marked())
{
    remote_mark_ui_thread(false);
}

RemoteMarkerLift::~RemoteMarkerLift()
{
    remote_mark_ui_thread(m_saved);
}

void remote_conn_register(const RemoteTarget& target, std::shared_ptr<RemoteConnection> connection)
{
    remote_forward_stop(target.text());
    std::shared_ptr<RemoteConnection> replaced;
    {
        Globals& g = globals();
        std::lock_guard lock(g.registry_mutex);
        // `try_emplace` copies the pointer only when it inserts, so `connection` is still whole
        // for the replacement below.
        auto [slot, inserted] = g.registry.try_emplace(target, connection);
        if (!inserted) {
            replaced = std::move(slot->second);
            slot->second = std::move(connection);
        }
    }
    if (replaced) {
        // The old connection may still be held by callers, so it is shut down explicitly instead
        // of waiting for its last reference to go.
        remote_start_background_close([replaced]() mutable {
            remote_conn_shutdown(replaced->shared());
            replaced.reset();
        });
    }
}

// Refuses threads marked as UI threads, since calls on a connection block. A lost connection is
// still returned while it is registered; requests on it then fail as lost.
IoResult<std::shared_ptr<RemoteConnection>> remote_conn_lookup(const RemoteTarget& target)
{
    if (remote_ui_thread_marked())
        return IoError(IoErrorKind::WouldBlock);
    Globals& g = globals();
    std::lock_guard lock(g.registry_mutex);
    auto found = g.registry.find(target);
    if (found == g.registry.end())
        return remote_conn_error(1);
    return found->second;
}

bool remote_is_connected(const RemoteTarget& target)
{
    Globals& g = globals();
    std::lock_guard lock(g.registry_mutex);
    auto found = g.registry.find(target);
    // The `requests` lock is taken here while the registry lock is held, so code holding
    // `requests` must not ask for the registry.
    return found != g.registry.end() && !found->second->shared().is_lost();
}

bool remote_is_stalled(const RemoteTarget& target)
{
    Globals& g = globals();
    std::lock_guard lock(g.registry_mutex);
    auto found = g.registry.find(target);
    if (found == g.registry.end())
        return false;
    RemoteShared& shared = found->second->shared();
    // A lost connection doesn't count as stalled, even if the flag was still set when it ended.
    return !shared.is_lost() && shared.stalled.load();
}

HostOsKind remote_host_os(const RemoteTarget& target)
{
    Globals& g = globals();
    std::lock_guard lock(g.registry_mutex);
    auto found = g.registry.find(target);
    return found == g.registry.end() ? HostOsKind::NoConnection : found->second->host_kind();
}

// Takes the connection out of the registry first, so new lookups fail at once while the shut-down
// goes on in the background. An unknown target needs nothing beyond stopping its forwards.
void remote_disconnect(const RemoteTarget& target)
{
    remote_forward_stop(target.text());
    std::shared_ptr<RemoteConnection> removed;
    {
        Globals& g = globals();
        std::lock_guard lock(g.registry_mutex);
        auto found = g.registry.find(target);
        if (found == g.registry.end())
            return;
        removed = std::move(found->second);
        g.registry.erase(found);
    }
    remote_start_background_close([removed]() mutable {
        remote_conn_shutdown(removed->shared());
        removed.reset();
    });
}

void remote_disconnect_all()
{
    remote_forward_stop(std::nullopt);
    std::unordered_map<RemoteTarget, std::shared_ptr<RemoteConnection>> taken;
    {
        Globals& g = globals();
        std::lock_guard lock(g.registry_mutex);
        taken.swap(g.registry);
    }
    for (auto& [target, connection] : taken) {
        // One thread per connection, so that a slow child doesn't hold up the others.
        remote_start_background_close([connection = std::move(connection)]() mutable {
            remote_conn_shutdown(connection->shared());
            connection.reset();
        });
    }
}

// Blocks until no shut-down is left. It must loop, because a job that drops the last reference to
// a connection starts another one; that one is in the list before its starter can be joined.
void remote_wait_shutdowns()
{
    for (;;) {
        std::vector<ClosingThread> taken;
        globals().closing.with_lock(
            [&taken](std::vector<ClosingThread>& list) { taken.swap(list); });
        if (taken.empty())
            return;
        // The list was swapped out, so these joins hold no lock and the jobs can still add
        // entries.
        for (ClosingThread& entry : taken)
            entry.thread.join();
    }
}

void remote_conn_set_lost_handler(RemoteShared& shared, std::function<void()> handler)
{
    // The old handler is dropped outside the lock.
    std::function<void()> old =
        shared.lost_handler.with_lock([&handler](std::function<void()>& installed) {
            return std::exchange(installed, std::move(handler));
        });
}

void remote_conn_set_stall_handler(RemoteShared& shared, std::function<void()> handler)
{
    // Dropped after the lock is released too, as destroying what a handler captured may run code
    // that needs this lock.
    std::function<void()> old =
        shared.stall_handler.with_lock([&handler](std::function<void()>& installed) {
            return std::exchange(installed, std::move(handler));
        });
}

// Ends all open requests and refuses new ones. It can be called again at any time; later calls
// find the table empty and just try to close the writer.
void remote_conn_fail_all(RemoteShared& shared)
{
    std::unordered_map<std::uint32_t, ReplySender> dropped;
    shared.requests.with_lock([&dropped](RequestTable& table) {
        table.lost = true;
        dropped.swap(table.pending);
    });
    // Destroying the senders closes their queues and wakes the waiting callers, which is done
    // outside the `requests` lock.
    dropped.clear();
    shared.writer.close_unless_busy();
}

std::optional<pid_t> remote_conn_take_child(RemoteShared& shared)
{
    return shared.child.with_lock(
        [](std::optional<pid_t>& child) { return std::exchange(child, std::nullopt); });
}

// Ends the child in steps: its input is closed and it gets 3 s to leave, then SIGTERM and 1 s
// more, then SIGKILL. It blocks for that time, so call it from a closing thread.
void remote_conn_shutdown(RemoteShared& shared)
{
    shared.shutting_down.store(true);
    remote_conn_fail_all(shared);
    // Whoever takes the child out ends and reaps it; the waits below hold no lock.
    std::optional<pid_t> child = remote_conn_take_child(shared);
    if (!child)
        return;
    pid_t pid = *child;
    if (child_ends_within(pid, std::chrono::seconds(3)))
        return;
    // The check on `pid` matters because kill with 0 or a negative number signals whole process
    // groups.
    if (pid > 0 && ::kill(pid, SIGTERM) == 0 && child_ends_within(pid, std::chrono::seconds(1)))
        return;
    ::kill(pid, SIGKILL);
    // After SIGKILL the wait has no deadline; it reaps the child so that no zombie remains.
    wait_child_exit(pid);
}

} // namespace quorv::backend
