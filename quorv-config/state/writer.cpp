/*
 * Applies state requests on one background thread, so that senders need not wait for the file
 * work. Senders append to a queue guarded by a mutex; the loop moves the whole queue into a batch,
 * runs it with the mutex released and carries whatever is handed back into its next round. Owner
 * and thread share the queue through a shared pointer. Free functions route requests to a single
 * writer for the process, or run them on the calling thread when it could not start.
 */
#include "quorv-config/state/writer.h"

#include "quorv-config/config/config_files.h"
#include "quorv-core/thread.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace quorv::config {

struct StateWriterThread::Shared {
    std::mutex mutex;
    std::condition_variable queued;
    std::deque<StateRequest> queue;
    bool closed = false;
};

namespace {

constexpr std::chrono::seconds first_retry_pause{1};
constexpr std::chrono::seconds last_retry_pause{60};

void writer_loop(const std::shared_ptr<StateWriterThread::Shared>& shared)
{
    std::vector<StateRequest> kept;
    std::chrono::steady_clock::duration pause = first_retry_pause;
    std::chrono::steady_clock::time_point retry_at;
    for (;;) {
        std::vector<StateRequest> batch = std::move(kept);
        kept.clear();
        {
            std::unique_lock lock(shared->mutex);
            auto ready = [&] {
                return !shared->queue.empty() || shared->closed;
            };
            // With nothing kept there is no retry to time, and retry_at may be unset or long past,
            // so only a request or closing wakes the thread.
            if (batch.empty())
                shared->queued.wait(lock, ready);
            else
                shared->queued.wait_until(lock, retry_at, ready);
            if (shared->closed && shared->queue.empty())
                return;
            // Kept requests are already in the batch, so appending here leaves them ahead of newer
            // ones.
            for (StateRequest& request : shared->queue)
                batch.push_back(std::move(request));
            shared->queue.clear();
        }
        kept = state_apply_updates(std::move(batch), LockFailure::Keep);
        if (kept.empty()) {
            pause = first_retry_pause;
        } else {
            // Rounds that keep something pause 1, 2, 4, 8, 16, 32 and then 60 seconds, since 64 is
            // capped; a round that keeps nothing resets the pause to 1.
            retry_at = std::chrono::steady_clock::now() + pause;
            pause = std::min<std::chrono::steady_clock::duration>(pause * 2, last_retry_pause);
        }
    }
}

/// The process's writer: started by the first request and never stopped, so that requests
/// sent while the process ends still find it.
StateWriterThread* process_writer()
{
    // The static initialiser runs once even with concurrent callers. A failed start is stored as
    // null and is not tried again.
    static StateWriterThread* const writer = []() -> StateWriterThread* {
        Result<std::unique_ptr<StateWriterThread>> started = StateWriterThread::start();
        return started.ok() ? std::move(started).value().release() : nullptr;
    }();
    return writer;
}

} // namespace

std::optional<std::filesystem::path> state_dir_from(const char* xdg_state_home, const char* home)
{
    return product_dir_from(xdg_state_home, home, {".local", "state"});
}

std::optional<std::filesystem::path> state_dir()
{
    return state_dir_from(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

StateWriterThread::StateWriterThread(StartKey /*key*/, std::shared_ptr<Shared> shared)
    : m_shared(std::move(shared))
{
}

Result<std::unique_ptr<StateWriterThread>> StateWriterThread::start()
{
    auto shared = std::make_shared<Shared>();
    Result<std::jthread> thread = spawn_thread("quorv-state", [shared]() { writer_loop(shared); });
    if (!thread.ok())
        return thread.failure();
    auto writer = std::make_unique<StateWriterThread>(StartKey(), shared);
    writer->m_thread = std::move(*thread);
    return writer;
}

StateWriterThread::~StateWriterThread()
{
    {
        // Setting the flag under the mutex keeps the loop from missing it between its check and
        // its sleep. The join comes after this body, when m_thread is destroyed; being declared
        // last, it goes before m_shared.
        std::lock_guard lock(m_shared->mutex);
        m_shared->closed = true;
    }
    m_shared->queued.notify_all();
}

std::optional<StateRequest> StateWriterThread::send(StateRequest request)
{
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->closed)
            return request;
        m_shared->queue.push_back(std::move(request));
    }
    m_shared->queued.notify_one();
    return std::nullopt;
}

bool StateWriterThread::flush(std::chrono::steady_clock::duration limit)
{
    // Taken before sending, so time spent queueing counts towards the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto signal = std::make_shared<detail::FlushSignal>();
    // A request handed back means the writer is closing, which counts as flushed.
    if (send(StateFlushRequest{FlushAck(signal)}))
        return true;
    std::unique_lock lock(signal->mutex);
    return signal->done_changed.wait_until(lock, deadline, [&] { return signal->done; });
}

std::optional<StateRequest> state_writer_send(StateRequest request)
{
    StateWriterThread* writer = process_writer();
    if (writer == nullptr)
        return request;
    return writer->send(std::move(request));
}

bool state_writer_flush(std::chrono::steady_clock::duration limit)
{
    StateWriterThread* writer = process_writer();
    return writer == nullptr || writer->flush(limit);
}

void state_submit_request(StateRequest request)
{
    if (std::optional<StateRequest> back = state_writer_send(std::move(request))) {
        std::vector<StateRequest> batch;
        batch.push_back(std::move(*back));
        // Report and not Keep, because there is no loop here to run kept requests again.
        static_cast<void>(state_apply_updates(std::move(batch), LockFailure::Report));
    }
}

} // namespace quorv::config
