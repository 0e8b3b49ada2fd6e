/*
 * Exercises the path of a message from a posting thread through the queue and the routing to a
 * handler, with a test waker in place of a real window system. The Spine tests cover order under
 * concurrent posting, wake-ups, the choice of window, dropped payloads and shared values. The
 * AppMessage tests check the payload boxes and the route table by themselves. Handlers record what
 * reached them in locals of the test, which is sound because they run on the test's own thread.
 */
#include "quorv-app/app/routing.h"

#include "quorv-app/app/app.h"
#include "quorv-app/testing/app_testing.h"

#include <atomic>
#include <latch>
#include <map>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using K = AppMessageKind;
using namespace std::chrono_literals;

class Spine : public ::testing::Test {
protected:
    // The routing functions assert that they run on the event-loop thread, so the test thread has
    // to be registered before a test calls them.
    void SetUp() override { testing::use_test_thread_as_event_loop(); }

    // Members are initialized in this order: the queue needs the waker and the app needs the
    // queue.
    std::shared_ptr<testing::TestLoopWaker> waker = std::make_shared<testing::TestLoopWaker>();
    std::shared_ptr<AppEventQueue> queue = std::make_shared<AppEventQueue>(waker);
    App app{queue};
};

AppMessage id_message(K kind, std::uint64_t id)
{
    return AppMessage(kind, AppPayload(id));
}

// The event loop of the test: takes and routes events one by one until every poster is done
// and nothing is left, waiting for a wake-up whenever it finds nothing.
template <typename AfterEvent>
void run_loop(App& app, testing::TestLoopWaker& waker, const std::atomic<int>& posters_left,
              AfterEvent after_event)
{
    for (;;) {
        // The count is read before the queue is taken. A wake-up that arrives after take_all then
        // lies beyond `seen`, and the wait below returns at once instead of missing it.
        const std::uint64_t seen = waker.wakes();
        // Read before take_all as well: once the counter is zero every post is already queued, so
        // an empty batch afterwards proves that nothing is left. Read after it, a last post could
        // slip in between and be lost.
        const bool posters_done = posters_left.load() == 0;
        std::vector<AppEvent> events = app.queue->take_all();
        for (AppEvent& event : events) {
            route_app_event(app, std::move(event));
            after_event();
        }
        if (!events.empty())
            continue;
        if (posters_done)
            return;
        // The time limit turns a lost wake-up into a failure instead of a hang. ASSERT_TRUE leaves
        // only this function, so the caller's checks still run.
        ASSERT_TRUE(waker.wait_beyond(seen, 60s)) << "a post did not wake the loop";
    }
}

