/*
 * Drives the shell's event loop one pass at a time against an in-memory window system and checks
 * what each pass painted, asked for and stored. A test queues events in the fake, lets
 * `shell_pass` take them through the real handlers, then reads the fake's windows, the shell's
 * records and the application's state. Messages and window requests sit in queues of their own, so
 * a test pairs them with a `Wake` event to have them handled. The fixture sets up the shell in the
 * order the loop needs: windows added, one focused, then started. Time-outs are recorded instead
 * of slept through.
 */
#include "quorv-app/shell/event_loop.h"

#include "quorv-app/app/app.h"
#include "quorv-app/app/notice.h"
#include "quorv-app/app/routing.h"
#include "quorv-app/app/state_file.h"
#include "quorv-app/shell/window_shell.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-core/editing/operation.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-editor/backup/backup.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-i18n/localization.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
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
    // What the shell did to one window. `attributes` keeps the creation request as it was given,
    // while `geometry` is what the shell reads back; tests edit the latter to act as a user who
    // moves or resizes the window.
    struct FakeWindow {
        OsWindowAttributes attributes;
        OsWindowGeometry geometry;
        bool shown = false;
        bool raised = false;
        std::optional<std::string> raise_token;
        bool on_top = false;
        std::optional<bool> dark_decorations;
        std::string title;
    };

    // Never sleeps: it notes the time-out the loop would have slept for and hands over the queued
    // events at once. An empty answer stands for a sleep that ran out.
    std::vector<ShellEvent> wait_events(std::optional<milliseconds> timeout) override
    {
        waits.push_back(timeout);
        // The exchange leaves `pending` empty, so an event is delivered to exactly one pass and
        // the next pass sees only what the test queues afterwards.
        return std::exchange(pending, {});
    }
    std::shared_ptr<LoopWaker> waker() override { return loop_waker; }
    std::vector<MonitorArea> monitors() override { return monitor_list; }

    // Fails as long as `refusals` is above zero, using up one refusal per call. A refused call
    // takes no id and records no window, so the next success continues the numbering without a
    // gap.
    Result<OsWindowId> create_window(const OsWindowAttributes& attributes) override
    {
        if (refusals > 0) {
            --refusals;
            return Failure::text("refused");
        }
        const std::uint32_t id = next_id++;
        FakeWindow window;
        window.attributes = attributes;
        window.title = attributes.title;
        // Sizes are asked for in logical pixels and reported in physical ones: a width of 1280 at
        // scale 2 gives 2560.
        window.geometry.pixel_width = std::uint32_t(std::lround(attributes.width * scale));
        window.geometry.pixel_height = std::uint32_t(std::lround(attributes.height * scale));
        // Without a requested position the id decides the place, so windows do not share one: id 1
        // lands at x 110, id 2 at x 120. Tests can tell windows apart by position for that reason.
        window.geometry.position =
            attributes.position.value_or(PhysicalPosition{100 + 10 * std::int32_t(id), 100});
        window.geometry.scale = scale;
        windows[id] = window;
        return OsWindowId{id};
    }
    Result<vorn::render::Presenter> presenter(OsWindowId id) override
    {
        const OsWindowGeometry& geometry = windows.at(id.value).geometry;
        // Painting goes to an offscreen ring with one image of the window's physical size at this
        // moment, so frames can be counted without a display.
        return vorn::render::Presenter(
            vorn::render::offscreen_ring_new(1, geometry.pixel_width, geometry.pixel_height));
    }
    void destroy_window(OsWindowId id) override
    {
        // The id is kept after the window's record is erased, which lets a test check which window
        // went away and in what order.
        destroyed.push_back(id.value);
        windows.erase(id.value);
    }
    void show_window(OsWindowId id) override
    {
        windows.at(id.value).shown = true;
        // Runs after `shown` is set but still inside the shell's call, so a test can look at the
        // shell's state at the exact moment the window appears.
        if (on_show)
            on_show(id);
    }
    void hide_window(OsWindowId id) override { windows.at(id.value).shown = false; }
    // Raising also shows the window. The token is overwritten even when none is given, so it
    // reflects the latest raise only.
    void raise_window(OsWindowId id, const std::optional<std::string>& token) override
    {
        windows.at(id.value).shown = true;
        windows.at(id.value).raised = true;
        windows.at(id.value).raise_token = token;
    }
    void set_always_on_top(OsWindowId id, bool on_top) override
    {
        windows.at(id.value).on_top = on_top;
    }
    void set_dark_decorations(OsWindowId id, bool dark) override
    {
        windows.at(id.value).dark_decorations = dark;
    }
    void set_title(OsWindowId id, const std::string& title) override
    {
        windows.at(id.value).title = title;
    }
    OsWindowGeometry geometry(OsWindowId id) override
    {
        // An id without a window gives a default geometry here, whereas the calls that change a
        // window use `at` and throw for such an id.
        auto found = windows.find(id.value);
        return found == windows.end() ? OsWindowGeometry{} : found->second.geometry;
    }

    std::vector<ShellEvent> pending;
    // One entry per pass that reached the wait, oldest first; an empty entry means a sleep without
    // a time-out. `back()` is therefore the sleep chosen by the latest such pass.
    std::vector<std::optional<milliseconds>> waits;
    std::vector<MonitorArea> monitor_list{{0, 0, 1920, 1080, 1}};
    std::map<std::uint32_t, FakeWindow> windows;
    std::vector<std::uint32_t> destroyed;
    std::function<void(OsWindowId)> on_show;
    std::shared_ptr<testing::TestLoopWaker> loop_waker = std::make_shared<testing::TestLoopWaker>();
    // How many of the coming `create_window` calls fail. Set it before `start` to hit the first
    // window, or after it to hit a later one.
    int refusals = 0;
    double scale = 1;

