/*
 * Drives the shell through a fake window system that needs no desktop and never sleeps. A test
 * queues events in `system.pending`, runs `shell_pass` or `settle`, then checks the recorded wait
 * times, the frames presented and the state of the fake windows. `start` has to come first,
 * because it builds the shell and creates the windows. The last two tests call the timeout and key
 * text functions directly.
 */
#include "quorv-app/app/event_loop.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/state_file.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-core/testing/temp_dir.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using std::chrono::milliseconds;
using Kind = ShellEvent::Kind;

/// A window system that records what the shell asks of it and hands out the events the test
/// queued. Windows without a position land at (100 + 10 x id, 100).
class FakeWindowSystem final : public WindowSystem {
public:
    struct FakeWindow {
        OsWindowAttributes attributes;
        // What the shell reads back as the window's size and position. Events do not change it, so
        // a test that resizes or moves a window edits it by hand.
        OsWindowGeometry geometry;
        bool shown = false;
        bool raised = false;
    };

    std::vector<ShellEvent> wait_events(std::optional<milliseconds> timeout) override
    {
        // Returns at once whatever the timeout; the recorded value shows how long the loop would
        // have slept.
        waits.push_back(timeout);
        // Leaves `pending` empty, so each event is delivered once.
        return std::exchange(pending, {});
    }
    std::shared_ptr<LoopWaker> waker() override { return loop_waker; }
    std::vector<MonitorArea> monitors() override { return monitor_list; }

    Result<OsWindowId> create_window(const OsWindowAttributes& attributes) override
    {
        // Each refused creation uses up one refusal, so with 1 the next attempt succeeds.
        if (refusals > 0) {
            --refusals;
            return Failure::text("refused");
        }
        const std::uint32_t id = next_id++;
        FakeWindow window;
        window.attributes = attributes;
        // The attributes are logical sizes and the geometry is in pixels: a width of 1280 at scale
        // 2 becomes 2560.
        window.geometry.pixel_width = std::uint32_t(std::lround(attributes.width * scale));
        window.geometry.pixel_height = std::uint32_t(std::lround(attributes.height * scale));
        // Ids start at 1, so the first window without a position lands at (110, 100) and the
        // second at (120, 100).
        window.geometry.position =
            attributes.position.value_or(PhysicalPosition{100 + 10 * std::int32_t(id), 100});
        window.geometry.scale = scale;
        windows[id] = window;
        return OsWindowId{id};
    }
    Result<vorn::render::Presenter> presenter(OsWindowId id) override
    {
        const OsWindowGeometry& geometry = windows.at(id.value).geometry;
        // Frames go to an offscreen ring of the window's size, whose frame counter a test can
        // read.
        return vorn::render::Presenter(
            vorn::render::offscreen_ring_new(1, geometry.pixel_width, geometry.pixel_height));
    }
    void destroy_window(OsWindowId id) override
    {
        // Kept after the window is erased, so a test can check which windows were destroyed and in
        // what order.
        destroyed.push_back(id.value);
        windows.erase(id.value);
    }
    void show_window(OsWindowId id) override
    {
        // `at` throws for an id that is not there, so showing a destroyed window fails the test.
        // The same goes for hiding and raising.
        windows.at(id.value).shown = true;
        // Called from within the show request, so a test can see the shell's state at that very
        // moment.
        if (on_show)
            on_show(id);
    }
    void hide_window(OsWindowId id) override { windows.at(id.value).shown = false; }
    void raise_window(OsWindowId id) override
    {
        windows.at(id.value).shown = true;
        windows.at(id.value).raised = true;
    }
    OsWindowGeometry geometry(OsWindowId id) override
    {
        auto found = windows.find(id.value);
        // An unknown id gives an empty geometry here instead of throwing.
        return found == windows.end() ? OsWindowGeometry{} : found->second.geometry;
    }

