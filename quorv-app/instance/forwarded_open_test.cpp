#include "quorv-app/instance/forwarded_open.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/routing.h"
#include "quorv-app/app/window_request.h"
#include "quorv-app/testing/app_testing.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

class ForwardedOpen : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::use_test_thread_as_event_loop();
        app.handlers.set_loop_handler(AppMessageKind::InstanceOpenRequest, &handle_forwarded_open);
    }

    /// Posts the request as the listener does, runs the loop's drain and gives the answer.
    std::optional<std::uint8_t> deliver(OpenRequest request)
    {
        auto [reply, answer] = make_one_shot<std::uint8_t>();
        forwarded_open_sink(queue)(std::move(request), std::move(reply));
        app_drain_events(app);
        return answer.try_take();
    }

    std::shared_ptr<testing::TestLoopWaker> waker = std::make_shared<testing::TestLoopWaker>();
    std::shared_ptr<AppEventQueue> queue = std::make_shared<AppEventQueue>(waker);
    App app{queue};
};

TEST_F(ForwardedOpen, FilesAndFoldersGoToTheFocusedWindowWhichIsRaised)
{
    EXPECT_EQ(deliver(OpenRequest{{{"/a", {}}}, {}, {}, {}, {}}), std::nullopt)
        << "no window: nobody takes it";
    const WindowState& window = app_add_window(app);
    app.requests->clear();
    EXPECT_EQ(deliver(OpenRequest{{{"/a", {}}}, {"/d"}, {}, {}, "tok"}), 1);
    ASSERT_EQ(app.requests->size(), 2U);
    EXPECT_EQ((*app.requests)[0].kind, WindowRequest::Kind::Raise);
    EXPECT_EQ((*app.requests)[0].window, window.number);
    EXPECT_EQ((*app.requests)[0].text, std::optional<std::string>("tok"));
    EXPECT_EQ((*app.requests)[1].kind, WindowRequest::Kind::Drop);
    EXPECT_EQ((*app.requests)[1].paths, (std::vector<std::string>{"/a", "/d"}));

    app.requests->clear();
    EXPECT_EQ(deliver(OpenRequest{{}, {}, {{"/l", "/r"}}, {}, {}}), 0);
    EXPECT_TRUE(app.requests->empty());

    queue->close();
    EXPECT_EQ(deliver(OpenRequest{{{"/a", {}}}, {}, {}, {}, {}}), std::nullopt)
        << "the loop has ended";
}

} // namespace
} // namespace quorv::app