// Checks that no post is lost or reordered per thread while a window closes in the middle of the
// traffic.
TEST_F(Spine, SixteenThreadsToThreeWindowsOneClosedMidway)
{
    constexpr int threads = 16;
    constexpr std::uint32_t posts = 1000;
    std::vector<WindowEventSender> senders;
    for (int i = 0; i < 3; ++i)
        senders.push_back(*app_add_window(app).sender);
    const std::uint32_t closing = senders[2].window();

    // handled[window][thread] = the post numbers in the order they were handled.
    std::map<std::uint32_t, std::map<std::uint32_t, std::vector<std::uint32_t>>> handled;
    bool closed = false;
    bool handled_after_close = false;
    app.handlers.set_window_handler(K::ReloadDocument, [&](WindowState& window, AppMessage& m) {
        // The upper 32 bits carry the thread and the lower 32 the post number: thread 3, post 5
        // arrives as (3 << 32) | 5 and is filed under 3 as 5.
        const std::uint64_t value = *m.find<std::uint64_t>();
        handled_after_close |= closed && window.number == closing;
        handled[window.number][static_cast<std::uint32_t>(value >> 32)].push_back(
            static_cast<std::uint32_t>(value));
    });

    std::atomic<int> posters_left{threads};
    std::atomic<int> handed_back{0};
    // Holds every poster until all 16 have started, so that their posts really overlap.
    std::latch start(threads);
    std::vector<std::jthread> posters;
    for (std::uint32_t t = 0; t < threads; ++t) {
        // Each thread captures its own copies of the senders, while `t` is copied because the loop
        // variable changes.
        posters.emplace_back([&, t, copies = senders] {
            start.arrive_and_wait();
            for (std::uint32_t i = 0; i < posts; ++i) {
                const std::uint64_t value = (std::uint64_t{t} << 32) | i;
                // A message comes back only when the queue refuses it. A post to the closed window
                // is still accepted and dropped later by the routing, so the count must stay 0.
                if (window_post(copies[i % 3], id_message(K::ReloadDocument, value)))
                    ++handed_back;
            }
            // Comes after the last post, because run_loop takes zero to mean that everything is
            // queued.
            --posters_left;
        });
    }

    std::size_t routed_total = 0;
    run_loop(app, *waker, posters_left, [&] {
        ++routed_total;
        // Closes the window after event 8000 of 16000, between two events and on the loop thread,
        // so no handler is running at that moment.
        if (!closed && routed_total == threads * posts / 2) {
            app_close_window(app, closing);
            closed = true;
        }
    });
    // Destroying the jthreads joins them before the results are checked.
    posters.clear();

    EXPECT_EQ(handed_back.load(), 0);
    // Events for the closed window count too, since the callback runs after each routing whether
    // or not a handler was reached.
    EXPECT_EQ(routed_total, std::size_t{threads} * posts);
    EXPECT_FALSE(handled_after_close);
    std::size_t closed_window_handled = 0;
    for (std::uint32_t window = 0; window < 3; ++window) {
        for (std::uint32_t t = 0; t < threads; ++t) {
            std::vector<std::uint32_t> expected;
            // Post i goes to window i % 3, so window 0 expects 0, 3, up to 999 (334 posts), window
            // 1 expects 1, 4, up to 997 and window 2 expects 2, 5, up to 998 (333 each).
            for (std::uint32_t i = window; i < posts; i += 3)
                expected.push_back(i);
            const std::vector<std::uint32_t>& got = handled[senders[window].window()][t];
            if (window < 2) {
                EXPECT_EQ(got, expected) << "window " << window << " thread " << t;
                continue;
            }
            // The closed window got a prefix of each thread's posts, in order; the rest
            // went nowhere.
            ASSERT_LE(got.size(), expected.size());
            EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin())) << "thread " << t;
            closed_window_handled += got.size();
        }
    }
    // All posts to the third window would be 16 * 333 = 5328. Handling them all before the close
    // would take at least 999 events from each thread, far more than the 8000 routed by then, so
    // the count must stay below.
    EXPECT_LT(closed_window_handled, std::size_t{threads} * 333);
}

TEST_F(Spine, PostsCoalesceIntoOneWakeUpUntilTheLoopTakesThem)
{
    WindowEventSender sender = *app_add_window(app).sender;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(window_post(sender, AppMessage(K::Redraw)));
    // Only the first of the three posts wakes the loop; the others find a wake-up already under
    // way.
    EXPECT_EQ(waker->wakes(), 1U);
    EXPECT_EQ(queue->take_all().size(), 3U);
    // Taking the events rearms the wake-up, so the next post raises the count to 2.
    EXPECT_FALSE(window_post(sender, AppMessage(K::Redraw)));
    EXPECT_EQ(waker->wakes(), 2U);

    // A wake-up the window library refused is tried again by the next post.
    queue->take_all();
    waker->set_refusing(true);
    EXPECT_FALSE(window_post(sender, AppMessage(K::Redraw)));
    waker->set_refusing(false);
    EXPECT_FALSE(window_post(sender, AppMessage(K::Redraw)));
    // The refused attempt is not counted, so the retry makes this 3 and not 4.
    EXPECT_EQ(waker->wakes(), 3U);
    EXPECT_TRUE(queue->has_pending());

    // After the loop ended, a post hands its message back.
    queue->close();
    // The payload 7 shows that the very message posted comes back, not an empty one.
    std::optional<AppMessage> back = window_post(sender, id_message(K::ReloadDocument, 7));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back->find<std::uint64_t>(), 7U);
}

