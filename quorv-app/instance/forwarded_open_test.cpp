/*
 * Plays both sides of a forwarded launch on one thread: it calls the sink as the listener would
 * and empties the queue as the event loop would. The steps share one queue and one refusing flag,
 * so their order matters. Closing the queue comes last, since a closed queue takes no further
 * request.
 */
#include "quorv-app/instance/forwarded_open.h"

#include "quorv-app/app/event_queue.h"
#include "quorv-app/testing/app_testing.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

TEST(ForwardedOpen, AnsweredOnceQueuedBusyWhileRefusingOrAfterTheLoop)
{
    auto waker = std::make_shared<testing::TestLoopWaker>();
    auto queue = std::make_shared<AppEventQueue>(waker);
    auto refusing = std::make_shared<std::atomic<bool>>(false);
    const OpenRequestSink sink = forwarded_open_sink(queue, refusing);
    const auto deliver = [&](OpenRequest request) {
        auto [reply, answer] = make_one_shot<std::uint8_t>();
        sink(std::move(request), std::move(reply));
        // The answer is there before the loop looked at the queue.
        EXPECT_NE(answer.status(), OneShotStatus::Waiting);
        // 1 means the request was queued; none means the sink dropped the reply end unanswered.
        return answer.try_take();
    };

    EXPECT_EQ(deliver(OpenRequest{{{"/a", {}}}, {"/d"}, {}, {}, "tok"}), 1);
    std::vector<AppEvent> queued = queue->take_all();
    ASSERT_EQ(queued.size(), 1U);
    std::optional<OpenRequest> taken = take_forwarded_open(queued.front().message);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->opens.front().path, "/a");
    EXPECT_EQ(taken->adds, std::vector<std::string>{"/d"});
    EXPECT_EQ(taken->activation_token, std::optional<std::string>("tok"));
    EXPECT_FALSE(take_forwarded_open(queued.front().message)) << "taken once";

    refusing->store(true);
    EXPECT_EQ(deliver(OpenRequest{{{"/a", {}}}, {}, {}, {}, {}}), std::nullopt);
    EXPECT_TRUE(queue->take_all().empty()) << "a refused request is not queued";
    // Cleared again so that the next refusal can only come from the closed queue.
    refusing->store(false);

    std::vector<AppEvent> unhandled = queue->close();
    EXPECT_EQ(deliver(OpenRequest{{{"/a", {}}}, {}, {}, {}, {}}), std::nullopt)
        << "the loop has ended";
}

} // namespace
} // namespace quorv::app
