/*
 * Tests how a window's job and its wake-up are ordered, with and without an event sender, and how
 * a restart cancels the run before it. The inline case records its steps in a list; the posted
 * case holds the job back and looks at the queue before and after running it.
 */
#include "quorv-app/app/job_runner.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/routing.h"
#include "quorv-app/testing/app_testing.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using K = AppMessageKind;

class Jobs : public ::testing::Test {
protected:
    void SetUp() override { testing::use_test_thread_as_event_loop(); }
};

TEST_F(Jobs, WithoutASenderTheBodyAndItsHandlerRunWithinTheCall)
{
    // With no queue the window has no sender, so the job takes the inline path and no loop is
    // needed.
    App app{nullptr};
    WindowState& window = app_add_window(app);
    std::vector<std::string> steps;
    app.handlers.set_central_handler(
        K::TextCountsReady, [&](WindowState&, AppMessage&) { steps.push_back("handled"); });
    run_window_job(
        window, JobPlace::Pool, [&] { steps.push_back("body"); }, AppMessage(K::TextCountsReady));
    EXPECT_EQ(steps, (std::vector<std::string>{"body", "handled"}));
}

TEST_F(Jobs, WithASenderTheWakeUpFollowsTheBody)
{
    auto queue = std::make_shared<AppEventQueue>(std::make_shared<testing::TestLoopWaker>());
    App app{queue};
    WindowState& window = app_add_window(app);
    // Keeps the job until run_job, so the state before the body runs can be checked.
    testing::HeldJobs held;
    window.jobs = &held;
    window.docs.workspace = editor::Workspace{"/dev/null/quorv-remote:host/srv", {}};
    bool ran = false;
    run_window_job(
        window, file_job_place(window), [&] { ran = true; }, AppMessage(K::TextCountsReady));
    ASSERT_EQ(held.size(), 1U);
    EXPECT_EQ(held.place(0), JobPlace::OwnThread) << "remote work gets its own thread";
    // The wake-up is posted from inside the job, so nothing may be queued while the job is held.
    EXPECT_FALSE(queue->has_pending());
    held.run_job(0);
    EXPECT_TRUE(ran);
    std::vector<AppEvent> events = queue->take_all();
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].message.kind(), K::TextCountsReady);
    EXPECT_EQ(events[0].target, window.number);
}

TEST(CancelSlot, ARestartCancelsThePreviousRun)
{
    // The slot starts empty, so the first call has nothing to cancel.
    std::optional<CancelToken> slot;
    CancelToken first = renew_cancel_token(slot);
    CancelToken second = renew_cancel_token(slot);
    // The cancel went through the slot's token, yet the copy handed out earlier sees it: copies
    // share their state.
    EXPECT_TRUE(first.is_cancelled());
    EXPECT_FALSE(second.is_cancelled());
    EXPECT_TRUE(slot->same_token(second));
}

} // namespace
} // namespace quorv::app
