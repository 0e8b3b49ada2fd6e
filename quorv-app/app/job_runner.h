#pragma once

#include "quorv-app/app/app_message.h"
#include "quorv-app/app/unique_job.h"
#include "quorv-core/cancel_token.h"

#include <cstdint>
#include <optional>

namespace quorv::app {

class BackgroundPool;
class BlockingThreads;
struct WindowState;

enum class JobPlace : std::uint8_t {
    /// The shared background pool: short local work.
    Pool,
    /// A "quorv-blocking" thread of its own: slow work (network, remote files).
    OwnThread,
};

/// Where a window's jobs run. The application's runner uses the pool and the blocking
/// threads; tests put in their own to decide when each job runs.
class JobRunner {
public:
    virtual ~JobRunner() = default;
    virtual void run(JobPlace place, UniqueJob job) = 0;
};

class AppJobRunner final : public JobRunner {
public:
    AppJobRunner(BackgroundPool& pool, BlockingThreads& blocking);
    void run(JobPlace place, UniqueJob job) override;

private:
    BackgroundPool& m_pool;
    BlockingThreads& m_blocking;
};

/// Where file work for the window runs: on its own thread when the workspace root is a remote
/// path, on the pool otherwise.
JobPlace file_job_place(const WindowState& window);

/// Starts a job for the window. The body stores its result in a channel or slot of the window
/// and the wake-up is posted after it. A window without an event sender runs the body at once
/// and hands the wake-up to `apply_background_result`, so the result is applied within the call; the
/// body then still runs on the event-loop thread, so remote access in it stays refused.
void run_window_job(WindowState& window, JobPlace place, UniqueJob body, AppMessage wake);

/// Cancels the token of the previous run of a restartable job and leaves a fresh one in the
/// slot; the returned copy goes to the new job.
CancelToken renew_cancel_token(std::optional<CancelToken>& slot);

} // namespace quorv::app