TEST_F(Spine, MessagesGoToTheTargetTheFocusedOrTheFirstWindow)
{
    std::vector<std::uint32_t> reached;
    app.handlers.set_window_handler(K::ToggleSettings, [&](WindowState& window, AppMessage&) {
        reached.push_back(window.number);
    });
    route_app_event(app, AppEvent{AppMessage(K::ToggleSettings), std::nullopt});
    EXPECT_TRUE(reached.empty()) << "no window: dropped";

    WindowState& first = app_add_window(app);
    WindowState& second = app_add_window(app);
    route_app_event(app, AppEvent{AppMessage(K::ToggleSettings), std::nullopt});
    app.focused = second.number;
    route_app_event(app, AppEvent{AppMessage(K::ToggleSettings), std::nullopt});
    route_app_event(app, AppEvent{AppMessage(K::ToggleSettings), first.number});
    // The number is copied before the window closes, so that nothing below has to read `second`
    // again.
    const std::uint32_t gone = second.number;
    app_close_window(app, gone);
    route_app_event(app, AppEvent{AppMessage(K::ToggleSettings), gone});
    route_app_event(app, AppEvent{AppMessage(K::ToggleSettings), std::nullopt});
    // Five posts were made with windows present: no focus gives the first window, focus gives the
    // second, an explicit target beats the focus, the closed target gives no entry, and the last
    // falls back to the first.
    EXPECT_EQ(reached,
              (std::vector<std::uint32_t>{first.number, gone, first.number, first.number}));
}

TEST_F(Spine, RefreshAllReachesEveryWindowOnceInOrder)
{
    std::vector<std::uint32_t> refreshed;
    for (int i = 0; i < 3; ++i)
        app_add_window(app).tree.start = [&](WindowState& window, TreeScanRequest) {
            refreshed.push_back(window.number);
        };
    for (const auto& window : app.windows) {
        // A workspace and a queued folder give each window's refresh a scan to start; the recorder
        // sees the refresh only through that scan.
        window->docs.workspace = editor::Workspace{"/w", {}};
        window->tree.queued = {"/w"};
    }
    route_app_event(app, AppEvent{AppMessage(K::RefreshAllWindows), std::nullopt});
    EXPECT_EQ(refreshed, (std::vector<std::uint32_t>{1, 2, 3}));
    for (const auto& window : app.windows)
        EXPECT_TRUE(window->redraw);
}

TEST_F(Spine, CentralKindsRunTheSameCaseThroughEitherDoor)
{
    WindowState& window = app_add_window(app);
    int counted = 0;
    app.handlers.set_central_handler(K::TextCountsReady,
                                     [&](WindowState&, AppMessage&) { ++counted; });
    apply_background_result(window, AppMessage(K::TextCountsReady));
    handle_app_message(window, AppMessage(K::TextCountsReady));
    EXPECT_EQ(counted, 2);

    // The central handler drops window kinds; nobody handles a kind without a handler.
    app.handlers.set_window_handler(K::ToggleSettings,
                                    [&](WindowState&, AppMessage&) { counted += 10; });
    // The window handler would add 10, so a count that stays at 2 shows that the central lookup
    // does not find it.
    handle_app_message(window, AppMessage(K::ToggleSettings));
    apply_background_result(window, AppMessage(K::OpenGitLog));
    EXPECT_EQ(counted, 2);
#ifndef NDEBUG
    // Drop counts are checked only in builds without NDEBUG.
    EXPECT_EQ(app.handlers.dropped(K::ToggleSettings), 1U);
    EXPECT_EQ(app.handlers.dropped(K::OpenGitLog), 1U);
#endif
}