    std::vector<ShellEvent> pending;
    std::vector<std::optional<milliseconds>> waits;
    std::vector<MonitorArea> monitor_list{{0, 0, 1920, 1080, 1}};
    std::map<std::uint32_t, FakeWindow> windows;
    std::vector<std::uint32_t> destroyed;
    std::function<void(OsWindowId)> on_show;
    std::shared_ptr<testing::TestLoopWaker> loop_waker = std::make_shared<testing::TestLoopWaker>();
    int refusals = 0;
    double scale = 1;

private:
    std::uint32_t next_id = 1;
};

ShellEvent event_for(Kind kind, OsWindowId window, std::int32_t x = 0, std::int32_t y = 0)
{
    ShellEvent event;
    event.kind = kind;
    event.window = window;
    event.x = x;
    event.y = y;
    return event;
}

class EventLoop : public ::testing::Test {
protected:
    EventLoop()
        : queue(std::make_shared<AppEventQueue>(system.loop_waker))
        , app(queue)
    {
        testing::use_test_thread_as_event_loop();
    }

    Shell& start(ShellOptions options = {}, std::size_t windows = 1)
    {
        // The shell keeps working on the fixture's `app` and `system`, which the tests go on
        // changing directly.
        shell = std::make_unique<Shell>(app, system, std::move(options), nullptr);
        shell->color_scheme->store(DesktopColorScheme::Answer::Unavailable);
        shell->hooks.print = [this](std::string_view line) {
            printed.emplace_back(line);
        };
        // Added before `shell_start`, which creates an OS window for each window the application
        // has by then.
        for (std::size_t i = 0; i < windows; ++i)
            app_add_window(app);
        set_focused_window(app, app.windows.front()->number);
        shell_start(*shell);
        return *shell;
    }

    ShellWindow& record(std::size_t index)
    {
        // Goes through the window's number, because the shell's list need not be in the order of
        // the application's; `shell_finish` reorders it.
        return *find_shell_window(*shell, app.windows.at(index)->number);
    }
    // The window must have been created: an empty id may not be dereferenced.
    OsWindowId os(std::size_t index) { return *record(index).os_window; }

    /// Passes until no window waits for a frame, or the loop ends (bounded).
    void settle()
    {
        // The limit turns a window that keeps asking for frames into a failure instead of a hang.
        for (int i = 0; i < 10; ++i) {
            // At least one pass runs before the check, so events queued by the test are delivered
            // even when no frame is waiting.
            if (!shell_pass(*shell))
                return;
            if (std::none_of(shell->windows.begin(), shell->windows.end(),
                             [](const auto& r) { return r->redraw_asked; }))
                return;
        }
        FAIL() << "the loop did not settle";
    }

    // Declared first because the constructor takes its waker for the queue, which `app` is then
    // built from.
    FakeWindowSystem system;
    std::shared_ptr<AppEventQueue> queue;
    App app;
    std::unique_ptr<Shell> shell;
    std::vector<std::string> printed;
};

TEST_F(EventLoop, FirstFrameIsPaintedBeforeTheWindowShowsThenTheLoopSleeps)
{
    bool painted_when_shown = false;
    // Set before `start`, since the window is already shown during it.
    system.on_show = [&](OsWindowId) {
        const ShellWindow& shown = record(0);
        const auto& ring = std::get<vorn::render::OffscreenRing>(shown.frame->presenter);
        painted_when_shown = shown.presented && ring.frame_counter == 1;
    };
    start();
    EXPECT_TRUE(painted_when_shown);
    const FakeWindowSystem::FakeWindow& window = system.windows.at(os(0).value);
    EXPECT_TRUE(window.shown);
    EXPECT_EQ(window.attributes.width, 1280);
    EXPECT_EQ(window.attributes.height, 820);
    // Without a request the window system picks the place.
    EXPECT_FALSE(window.attributes.position);
    EXPECT_EQ(app.windows[0]->layout_inputs.width, 1280);

    // The window asks for a second frame at once, then nothing wakes the loop.
    settle();
    EXPECT_EQ(record(0).frames_presented, 2u);
    ASSERT_FALSE(system.waits.empty());
    // The second frame was already waiting, so the first wait only polls. Later, with no frame and
    // no deadline, the wait has no limit.
    EXPECT_EQ(system.waits.front(), milliseconds(0));
    ASSERT_TRUE(shell_pass(*shell));
    EXPECT_EQ(system.waits.back(), std::nullopt);
    EXPECT_EQ(record(0).frames_presented, 2u);
}

