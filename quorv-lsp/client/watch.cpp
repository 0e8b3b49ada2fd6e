#include "quorv-lsp/client/session_internal.h"

#include <vector>

namespace quorv::lsp::detail {
namespace {

constexpr std::chrono::milliseconds exit_poll_interval{20};
constexpr std::chrono::milliseconds writer_grace{200};
constexpr std::chrono::milliseconds exit_grace{200};

/// Removes the requests past their deadline; each gets the timed-out outcome, and a cancel
/// when the server had it.
void expire_requests(const LspQueueSender& queue, LspShared& shared)
{
    LspClock::time_point now = LspClock::now();
    std::vector<std::pair<std::int32_t, LspPendingEntry>> expired;
    {
        std::lock_guard lock(shared.state_mutex);
        auto& pending = shared.state.pending;
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->second.deadline <= now) {
                expired.emplace_back(it->first, std::move(it->second));
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& [id, entry] : expired) {
        if (entry.sent)
            queue.send(outbound::Cancel{id});
        shared.inbox.post(LspResponseEvent{id, std::move(entry.uri), entry.version,
                                           LspOutcome{LspOutcomeKind::TimedOut, {}, 0, {}}});
    }
}

void end_session_with(const LspQueueSender& queue, const std::string& error)
{
    queue.send(outbound::OutputEnded{error});
}

} // namespace

std::optional<std::string> watch_thread(LspProcess& process, const LspQueueSender& queue,
                                        const std::shared_ptr<LspShared>& shared)
{
    bool polled_for_stderr = false;
    for (;;) {
        expire_requests(queue, *shared);
        bool stderr_closed = false;
        std::optional<LspClock::time_point> lifecycle;
        WriterOutcome writer = WriterOutcome::Running;
        bool stop_requested = false;
        {
            std::lock_guard lock(shared->state_mutex);
            stop_requested = shared->state.stop_requested;
            stderr_closed = shared->state.stderr_closed;
            lifecycle = shared->state.lifecycle_deadline;
            writer = shared->state.writer_outcome;
        }
        if (lifecycle && *lifecycle <= LspClock::now()) {
            process.kill();
            (void)process.wait();
            // A server that is slow to go after the user stopped it (an indexer finishing
            // its work) has ended as asked: that is no failure.
            if (stop_requested) {
                queue.send(outbound::OutputEnded{std::nullopt, true});
                return std::nullopt;
            }
            std::string error = "Language server lifecycle timed out";
            end_session_with(queue, error);
            return error;
        }
        bool poll = writer != WriterOutcome::Running;
        if (stderr_closed && !polled_for_stderr) {
            polled_for_stderr = true;
            poll = true;
        }
        if (poll) {
            Result<std::optional<LspExitStatus>> polled = process.poll();
            if (!polled) {
                std::string error = polled.failure().text();
                end_session_with(queue, error);
                return error;
            }
            if (!polled.value()) {
                if (writer == WriterOutcome::Failed) {
                    // The output often ends a moment before the process can be waited for:
                    // a server that is exiting by itself gets to report how it ended.
                    Result<std::optional<LspExitStatus>> ended = process.wait_for(exit_grace);
                    if (ended && ended.value()) {
                        process.kill();
                        if (ended.value()->success)
                            return std::nullopt;
                        return "Language server exited with " + ended.value()->text;
                    }
                    process.kill();
                    (void)process.wait();
                    return std::nullopt;
                }
            } else {
                LspExitStatus status = *polled.value();
                process.kill();
                if (writer == WriterOutcome::Running) {
                    std::unique_lock lock(shared->state_mutex);
                    bool ended = shared->state_changed.wait_for(lock, writer_grace, [&] {
                        return shared->state.writer_outcome != WriterOutcome::Running;
                    });
                    lock.unlock();
                    if (!ended)
                        queue.send(outbound::OutputEnded{});
                }
                if (status.success)
                    return std::nullopt;
                return "Language server exited with " + status.text;
            }
        }

        std::unique_lock lock(shared->state_mutex);
        LspClientState& state = shared->state;
        if ((state.stderr_closed && !polled_for_stderr) ||
            (writer == WriterOutcome::Running && state.writer_outcome != WriterOutcome::Running))
            continue;
        std::optional<LspClock::time_point> earliest = state.lifecycle_deadline;
        for (const auto& [id, entry] : state.pending)
            earliest = earliest ? std::min(*earliest, entry.deadline) : entry.deadline;
        LspClock::time_point now = LspClock::now();
        if (earliest && *earliest <= now)
            continue;
        if (state.writer_outcome == WriterOutcome::Clean) {
            // The server should be going: look every 20 ms until it has, or the limit kills it.
            if (!state.lifecycle_deadline)
                state.lifecycle_deadline = now + shared->limits.stop;
            LspClock::time_point until =
                std::min(*state.lifecycle_deadline, now + exit_poll_interval);
            shared->state_changed.wait_until(lock, until);
            continue;
        }
        // Wake only for a deadline or a change of state: an idle session costs nothing. The
        // lock is held from the reading above, so no notification is missed.
        if (earliest)
            shared->state_changed.wait_until(lock, *earliest);
        else
            shared->state_changed.wait(lock);
    }
}

} // namespace quorv::lsp::detail