private:
    // Ids start at 1 and are not reused after a window is destroyed, so an id in `destroyed` names
    // one window for the whole test.
    std::uint32_t next_id = 1;
};

// For events without a window, such as `Wake` and `Quit`, pass an empty id. `x` and `y` carry the
// new size for a resize.
ShellEvent event_for(Kind kind, OsWindowId window, std::int32_t x = 0, std::int32_t y = 0)
{
    ShellEvent event;
    event.kind = kind;
    event.window = window;
    event.x = x;
    event.y = y;
    return event;
}

// The member order matters: the queue is built from the window system's waker and the application
// from the queue, so they are declared in that order. The shell comes after all of them and is
// destroyed before them.
class EventLoop : public ::testing::Test {
protected:
    EventLoop()
        : queue(std::make_shared<AppEventQueue>(system.loop_waker))
        , app(queue)
    {
        testing::use_test_thread_as_event_loop();
    }

    // Brings up a shell with the given number of windows, the first one focused. Anything that
    // must be in place when the windows are created, such as `on_show`, `refusals` or `scale`, has
    // to be set on the fake before this call.
    Shell& start(ShellOptions options = {}, std::size_t windows = 1)
    {
        shell = std::make_unique<Shell>(app, system, std::move(options), nullptr);
        // The desktop's colour scheme is answered in advance as unavailable, so the starting theme
        // does not depend on the machine that runs the tests.
        shell->color_scheme->store(DesktopColorScheme::Answer::Unavailable);
        shell->hooks.print = [this](std::string_view line) {
            printed.emplace_back(line);
        };
        for (std::size_t i = 0; i < windows; ++i)
            app_add_window(app);
        set_focused_window(app, app.windows.front()->number);
        shell_start(*shell);
        return *shell;
    }

    // Finds the shell's record through the window's number, as list positions shift when a window
    // closes: after the first of two is gone, index 0 means the former second one.
    ShellWindow& record(std::size_t index)
    {
        return *find_shell_window(*shell, app.windows.at(index)->number);
    }
    // Needs a window that already has its OS window, since the optional is dereferenced without a
    // check.
    OsWindowId os(std::size_t index) { return *record(index).os_window; }

    /// Passes until no window waits for a frame, or the loop ends (bounded).
    void settle()
    {
        // Ten passes are a bound against a loop that asks for frames without end. The failure
        // below leaves only this helper, so the calling test still runs on after it.
        for (int i = 0; i < 10; ++i) {
            if (!shell_pass(*shell))
                return;
            if (std::none_of(shell->windows.begin(), shell->windows.end(),
                             [](const auto& r) { return r->redraw_asked; }))
                return;
        }
        FAIL() << "the loop did not settle";
    }

    FakeWindowSystem system;
    std::shared_ptr<AppEventQueue> queue;
    App app;
    std::unique_ptr<Shell> shell;
    std::vector<std::string> printed;
};

TEST_F(EventLoop, FirstFrameIsPaintedBeforeTheWindowShowsThenTheLoopSleeps)
{
    bool painted_when_shown = false;
    // Called from within `shell_start`. A frame counter of exactly 1 proves that one frame was
    // presented before the window became visible, and not merely asked for.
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
    EXPECT_FALSE(window.attributes.position);
    EXPECT_EQ(app.windows[0]->layout_inputs.width, 1280);

    // The window asks for a second frame at once, then nothing wakes the loop.
    settle();
    EXPECT_EQ(record(0).frames_presented, 2u);
    ASSERT_FALSE(system.waits.empty());
    // The second frame was already asked for when the first pass began, so that pass must not
    // sleep. Once nothing is asked for and no deadline is set, the pass below sleeps without a
    // time-out.
    EXPECT_EQ(system.waits.front(), milliseconds(0));
    ASSERT_TRUE(shell_pass(*shell));
    EXPECT_EQ(system.waits.back(), std::nullopt);
    EXPECT_EQ(record(0).frames_presented, 2u);
}

