#pragma once

#include "quorv-config/state/state_record.h"
#include "quorv-core/result.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace quorv::config {

/// A change to the record read from state.json; runs on whatever thread applies the update,
/// so it owns copies of what it uses.
using StateApplyStep = std::function<void(StateRecord& record)>;
/// Receives the record after the update group ran and the outcome of writing it (a read
/// failure when the file was not written). Reaches a window only by posting.
using StateCompletionStep =
    std::function<void(const StateRecord& record, const Result<void>& outcome)>;

/// Change the state file.
struct StateUpdateRequest {
    std::filesystem::path path;
    /// The requester's record before it applied this change itself: where the change is
    /// applied when the file is damaged or cannot be read.
    StateRecord snapshot;
    StateApplyStep apply;
    StateCompletionStep completion;
};

/// Reload a copy of the record from the file; the receiver is dropped uncalled when the file
/// is missing or cannot be read.
struct StateReadRequest {
    std::filesystem::path path;
    std::function<void(StateRecord record)> receiver;
};

namespace detail {
struct FlushSignal {
    std::mutex mutex;
    std::condition_variable done_changed;
    bool done = false;
};
} // namespace detail

/// The sending end of a flush acknowledgement: acknowledging or dropping it ends the wait.
class FlushAck {
public:
    explicit FlushAck(std::shared_ptr<detail::FlushSignal> signal)
        : m_signal(std::move(signal))
    {
    }
    FlushAck(FlushAck&&) noexcept = default;
    FlushAck& operator=(FlushAck&& other) noexcept
    {
        if (this != &other) {
            acknowledge();
            m_signal = std::move(other.m_signal);
        }
        return *this;
    }
    ~FlushAck() { acknowledge(); }

    void acknowledge();

private:
    std::shared_ptr<detail::FlushSignal> m_signal;
};

/// Acknowledge once every request queued before it is done.
struct StateFlushRequest {
    FlushAck ack;
};

using StateRequest = std::variant<StateUpdateRequest, StateReadRequest, StateFlushRequest>;

/// The message of the standard-error line a requester prints when its state update failed to
/// reach the file; its argument `error` is the failure's text.
inline constexpr std::string_view state_write_failed_message = "config-state-write-failed";

/// What a failed read of the state file means.
enum class StateReadFailure : std::uint8_t {
    /// Not UTF-8, not JSON, not an object at the top, over 64 MiB, or a named pipe, device or
    /// socket rather than a file: it is moved aside.
    Damaged,
    /// Could not be read (permissions, I/O): the file is left alone and not rewritten.
    Unreadable,
};

/// The record in the file; none when it is missing, empty or only white space. A failure
/// carries a `StateReadFailure` kind.
Result<std::optional<StateRecord>> state_read_file(const std::filesystem::path& path);

/// The record in the file, or the default record when it is missing or any error occurs.
/// Takes no lock: the file is only ever replaced atomically.
StateRecord state_read_or_default(const std::filesystem::path& path);

/// Serialises the record and replaces the file atomically. A new file is created 0600 (it
/// holds paths, host names and approvals).
Result<void> state_write_file(const StateRecord& record, const std::filesystem::path& path);

/// "state.lock" and "state.damaged" beside "state.json".
std::filesystem::path state_lock_path(const std::filesystem::path& state_path);
std::filesystem::path state_damaged_path(const std::filesystem::path& state_path);

/// Holds the exclusive lock on the state file's lock file while it lives. Creating the state
/// folder (0700 when new) and the lock file (0600, never following a link) is part of taking
/// it; the wait for another process has no time-out, so take it only off the event loop.
class StateLock {
public:
    static Result<StateLock> take(const std::filesystem::path& state_path);

    StateLock(StateLock&& other) noexcept;
    StateLock& operator=(StateLock&&) = delete;
    ~StateLock();

private:
    explicit StateLock(int fd);
    int m_fd = -1;
};

/// What happens to an update group whose lock cannot be taken.
enum class LockFailure : std::uint8_t {
    /// Returned to the caller to retry later, with every later update of the same file and
    /// every later flush, so that order is kept.
    Keep,
    /// Applied to the snapshot only, the completion receiving the failure; the file is not
    /// written.
    Report,
};

/// Runs a batch in order. Consecutive updates of one file form a group: one lock, one read,
/// every apply step in order, one write, then every completion with the same record and
/// outcome. Reads are answered without the lock; flushes are acknowledged after everything
/// before them. Returns the requests kept for a retry (only with `LockFailure::Keep`).
/// Blocks for the lock and the disk.
std::vector<StateRequest> state_apply_updates(std::vector<StateRequest> batch,
                                              LockFailure on_lock_failure = LockFailure::Report);

} // namespace quorv::config
