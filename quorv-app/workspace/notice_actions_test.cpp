/*
 * Checks that a project notice queues one folder request, and that values which fit neither action
 * queue no request and start no save.
 */
#include "quorv-app/workspace/notice_actions.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/testing/app_testing.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

TEST(NoticeActions, OpenProjectAsksForAWindowOnItsFolderAndBadIdsDoNothing)
{
    testing::use_test_thread_as_event_loop();
    App app{nullptr};
    WindowState& window = app_add_window(app);

    notice_run_action(window,
                      {NoticeAction::Kind::OpenProject, "Open", "/srv/work/site.quorv-project"});
    ASSERT_EQ(window.requests->size(), 1U);
    EXPECT_EQ(window.requests->front().kind, WindowRequest::Kind::OpenFolder);
    EXPECT_EQ(window.requests->front().paths, std::vector<std::string>{"/srv/work"});

    // Emptied so that the next check sees only what the second action queued.
    window.requests->clear();
    notice_run_action(window, {NoticeAction::Kind::OpenProject, "Open", "/srv/work/notes.txt"});
    EXPECT_TRUE(window.requests->empty()) << "not a project file";
    // A document id that is not a number, or names no document, starts no save.
    notice_run_action(window, {NoticeAction::Kind::SaveAsAdministrator, "Retry", "12x"});
    // This id parses in full, unlike the one above, so the call does get as far as
    // save_as_administrator, which finds no document numbered 99.
    notice_run_action(window, {NoticeAction::Kind::SaveAsAdministrator, "Retry", "99"});
    EXPECT_TRUE(window.saving.empty());
}

} // namespace
} // namespace quorv::app