TEST_F(EventLoop, ResizePaintsAtOnceAndExposeOnlyPresentsAgain)
{
    start();
    settle();
    // The fake's geometry is changed together with the event, so that both tell the shell the same
    // new size.
    system.windows.at(os(0).value).geometry.pixel_width = 900;
    system.windows.at(os(0).value).geometry.pixel_height = 700;
    system.pending = {event_for(Kind::Resized, os(0), 900, 700)};
    std::uint64_t frames_when_idle = 0;
    // A single pass has to be enough: two frames came from the start, and the third is painted in
    // the same pass that handles the resize.
    ASSERT_TRUE(shell_pass(*shell));
    frames_when_idle = record(0).frames_presented;
    EXPECT_EQ(frames_when_idle, 3u);
    EXPECT_EQ(app.windows[0]->layout_inputs.width, 900);
    EXPECT_EQ(record(0).placement.width, 900);

    // The content has not changed, so showing it again must not count as a new frame; the counter
    // stays at 3.
    system.pending = {event_for(Kind::Exposed, os(0))};
    settle();
    EXPECT_EQ(record(0).frames_presented, frames_when_idle);
}

TEST_F(EventLoop, HiddenWindowsPaintOnceShownUnlessABenchmarkRuns)
{
    start();
    settle();
    system.pending = {event_for(Kind::Minimized, os(0))};
    ASSERT_TRUE(shell_pass(*shell));
    // The change is marked while the window is minimized. It must stay marked without being
    // painted, and must not keep the loop awake either, hence the sleep without a time-out checked
    // below.
    mark_redraw(*app.windows[0]);
    settle();
    EXPECT_EQ(record(0).frames_presented, 2u);
    EXPECT_TRUE(app.windows[0]->redraw) << "the change waits for the window to show";
    ASSERT_TRUE(shell_pass(*shell));
    EXPECT_EQ(system.waits.back(), std::nullopt);

    // Restoring is enough to get the kept change painted, as the test marks nothing again: the
    // count goes from 2 to 3 and the mark is cleared.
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
    // One clock is given to the shell and to the windows, so that the time at which a notice ends
    // and the time the loop compares it with move together, and only when the test advances them.
    testing::TestClock clock;
    start({}, 2);
    shell->clock = &clock;
    for (const std::unique_ptr<WindowState>& window : app.windows)
        window->clock = &clock;
    settle();
    // Only the second window gets a deadline, so the expected sleep shows that the loop looks at
    // every window and not just at the focused or first one.
    show_notice(*app.windows[1], "saved");
    const milliseconds shown = status_display_time("saved");
    settle();
    EXPECT_EQ(record(1).frames_presented, 3u);
    ASSERT_TRUE(shell_pass(*shell));
    EXPECT_EQ(system.waits.back(), shown);

    // Leaves 1.5 ms until the notice ends. Rounded down, the loop would wake after 1 ms with
    // nothing to do yet; the expected sleep is 2 ms.
    clock.advance(shown - std::chrono::microseconds(1500));
    ASSERT_TRUE(shell_pass(*shell));
    EXPECT_EQ(system.waits.back(), milliseconds(2));
    // The clock now stands exactly on the deadline, which already counts as passed: the notice
    // goes away, and one more frame, the fourth, paints the window without it.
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
    // An empty result means that the queue took the message; a message it does not take is handed
    // back.
    ASSERT_FALSE(queue->post(AppEvent{AppMessage(AppMessageKind::NewWindow), std::nullopt}));
    // The fake does not turn the queue's wake-up into an event, so the test supplies the `Wake`
    // that makes the loop route the message.
    system.pending = {event_for(Kind::Wake, {})};
    settle();
    ASSERT_EQ(app.windows.size(), 2u);
    const FakeWindowSystem::FakeWindow& second = system.windows.at(os(1).value);
    // The first window is at (110, 100) with scale 2: 28 logical pixels are 56.
    EXPECT_EQ(second.attributes.position, (PhysicalPosition{166, 156}));
    EXPECT_TRUE(second.raised);
    EXPECT_EQ(app.focused, app.windows[1]->number);
    EXPECT_GE(record(1).frames_presented, 1u);
}

// The refused request is not silent: the existing window tells the user through a status notice.
TEST_F(EventLoop, OneOffInstanceOpensNoSecondWindow)
{
    ShellOptions options;
    options.can_open_windows = false;
    start(options);
    ASSERT_FALSE(queue->post(AppEvent{AppMessage(AppMessageKind::NewWindow), std::nullopt}));
    system.pending = {event_for(Kind::Wake, {})};
    settle();
    EXPECT_EQ(app.windows.size(), 1u);
    EXPECT_TRUE(app.windows[0]->notices.status);
}

