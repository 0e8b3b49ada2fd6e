#pragma once

#include "quorv-config/state/store.h"
#include "quorv-core/result.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

namespace quorv::config {

/// The state directory: $XDG_STATE_HOME when it is an absolute path, else ~/.local/state, with
/// "quorv" appended; none without either.
std::optional<std::filesystem::path> state_dir();
std::optional<std::filesystem::path> state_dir_from(const char* xdg_state_home, const char* home);

/// The thread "quorv-state" that applies every state request of its owner in arrival order:
/// it waits for a request, takes everything queued behind it and runs the batch through
/// `state_apply_updates`. Update groups whose lock cannot be taken stay queued, ahead of later
/// requests, and are retried after a pause that grows from 1 s to 1 min (or sooner when a new
/// request arrives). Destroying it lets the thread finish what is queued, then joins it.
class StateWriterThread {
public:
    /// Fails when the OS cannot start a thread.
    static Result<std::unique_ptr<StateWriterThread>> start();

    StateWriterThread(const StateWriterThread&) = delete;
    StateWriterThread& operator=(const StateWriterThread&) = delete;
    ~StateWriterThread();

    /// Queues the request; never blocks. Hands it back once the writer is closing.
    std::optional<StateRequest> send(StateRequest request);

    /// Waits until every request sent before is handled, at most `limit`. False when the limit
    /// passed first. Never call it on the event-loop thread with a long limit.
    bool flush(std::chrono::steady_clock::duration limit = std::chrono::seconds(5));

    struct Shared;
    /// Only `start` makes writers.
    class StartKey {
        friend class StateWriterThread;
        StartKey() = default;
    };
    StateWriterThread(StartKey key, std::shared_ptr<Shared> shared);

private:
    std::shared_ptr<Shared> m_shared;
    std::jthread m_thread;
};

/// Sends a request to the process's writer, starting it on first use (concurrent first
/// callers wait for the one that starts it). Hands the request back when no thread could be
/// started. The process's writer runs until the process ends.
std::optional<StateRequest> state_writer_send(StateRequest request);

/// Waits at most `limit` until the process's writer handled every request sent before; starts
/// the writer when nothing was sent yet, returns at once when there is none. False when the
/// limit passed first (another process holding the lock, a stalled disk).
bool state_writer_flush(std::chrono::steady_clock::duration limit = std::chrono::seconds(5));

/// Sends the request to the process's writer, or runs it at once on the calling thread when
/// there is none, so that no update is dropped.
void state_submit_request(StateRequest request);

} // namespace quorv::config
