#pragma once

#include "quorv-app/app/app_message.h"
#include "quorv-core/result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorv::config {
struct StateRecord;
} // namespace quorv::config

namespace quorv::app {

struct WindowState;

/// One change for the state file: applied to the record read from the file under its lock
/// file, then the completion runs with the record written and the write failure, if any. The
/// change and the completion run on whatever thread applies the update, so they own copies of
/// what they use and reach a window only by posting.
struct StateUpdate {
    std::string state_path;
    std::function<void(config::StateRecord& record)> change;
    std::function<void(const config::StateRecord& written, std::optional<Failure> failure)>
        completion;
};

/// Applies state updates to the state file. The state store provides the writer thread and the
/// synchronous fallback; neither may wait on the event loop for the lock file.
class StateWriter {
public:
    virtual ~StateWriter() = default;
    /// Queues the update for the writer thread; hands it back when the writer has ended.
    virtual std::optional<StateUpdate> queue_update(StateUpdate update) = 0;
    /// Applies the update at once on the calling thread.
    virtual void apply_now(StateUpdate update) = 0;
};

/// The window's link to its state file.
struct WindowStateFile {
    /// None when persistence is off; changes then stay in the window's record copy.
    std::optional<std::string> path;
    StateWriter* writer = nullptr;
    /// Grows by one for every queued update; a written record comes back with its number and
    /// is adopted only while the number is still the latest.
    std::uint64_t sequence = 0;
};

/// The completion of an update whose only answer to a failed write is a line on standard
/// error: the start and the window go on without it.
void state_write_failure_to_stderr(const config::StateRecord& written,
                                   std::optional<Failure> failure);

/// Queues an update, applying it at once when the writer has ended: an update is never lost.
void state_queue_update(StateWriter& writer, StateUpdate update);

/// Queues a change of the window's state file and returns the sequence number it carries; none
/// when the window has no state file or no writer.
std::optional<std::uint64_t> window_queue_state_update(WindowState& window, StateUpdate update);

/// For the handler of `StateRecordUpdated`: the written record when its sequence number is
/// still the window's latest, null for a stale one.
std::unique_ptr<BoxedPayload> take_current_state_record(WindowState& window, AppMessage& message);

} // namespace quorv::app