TEST_F(EventLoop, WindowThatCannotBeCreatedGoesAwayUnlessItIsTheOnlyOne)
{
    start();
    settle();
    // Set after the start, so the first window exists and only the one made for the message is
    // refused. It is taken down again and the loop goes on with the first.
    system.refusals = 1;
    ASSERT_FALSE(queue->post(AppEvent{AppMessage(AppMessageKind::NewWindow), std::nullopt}));
    system.pending = {event_for(Kind::Wake, {})};
    settle();
    EXPECT_EQ(app.windows.size(), 1u);
    EXPECT_FALSE(shell->exit_requested);
}

TEST_F(EventLoop, OnlyWindowThatCannotBeCreatedEndsTheLoop)
{
    // Set before the start, so the refusal hits the only window. Nothing would be left to show,
    // and the loop asks for its own end before the first pass.
    system.refusals = 1;
    start();
    EXPECT_TRUE(shell->exit_requested);
    EXPECT_FALSE(shell_pass(*shell));
}

TEST_F(EventLoop, ClosingWindowsTakesThemDownThenTheLastEndsAndStoresItsPlacement)
{
    quorv::testing::TempDir dir;
    ShellOptions options;
    // The test does not create the `quorv` folder, so storing the placement has to work when the
    // folder is not there yet.
    options.state_path = dir.path() / "quorv" / "state.json";
    start(options, 2);
    settle();
    const OsWindowId first = os(0);
    system.pending = {event_for(Kind::CloseRequested, first)};
    ASSERT_TRUE(shell_pass(*shell));
    EXPECT_EQ(app.windows.size(), 1u);
    EXPECT_EQ(system.destroyed, std::vector<std::uint32_t>{first.value});

    // `os(0)` now means the former second window. It is moved without an event, so the stored 300,
    // 200 can only come from reading the geometry again.
    system.windows.at(os(0).value).geometry.position = PhysicalPosition{300, 200};
    system.pending = {event_for(Kind::CloseRequested, os(0))};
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
    const double focused_x = system.windows.at(os(1).value).geometry.position->x;
    // The focused window is the middle one of three, so neither list order nor its reverse would
    // store it last. Both events arrive in one pass, and the focus change must take effect before
    // the quit.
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
    // The startup benchmark must end the loop by itself; the bound of ten passes only keeps a
    // failing test from running forever.
    for (int i = 0; i < 10 && shell_pass(*shell); ++i) {
    }
    EXPECT_TRUE(shell->exit_requested);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_TRUE(printed[0].starts_with("QUORV first_present_epoch_ms=")) << printed[0];
    EXPECT_EQ(record(0).frames_presented, 2u);
}