TEST_F(EventLoop, ResizePaintsAtOnceAndExposeOnlyPresentsAgain)
{
    start();
    settle();
    // The fake does not resize by itself, so the geometry and the event are given the same size.
    system.windows.at(os(0).value).geometry.pixel_width = 900;
    system.windows.at(os(0).value).geometry.pixel_height = 700;
    system.pending = {event_for(Kind::Resized, os(0), 900, 700)};
    std::uint64_t frames_when_idle = 0;
    ASSERT_TRUE(shell_pass(*shell));
    frames_when_idle = record(0).frames_presented;
    // Two frames from the start plus the one for the resize, painted in the same pass.
    EXPECT_EQ(frames_when_idle, 3u);
    EXPECT_EQ(app.windows[0]->layout_inputs.width, 900);
    EXPECT_EQ(record(0).placement.width, 900);

    system.pending = {event_for(Kind::Exposed, os(0))};
    settle();
    // Presenting again does not count as a new frame.
    EXPECT_EQ(record(0).frames_presented, frames_when_idle);
}

TEST_F(EventLoop, HiddenWindowsPaintOnceShownUnlessABenchmarkRuns)
{
    start();
    settle();
    system.pending = {event_for(Kind::Minimized, os(0))};
    ASSERT_TRUE(shell_pass(*shell));
    // The redraw is asked for while the window is minimized, so the count stays at 2.
    mark_redraw(*app.windows[0]);
    settle();
    EXPECT_EQ(record(0).frames_presented, 2u);
    EXPECT_TRUE(app.windows[0]->redraw) << "the change waits for the window to show";
    ASSERT_TRUE(shell_pass(*shell));
    // The change that waits must not keep the loop awake, so it sleeps without a limit.
    EXPECT_EQ(system.waits.back(), std::nullopt);

    system.pending = {event_for(Kind::Restored, os(0))};
    settle();
    EXPECT_EQ(record(0).frames_presented, 3u);
    EXPECT_FALSE(app.windows[0]->redraw);

    // A benchmark window paints while minimized.
    record(0).bench.choice.mode = BenchMode::Timestamps;
    system.pending = {event_for(Kind::Minimized, os(0))};
    ASSERT_TRUE(shell_pass(*shell));
    mark_redraw(*app.windows[0]);
    settle();
    EXPECT_EQ(record(0).frames_presented, 4u);
}

TEST_F(EventLoop, SleepsUntilTheEarliestDeadlineRoundedUp)
{
    testing::TestClock clock;
    start({}, 2);
    // The shell and the windows must share one clock, because the shell subtracts its own time
    // from the deadlines the windows give.
    shell->clock = &clock;
    for (const std::unique_ptr<WindowState>& window : app.windows)
        window->clock = &clock;
    settle();
    show_notice(*app.windows[1], "saved");
    const milliseconds shown = status_display_time("saved");
    settle();
    // The third frame shows the notice.
    EXPECT_EQ(record(1).frames_presented, 3u);
    ASSERT_TRUE(shell_pass(*shell));
    // The clock has not moved since the notice was shown, so the whole display time is still left.
    EXPECT_EQ(system.waits.back(), shown);

    // Leaves 1.5 ms, which the wait rounds up to 2 ms.
    clock.advance(shown - std::chrono::microseconds(1500));
    ASSERT_TRUE(shell_pass(*shell));
    EXPECT_EQ(system.waits.back(), milliseconds(2));
    // Reaches the deadline exactly; the notice goes, and a fourth frame paints the window without
    // it.
    clock.advance(std::chrono::microseconds(1500));
    settle();
    EXPECT_FALSE(app.windows[1]->notices.status);
    EXPECT_EQ(record(1).frames_presented, 4u);
    ASSERT_TRUE(shell_pass(*shell));
    EXPECT_EQ(system.waits.back(), std::nullopt);
}