TEST_F(Spine, DroppedPayloadsReleaseWithoutRunningOrAnswering)
{
    WindowState& window = app_add_window(app);
    bool ran = false;
    // The action captures a copy of this pointer, so the use count returns to 1 only once the
    // action itself is destroyed.
    auto owned = std::make_shared<int>(1);
    {
        AppMessage action(K::RunOnWindow, AppPayload(make_window_action(
                                              [&ran, owned](WindowState&) { ran = true; })));
        // No window has this number, so the routing drops the message.
        route_app_event(app, AppEvent{std::move(action), window.number + 100});
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(owned.use_count(), 1) << "the dropped action was released";

    route_app_event(
        app, AppEvent{AppMessage(K::RunOnWindow, AppPayload(make_window_action([&](WindowState& w) {
                                     ran = w.number == window.number;
                                 }))),
                      window.number});
    EXPECT_TRUE(ran);

    // An open request nobody handles tells its requester that no answer comes; one that a
    // window gets is answered "not taken".
    auto [reply, requester] = make_one_shot<std::uint8_t>();
    // The loop consumes this kind but has no handler for it here. Destroying the message destroys
    // the reply end, which the requester sees as Closed.
    route_app_event(app, AppEvent{AppMessage(K::InstanceOpenRequest,
                                             AppPayload(ReplyRequest{std::move(reply), nullptr})),
                                  std::nullopt});
    EXPECT_EQ(requester.status(), OneShotStatus::Closed);
    auto [reply2, requester2] = make_one_shot<std::uint8_t>();
    // Calling the window step directly bypasses the loop, as a dialog does, and reaches the case
    // that sends 0.
    apply_background_result(
        window,
        AppMessage(K::InstanceOpenRequest, AppPayload(ReplyRequest{std::move(reply2), nullptr})));
    EXPECT_EQ(requester2.try_take(), std::optional<std::uint8_t>(0));
}

TEST_F(Spine, SharedCellsAreStoredAndEveryWindowRedraws)
{
    WindowState& a = app_add_window(app);
    WindowState& b = app_add_window(app);
    route_app_event(app, AppEvent{AppMessage(K::SharedTextChanged,
                                             AppPayload(std::optional<std::string>("2.0"))),
                                  std::nullopt});
    EXPECT_EQ(app.shared_text, std::optional<std::string>("2.0"));
    EXPECT_TRUE(a.redraw && b.redraw);
}

TEST(AppMessage, BoxesAreTakenOnceAndOnlyAsTheirType)
{
    struct Record : BoxedPayload {
        int value = 5;
    };
    struct Other : BoxedPayload {};
    AppMessage message(K::FormatRunFinished,
                       AppPayload(BoxedRecord{0, std::make_unique<Record>()}));
    // Asking for the wrong type must leave the box in place, which the successful take below
    // confirms.
    EXPECT_EQ(message.take_box<Other>(), nullptr);
    std::unique_ptr<Record> record = message.take_box<Record>();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->value, 5);
    EXPECT_EQ(message.take_box<Record>(), nullptr);
    // Keeps messages cheap to move through the queue: 15 pointers are 120 bytes where a pointer
    // has 8.
    EXPECT_LE(sizeof(AppMessage), 15 * sizeof(void*));
}

TEST(AppMessage, EveryKindHasARouteAndTheCentralSetIsComplete)
{
    std::size_t central = 0;
    std::size_t loop = 0;
    // Runs over every number below the count, gaps included, so a kind added without a route, or a
    // route without a kind, fails here.
    for (std::size_t number = 0; number < app_message_kind_count; ++number) {
        const KindInfo info = app_message_kind_info(static_cast<K>(number));
        SCOPED_TRACE(number);
        EXPECT_EQ(info.route != MessageRoute::Unassigned, app_message_kind_assigned(number));
        central += info.route == MessageRoute::Central;
        loop += info.route == MessageRoute::Loop;
    }
    // ThemeImportReady has a route of its own and is in neither count, hence the separate check
    // below.
    EXPECT_EQ(central, 31U);
    EXPECT_EQ(loop, 10U);
    EXPECT_EQ(app_message_kind_info(K::ThemeImportReady).route, MessageRoute::WindowAndCentral);
}

} // namespace
} // namespace quorv::app