TEST(EventLoopTimeout, WholeMillisecondsRoundedUp)
{
    // The time is 100 s and 500 ns. The odd nanoseconds make the cases compare real differences
    // instead of values that are already whole milliseconds.
    const core::MonoTime now{100, 500};
    struct Case {
        std::optional<core::MonoTime> deadline;
        std::optional<milliseconds> expected;
    };
    // The edges are one nanosecond apart: a deadline 1 ns ahead gives 1 ms, one exactly 1,000,000
    // ns ahead still gives 1 ms, and 1,000,001 ns gives 2 ms. A deadline that is reached or passed
    // gives zero, not a negative sleep.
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
    // Seven events become five. The "A" moves into the key press before it; the release takes no
    // text; the two text events hold one UTF-8 character split after its first byte and are
    // joined; the "x" belongs to window 1 and so does not go to the key of window 2.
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

TEST_F(EventLoop, FocusSerialMakesTheLastFocusedWindowTheHighest)
{
    start({}, 2);
    settle();
    const std::uint32_t first = app.windows[0]->number;
    const std::uint32_t second = app.windows[1]->number;
    set_focused_window(app, second);
    const std::uint64_t second_before = app.windows[1]->focus_order;
    // With the second window at serial n, focusing the first gives it n + 1 and focusing the
    // second again gives that one n + 2. No two focus changes share a number, so the highest marks
    // the window used last.
    set_focused_window(app, first);
    set_focused_window(app, second);
    EXPECT_EQ(app.windows[0]->focus_order, second_before + 1);
    EXPECT_EQ(app.windows[1]->focus_order, app.windows[0]->focus_order + 1);

    // A focus gained through the window system counts the same way.
    system.pending = {event_for(Kind::FocusGained, os(0))};
    ASSERT_TRUE(shell_pass(*shell));
    EXPECT_GT(app.windows[0]->focus_order, app.windows[1]->focus_order);

    // A number whose window is gone is still the focused number; messages then go to the
    // first window.
    set_focused_window(app, 99);
    EXPECT_EQ(app.focused, 99u);
    EXPECT_EQ(default_target_window(app), first);
}

TEST_F(EventLoop, AlwaysOnTopTogglesTheLevelAndSaysSo)
{
    start();
    settle();
    WindowState& window = *app.windows[0];
    cmd_toggle_always_on_top(*shell, window);
    EXPECT_TRUE(system.windows.at(os(0).value).on_top);
    ASSERT_TRUE(window.notices.status);
    EXPECT_EQ(window.notices.status->text,
              i18n::format_localized_message_current("window-always-on-top-on"));
    cmd_toggle_always_on_top(*shell, window);
    EXPECT_FALSE(system.windows.at(os(0).value).on_top);
    EXPECT_EQ(window.notices.status->text,
              i18n::format_localized_message_current("window-always-on-top-off"));

    // Before its OS window exists a window has no level to change.
    WindowState& unshown = app_add_window(app);
    cmd_toggle_always_on_top(*shell, unshown);
    EXPECT_FALSE(unshown.notices.status);
    EXPECT_FALSE(record(1).always_on_top);
}

TEST_F(EventLoop, UntitledStartTabOnlyWhenAskedForAndNothingIsOpen)
{
    quorv::testing::TempDir dir;
    struct Case {
        const char* name;
        bool enabled;
        bool folder;
        bool file;
        bool untitled;
    };
    // The tab appears only in the first case. A folder or a file already open is enough by itself
    // to suppress it, even when the option asks for it.
    const Case cases[] = {
        {"asked", true, false, false, true},
        {"not asked", false, false, false, false},
        {"folder open", true, true, false, false},
        {"file open", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A bare window outside the application is enough here, since the function works on the
        // window's own documents alone.
        WindowState window;
        if (c.folder)
            window.docs.workspace = editor::Workspace{dir.path().string(), {}};
        if (c.file)
            editor::docs_open_path(window.docs, (dir.path() / "a.txt").string());
        window_ensure_untitled_tab(window, c.enabled);
        EXPECT_EQ(window.startup_untitled_document.has_value(), c.untitled);
        if (c.untitled) {
            ASSERT_EQ(window.docs.open_count, 1u);
            // The window remembers the tab's document by its id, which has to match the one
            // document opened.
            EXPECT_EQ(window.docs.docs[0].id, *window.startup_untitled_document);
            EXPECT_FALSE(window.docs.docs[0].path);
            EXPECT_EQ(window.docs.active, 0u);
        }
    }
}

TEST_F(EventLoop, ThemeFollowsTheDesktopOnlyInAutoModeAndReachesTheRenderer)
{
    // Cleared so that a value in the environment of the test run cannot influence the theme.
    unsetenv("QUORV_THEME");
    start();
    settle();
    WindowState& window = *app.windows[0];
    ASSERT_TRUE(window.theme->dark) << "without a desktop answer the window is dark";
    // The value 0 reports a light desktop, as the theme, the window's decorations and the
    // renderer's colours below show.
    ASSERT_FALSE(queue->post(AppEvent{
        AppMessage(AppMessageKind::SystemColorSchemeChanged, std::uint8_t{0}), std::nullopt}));
    system.pending = {event_for(Kind::Wake, {})};
    settle();
    EXPECT_FALSE(window.theme->dark);
    EXPECT_EQ(system.windows.at(os(0).value).dark_decorations, false);
    const vorn::render::FrameRenderer& frame = *record(0).frame;
    EXPECT_EQ(frame.clear_colour, vorn::render::color_pack_argb(default_theme(false)->frame));
    EXPECT_FALSE(frame.dark_background);
    EXPECT_EQ(frame.contrast_table, vorn::render::contrast_table_for(default_theme(false)->frame));

    // A window whose theme is set explicitly keeps it.
    shell->options.theme_mode = ThemeMode::Dark;
    // The mode and the reported scheme both say dark, yet the window stays light: with a fixed
    // mode this call leaves the theme alone and does not even switch to the one the mode names.
    apply_system_color_scheme(*shell, window, true);
    EXPECT_FALSE(window.theme->dark);
}

TEST_F(EventLoop, ReloadedThemesApplyWhereTheyChangedAndErrorsAreReportedOnce)
{
    unsetenv("QUORV_THEME");
    ShellOptions options;
    options.theme_mode = ThemeMode::Dark;
    options.dark_theme = "mine";
    start(options);
    settle();
    WindowState& window = *app.windows[0];
    EXPECT_EQ(window.theme, default_theme(true)) << "an unknown name falls back to the first";

    Palette palette = *builtin_palette("quorv-night");
    palette.frame = rgb_colour(0x102030);
    auto reloaded = std::make_unique<ThemesReloaded>();
    // A copy of the built-in list with "mine" added behind its one dark theme, hence index 1
    // below. The configured name now has a match, so the window moves from the fallback to it.
    auto registry = std::make_shared<ThemeRegistry>(*builtin_theme_registry());
    registry->dark.push_back({"mine", std::make_shared<const Theme>(theme_derive(palette))});
    reloaded->registry = registry;
    // One error comes twice and the order is not alphabetical. The notice is expected to hold each
    // text once, sorted, one per line.
    reloaded->errors = {"b.json: bad colour", "a.json: no name", "b.json: bad colour"};
    // A failed assertion in here leaves only the lambda, not the test that calls it.
    const auto post = [&](std::unique_ptr<ThemesReloaded> payload) {
        ASSERT_FALSE(queue->post(AppEvent{
            AppMessage(AppMessageKind::UserThemesReloaded, BoxedRecord{0, std::move(payload)}),
            std::nullopt}));
        system.pending = {event_for(Kind::Wake, {})};
        settle();
    };
    post(std::move(reloaded));
    EXPECT_EQ(window.theme, registry->dark[1].theme);
    EXPECT_EQ(record(0).frame->clear_colour, vorn::render::color_pack_argb(rgb_colour(0x102030)));
    ASSERT_EQ(window.notices.stack.size(), 1u);
    EXPECT_EQ(window.notices.stack[0].text, "a.json: no name\nb.json: bad colour");

    // The same errors in another order are not shown again; an equal list keeps the theme.
    auto again = std::make_unique<ThemesReloaded>();
    // A new registry object whose entries point to the same themes. The comparison below is by
    // pointer, so it shows that the window keeps the very same theme object.
    again->registry = std::make_shared<ThemeRegistry>(*registry);
    again->errors = {"b.json: bad colour", "a.json: no name"};
    const std::shared_ptr<const Theme> before = window.theme;
    post(std::move(again));
    EXPECT_EQ(window.theme, before);
    EXPECT_EQ(window.notices.stack.size(), 1u);
}

TEST_F(EventLoop, FolderRequestOpensAWindowOnItOrRaisesTheOneThatHasIt)
{
    quorv::testing::TempDir dir;
    const std::filesystem::path folder = dir.path() / "project";
    std::filesystem::create_directory(folder);
    start();
    settle();
    // Requests go into their own queue and not through `post`. The `Wake` carries no message this
    // time; it is the step after the handled event that applies the request.
    push_window_request(*app.requests,
                        make_window_request(WindowRequest::Kind::OpenFolder, {folder.string()}));
    system.pending = {event_for(Kind::Wake, {})};
    settle();
    ASSERT_EQ(app.windows.size(), 2u);
    WindowState& opened = *app.windows[1];
    ASSERT_TRUE(opened.docs.workspace);
    EXPECT_EQ(opened.docs.workspace->root, folder.string());
    EXPECT_EQ(system.windows.at(os(1).value).title, "project");
    // The new window's file tree has the root queued for loading, so the folder's content is asked
    // for without a further action.
    EXPECT_EQ(opened.tree.queued, std::vector<std::string>{folder.string()});

    // Focus is moved away first, so the check at the end shows that raising the window brings the
    // focus back to it.
    set_focused_window(app, app.windows[0]->number);
    // The trailing slash must not make this a different folder; otherwise a third window would
    // open on the same one.
    WindowRequest raise =
        make_window_request(WindowRequest::Kind::OpenFolder, {folder.string() + "/"});
    push_window_request(*app.requests, std::move(raise));
    system.pending = {event_for(Kind::Wake, {})};
    settle();
    EXPECT_EQ(app.windows.size(), 2u);
    EXPECT_TRUE(system.windows.at(os(1).value).raised);
    EXPECT_EQ(app.focused, opened.number);
}

TEST_F(EventLoop, RaiseRequestHandsTheTokenToTheWindowSystemOnce)
{
    start({}, 2);
    settle();
    WindowRequest raise =
        make_window_request(WindowRequest::Kind::Raise, {}, app.windows[1]->number);
    raise.text = "launch-7_TIME1234";
    push_window_request(*app.requests, std::move(raise));
    system.pending = {event_for(Kind::Wake, {})};
    settle();
    // The token reaches the window system with the raise and is then cleared from the window, so a
    // later raise cannot send it a second time.
    EXPECT_EQ(system.windows.at(os(1).value).raise_token, "launch-7_TIME1234");
    EXPECT_FALSE(app.windows[1]->activation_token);
    EXPECT_EQ(app.focused, app.windows[1]->number);
}

// Starts from empty text and inserts through a transaction, so the document counts as modified.
// One created with the text already in it would have no unsaved change.
editor::Document modified_document(std::uint64_t id, std::string_view text)
{
    editor::Document document = editor::doc_new(id, core::Rope{});
    core::doc_apply_transaction(document, *core::op_insert_text(document, text, {}),
                                core::ForceMerge::No);
    return document;
}

TEST_F(EventLoop, MovedDocumentsGoToANewWindowOrBackWhenNoneCanOpen)
{
    for (bool can_open : {true, false}) {
        SCOPED_TRACE(can_open);
        // Both rounds share the fixture's application, so the windows of the first round are
        // removed before the second one starts.
        app.windows.clear();
        ShellOptions options;
        options.can_open_windows = can_open;
        start(options);
        settle();
        const std::uint32_t origin = app.windows[0]->number;
        // The test keeps its own reference to the payload, so it can check afterwards that the
        // documents were moved out and are not held in two places.
        auto moved = std::make_shared<MovedDocuments>();
        moved->documents.push_back(modified_document(7, "one"));
        moved->documents.push_back(modified_document(8, "two"));
        // The origin is where the documents return when no window can open: the last window is
        // then the origin itself, which is why both rounds can make the same checks on it.
        WindowRequest request = make_window_request(WindowRequest::Kind::MoveDocuments, {}, origin);
        request.payload = moved;
        push_window_request(*app.requests, std::move(request));
        system.pending = {event_for(Kind::Wake, {})};
        settle();
        ASSERT_EQ(app.windows.size(), can_open ? 2u : 1u);
        WindowState& target = *app.windows.back();
        ASSERT_EQ(target.docs.open_count, 2u);
        EXPECT_EQ(target.docs.docs[1].text.find_rope()->to_string(), "two");
        EXPECT_EQ(target.docs.active, 1u) << "the last document moved is the active tab";
        // The documents came with ids 7 and 8 from outside; whatever ids they have in the target
        // window, they must not clash there.
        EXPECT_NE(target.docs.docs[0].id, target.docs.docs[1].id);
        EXPECT_TRUE(moved->documents.empty());
        // The shell goes before the next round clears the windows, so it does not outlive the
        // windows it was started with.
        shell.reset();
    }
}

TEST_F(EventLoop, SharedRequestsReachEveryWindowAndADropFocusesItsTarget)
{
    quorv::testing::TempDir dir;
    const std::string old_file = (dir.path() / "old" / "a.txt").string();
    const std::string dropped = dir.write("dropped.txt", "dropped").string();
    start({}, 3);
    settle();
    // The path is opened in every window without a file behind it, since the move concerns only
    // the path the documents carry.
    for (const std::unique_ptr<WindowState>& window : app.windows)
        editor::docs_open_path(window->docs, old_file);

    // A state change skips its origin when asked to.
    auto change = std::make_shared<SharedWindowChange>();
    change->apply = [](WindowState& window) {
        window.text_value = "changed";
    };
    WindowRequest state =
        make_window_request(WindowRequest::Kind::StateChange, {}, app.windows[1]->number);
    state.flag = 1;
    state.payload = change;
    push_window_request(*app.requests, std::move(state));

    // The request names the folder and not the file. Documents below it follow: `old/a.txt`
    // becomes `new/a.txt` in all three windows.
    WindowRequest moved =
        make_window_request(WindowRequest::Kind::PathMoved, {(dir.path() / "old").string()});
    moved.text = (dir.path() / "new").string();
    push_window_request(*app.requests, std::move(moved));

    // A hover belongs to the window it names; the first window must not show one.
    WindowRequest hover =
        make_window_request(WindowRequest::Kind::DragHover, {dropped}, app.windows[2]->number);
    hover.flag = 1;
    push_window_request(*app.requests, std::move(hover));
    system.pending = {event_for(Kind::Wake, {})};
    settle();
    EXPECT_EQ(app.windows[0]->text_value, "changed");
    EXPECT_EQ(app.windows[1]->text_value, "");
    EXPECT_EQ(app.windows[2]->text_value, "changed");
    for (const std::unique_ptr<WindowState>& window : app.windows)
        EXPECT_EQ(window->docs.docs[0].path, (dir.path() / "new" / "a.txt").string());
    EXPECT_FALSE(app.windows[0]->drag_hover);
    EXPECT_EQ(app.windows[2]->drag_hover, std::vector<std::string>{dropped});

    // The drop ends the hover, opens the file as the active tab and focuses the target, which had
    // not been the focused window.
    push_window_request(*app.requests, make_window_request(WindowRequest::Kind::Drop, {dropped},
                                                           app.windows[2]->number));
    system.pending = {event_for(Kind::Wake, {})};
    settle();
    EXPECT_FALSE(app.windows[2]->drag_hover);
    WindowState& target = *app.windows[2];
    ASSERT_TRUE(target.docs.active);
    EXPECT_EQ(target.docs.docs[*target.docs.active].path, dropped);
    EXPECT_EQ(app.focused, target.number);
    EXPECT_TRUE(system.windows.at(os(2).value).raised);
}

TEST_F(EventLoop, ExitWaitsForSavesAndKeepsTextThatNeverReachedItsFileInABackup)
{
    quorv::testing::TempDir dir;
    ShellOptions options;
    options.backups_root = dir.path() / "backups";
    options.hot_exit = false;
    // Even with no time to wait, a result that is already queued has to be handled before the
    // shell decides which saves did not finish.
    options.save_wait = milliseconds(0);
    start(options, 2);
    settle();
    WindowState& finishing = *app.windows[0];
    WindowState& stuck = *app.windows[1];
    for (WindowState* window : {&finishing, &stuck}) {
        editor::Document document = modified_document(++window->docs.next_id, "unsaved text");
        // Marks a save as running although nothing works on it, so it ends only if a message
        // clears the set.
        window->saving.insert(document.id);
        window->docs.active = editor::docs_insert_open(window->docs, std::move(document));
    }
    // The first save's result is already on its way; the second never comes.
    ASSERT_FALSE(queue->post(
        AppEvent{AppMessage(AppMessageKind::RunOnWindow,
                            make_window_action([](WindowState& window) { window.saving.clear(); })),
                 finishing.number}));
    shell->exit_requested = true;
    shell_finish(*shell);
    EXPECT_TRUE(finishing.saving.empty());

    std::vector<std::filesystem::path> backups;
    for (const auto& entry : std::filesystem::directory_iterator(
             editor::backup_session_dir(*options.backups_root, std::nullopt)))
        backups.push_back(entry.path());
    // Both windows hold modified text, but the first window's save counts as finished and hot exit
    // is off. One backup shows that only the document still being saved is kept regardless of that
    // option.
    ASSERT_EQ(backups.size(), 1u) << "only the unfinished save is kept with hot exit off";
    const std::optional<editor::BackupEntry> entry = editor::backup_read_entry(backups[0]);
    ASSERT_TRUE(entry);
    Result<editor::LoadedBackup> loaded = editor::backup_load_content(*entry);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.value().content, "unsaved text");
}

TEST_F(EventLoop, BenchmarkExitWritesNoBackups)
{
    quorv::testing::TempDir dir;
    ShellOptions options;
    options.bench.mode = BenchMode::Timestamps;
    start(options);
    settle();
    WindowState& window = *app.windows[0];
    window.docs.active = editor::docs_insert_open(window.docs, modified_document(1, "typed"));
    shell_finish(*shell);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(EventLoop, UnusableConfiguredFontsAreNamedInANotice)
{
    ShellOptions options;
    options.configured_fonts.editor = "Mono Missing, monospace";
    options.configured_fonts.terminal = "Mono Missing, monospace";
    options.configured_fonts.ui = "Sans";
    // The shell is built by hand because the font hook has to be in place before `shell_start`,
    // where the check runs, and `start` leaves no room for that.
    shell = std::make_unique<Shell>(app, system, options, nullptr);
    shell->color_scheme->store(DesktopColorScheme::Answer::Unavailable);
    // Returns the first unusable family of a configured list, not the whole list: "Mono Missing,
    // monospace" gives "Mono Missing". The UI font gives none and so adds nothing to the notice.
    shell->hooks.font_missing = [](std::string_view families) -> std::optional<std::string> {
        if (families.starts_with("Mono Missing"))
            return "Mono Missing";
        return std::nullopt;
    };
    app_add_window(app);
    shell_start(*shell);
    WindowState& window = *app.windows[0];
    ASSERT_EQ(window.notices.stack.size(), 1u);
    const std::string item = i18n::format_localized_message_current(
        "workspace-font-missing-item", {{"key", "editor.font"}, {"name", "Mono Missing"}});
    EXPECT_EQ(window.notices.stack[0].text,
              i18n::format_localized_message_current("workspace-font-missing", {{"fonts", item}}))
        << "a terminal font equal to the editor's is named once";
}

TEST(FontCheck, ItemsInKeyOrderAndOnlyForConfiguredFonts)
{
    // The fonts are set in another order than the one expected back, so the order of the items
    // cannot come from the order of assignment.
    ConfiguredFonts fonts;
    fonts.markdown = "Gone Serif";
    fonts.terminal = "Gone Mono";
    fonts.editor = "Fine Mono";
    const auto missing = [](std::string_view families) -> std::optional<std::string> {
        if (families.starts_with("Gone"))
            return std::string(families);
        return std::nullopt;
    };
    // Three fonts are configured and two are missing. The usable editor font and the UI font left
    // unset give no item, and the terminal comes before markdown.
    const std::vector<std::string> items = font_check_items(fonts, missing);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_NE(items[0].find("terminal.font"), std::string::npos);
    EXPECT_NE(items[1].find("markdown.font"), std::string::npos);
    // Without items there is no notice at all, rather than one with an empty list.
    EXPECT_FALSE(font_missing_notice({}));
}

} // namespace
} // namespace quorv::app