TEST_F(EventLoop, NewWindowCascadesFromTheFocusedWindow)
{
    system.scale = 2;
    start();
    settle();
    ASSERT_FALSE(queue->post(AppEvent{AppMessage(AppMessageKind::NewWindow), std::nullopt}));
    // Queued by hand, as the fake wait does not react to its waker. A wake belongs to no window,
    // hence the empty id.
    system.pending = {event_for(Kind::Wake, {})};
    settle();
    ASSERT_EQ(app.windows.size(), 2u);
    const FakeWindowSystem::FakeWindow& second = system.windows.at(os(1).value);
    // The first window is at (110, 100) with scale 2: 28 logical pixels are 56.
    EXPECT_EQ(second.attributes.position, (PhysicalPosition{166, 156}));
    EXPECT_TRUE(second.raised);
    // The new window takes the focus without a focus event from the window system.
    EXPECT_EQ(app.focused, app.windows[1]->number);
    EXPECT_GE(record(1).frames_presented, 1u);
}

TEST_F(EventLoop, OneOffInstanceOpensNoSecondWindow)
{
    ShellOptions options;
    options.can_open_windows = false;
    start(options);
    ASSERT_FALSE(queue->post(AppEvent{AppMessage(AppMessageKind::NewWindow), std::nullopt}));
    system.pending = {event_for(Kind::Wake, {})};
    settle();
    EXPECT_EQ(app.windows.size(), 1u);
    // The notice in the existing window is the only sign of the refused request.
    EXPECT_TRUE(app.windows[0]->notices.status);
}

TEST_F(EventLoop, WindowThatCannotBeCreatedGoesAwayUnlessItIsTheOnlyOne)
{
    start();
    settle();
    // Set after `start`, so the first window exists and only the new one is refused.
    system.refusals = 1;
    ASSERT_FALSE(queue->post(AppEvent{AppMessage(AppMessageKind::NewWindow), std::nullopt}));
    system.pending = {event_for(Kind::Wake, {})};
    settle();
    EXPECT_EQ(app.windows.size(), 1u);
    EXPECT_FALSE(shell->exit_requested);
}

TEST_F(EventLoop, OnlyWindowThatCannotBeCreatedEndsTheLoop)
{
    system.refusals = 1;
    start();
    // The exit is asked for within `shell_start`, so the first pass returns before it waits for
    // anything.
    EXPECT_TRUE(shell->exit_requested);
    EXPECT_FALSE(shell_pass(*shell));
}

TEST_F(EventLoop, ClosingWindowsTakesThemDownThenTheLastEndsAndStoresItsPlacement)
{
    quorv::testing::TempDir dir;
    ShellOptions options;
    // The `quorv` directory does not exist yet, so storing the placement has to create it.
    options.state_path = dir.path() / "quorv" / "state.json";
    start(options, 2);
    settle();
    // Copied now, because after the pass index 0 names the other window.
    const OsWindowId first = os(0);
    system.pending = {event_for(Kind::CloseRequested, first)};
    ASSERT_TRUE(shell_pass(*shell));
    EXPECT_EQ(app.windows.size(), 1u);
    EXPECT_EQ(system.destroyed, std::vector<std::uint32_t>{first.value});

    // Moved without an event: the stored position has to come from the window itself when the
    // shell finishes, not from the remembered placement.
    system.windows.at(os(0).value).geometry.position = PhysicalPosition{300, 200};
    system.pending = {event_for(Kind::CloseRequested, os(0))};
    // No other window is left, so this close ends the loop.
    EXPECT_FALSE(shell_pass(*shell));
    shell_finish(*shell);
    EXPECT_EQ(state_file_read_placement(*options.state_path),
              (WindowPlacement{PlacementKind::SizeAndPosition, 300, 200, 1280, 820, 1, false}));
}

