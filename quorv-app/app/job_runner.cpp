#include "quorv-app/app/job_runner.h"

#include "quorv-app/app/background_pool.h"
#include "quorv-app/app/blocking_threads.h"
#include "quorv-app/app/event_queue.h"
#include "quorv-app/app/routing.h"
#include "quorv-app/app/window_state.h"
#include "quorv-backend/target.h"
#include "quorv-core/assert.h"

namespace quorv::app {

AppJobRunner::AppJobRunner(BackgroundPool& pool, BlockingThreads& blocking)
    : m_pool(pool)
    , m_blocking(blocking)
{
}

void AppJobRunner::run(JobPlace place, UniqueJob job)
{
    if (place == JobPlace::Pool)
        bg_pool_submit(m_pool, std::move(job));
    else
        spawn_blocking_job(m_blocking, std::move(job));
}

JobPlace file_job_place(const WindowState& window)
{
    const std::optional<editor::Workspace>& workspace = window.docs.workspace;
    if (workspace && backend::path_is_remote(workspace->root))
        return JobPlace::OwnThread;
    return JobPlace::Pool;
}

void run_window_job(WindowState& window, JobPlace place, UniqueJob body, AppMessage wake)
{
    if (!window.sender) {
        body();
        // The wake-up goes where the loop would send it: window-routed kinds (a window action)
        // as well as central ones.
        apply_background_result(window, std::move(wake));
        return;
    }
    QUORV_ASSERT(window.jobs != nullptr, "a window with an event sender has a job runner");
    window.jobs->run(
        place, [sender = *window.sender, body = std::move(body), wake = std::move(wake)]() mutable {
            body();
            // The result is in the window's channel already; a message handed back because the
            // loop has ended is simply dropped.
            (void)window_post(sender, std::move(wake));
        });
}

CancelToken renew_cancel_token(std::optional<CancelToken>& slot)
{
    if (slot)
        slot->cancel();
    slot = CancelToken();
    return *slot;
}

} // namespace quorv::app