TEST_F(EventLoop, ExitStoresTheFocusedWindowsPlacementLast)
{
    quorv::testing::TempDir dir;
    ShellOptions options;
    options.state_path = dir.path() / "state.json";
    start(options, 3);
    settle();
    // The three windows sit at x 110, 120 and 130, so the stored 120 can only come from the middle
    // one.
    const double focused_x = system.windows.at(os(1).value).geometry.position->x;
    // The middle window takes the focus, so neither the first nor the last of the list would pass
    // by chance. Both events are handled in one pass.
    system.pending = {event_for(Kind::FocusGained, os(1)), event_for(Kind::Quit, {})};
    EXPECT_FALSE(shell_pass(*shell));
    shell_finish(*shell);
    EXPECT_EQ(state_file_read_placement(*options.state_path).x, focused_x);
}

TEST_F(EventLoop, BenchmarkWindowsReportAndEndWithoutState)
{
    ShellOptions options;
    options.bench.mode = BenchMode::Startup;
    start(options);
    // Bounded, so a benchmark that never ends fails the check below instead of hanging.
    for (int i = 0; i < 10 && shell_pass(*shell); ++i) {
    }
    EXPECT_TRUE(shell->exit_requested);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_TRUE(printed[0].starts_with("QUORV first_present_epoch_ms=")) << printed[0];
    // Still readable because `shell_finish` has not run and the window was not removed.
    EXPECT_EQ(record(0).frames_presented, 2u);
}

TEST(EventLoopTimeout, WholeMillisecondsRoundedUp)
{
    const core::MonoTime now{100, 500};
    struct Case {
        std::optional<core::MonoTime> deadline;
        std::optional<milliseconds> expected;
    };
    // Times are seconds and nanoseconds. From {100, 500}, the deadline {100, 501} is 1 ns away and
    // gives 1 ms, {100, 1'000'500} is exactly 1 ms away, and one nanosecond more gives 2 ms. A
    // deadline that is now or in the past gives 0.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {now, milliseconds(0)},
        {core::MonoTime{99, 0}, milliseconds(0)},
        {core::MonoTime{100, 501}, milliseconds(1)},
        {core::MonoTime{100, 1'000'500}, milliseconds(1)},
        {core::MonoTime{100, 1'000'501}, milliseconds(2)},
        {core::MonoTime{103, 500}, milliseconds(3000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deadline ? c.deadline->nanos : 0);
        EXPECT_EQ(wait_timeout(c.deadline, now), c.expected);
    }
}

TEST(EventLoopInput, KeyPressesTakeTheTextThatFollowsThem)
{
    auto key = [](std::uint32_t window, bool pressed) {
        ShellEvent event;
        event.kind = Kind::Key;
        event.window.value = window;
        event.key.pressed = pressed;
        return event;
    };
    auto text = [](std::uint32_t window, const char* typed) {
        ShellEvent event;
        event.kind = Kind::Text;
        event.window.value = window;
        event.text = typed;
        return event;
    };
    // Seven events become five. The press takes "A", and the two pieces after the release join
    // into one text, as neither is a whole UTF-8 character alone. The last text names window 1 and
    // follows a press in window 2, so it stays an event of its own.
    std::vector<ShellEvent> events{key(1, true),    text(1, "A"),        key(1, false),
                                   text(1, "\xe4"), text(1, "\xbd\xa0"), key(2, true),
                                   text(1, "x")};
    pair_key_text(events);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].key.text, "A");
    EXPECT_EQ(events[1].kind, Kind::Key);
    EXPECT_EQ(events[2].kind, Kind::Text);
    EXPECT_EQ(events[2].text, "\xe4\xbd\xa0");
    EXPECT_EQ(events[3].key.text, "") << "text of another window stays apart";
    EXPECT_EQ(events[4].text, "x");
}

} // namespace
} // namespace quorv::app
