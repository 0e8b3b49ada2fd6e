/*
 * Checks the notice timings, merging, hover hold and swipe rules against a clock that moves only
 * when a test advances it, so the limits can be tested to the millisecond. The fixture gives each
 * test a fresh app with one window; the tests push notices, set the pointer target or drag by
 * hand, then call the sweep, the idle step or the release and read the window's state.
 */
#include "quorv-app/app/notice.h"

#include "quorv-app/app/app.h"
#include "quorv-app/view/frame_timing.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-i18n/localization.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using namespace std::chrono_literals;

class Notices : public ::testing::Test {
protected:
    void SetUp() override { window.clock = &clock; }

    // Declared before the app so that it outlives the window that points to it.
    testing::TestClock clock;
    App app{nullptr};
    WindowState& window = app_add_window(app);
};

std::string repeat(std::string_view piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(StatusDisplayTime, SeventyMillisecondsPerAsciiCharacterAndTwoHundredPerOther)
{
    // Ten letters make 700 ms, below the minimum.
    EXPECT_EQ(status_display_time(repeat("a", 10)), 4000ms) << "the minimum";
    EXPECT_EQ(status_display_time(repeat("a", 100)), 7000ms);
    EXPECT_EQ(status_display_time(repeat("字", 30)), 6000ms);
    // Sixty characters at 200 ms make 12,000 ms, cut to the maximum.
    EXPECT_EQ(status_display_time(repeat("字", 60)), 10000ms) << "the maximum";
}

TEST_F(Notices, ShortNoticesGoToTheStatusBarOrReplaceOneToast)
{
    show_notice(window, "saved");
    ASSERT_TRUE(window.notices.status);
    EXPECT_TRUE(window.notices.stack.empty());

    window.status_bar_shown = false;
    show_notice(window, "first");
    // These 250 characters would earn the full 10 s in the status bar, but a toast has a fixed
    // time.
    show_notice(window, repeat("long ", 50));
    ASSERT_EQ(window.notices.stack.size(), 1U);
    EXPECT_EQ(window.notices.stack[0].text, repeat("long ", 50));
    EXPECT_EQ(window.notices.stack[0].display, 5000ms) << "whatever the length";
    EXPECT_EQ(window.notices.stack[0].group, notice_group_short);
}

TEST_F(Notices, NoticesExpireExactlyAtTheirDeadlineAndDismissalsAfterTheirAnimation)
{
    Notice timed;
    timed.text = "timed";
    timed.display = 5000ms;
    push_notice(window, timed);
    Notice stays;
    stays.text = "stays";
    // Nothing else here uses group 7, and without a display time only a dismissal can remove this
    // notice.
    stays.group = 7;
    push_notice(window, stays);
    // The clock has not moved since the first push, so the refreshed deadline is still 5000 ms
    // from the start.
    push_notice(window, timed);
    EXPECT_EQ(window.notices.stack.size(), 2U) << "equal notices merge";

    // One millisecond short of the deadline nothing goes; at the deadline itself the notice does.
    clock.advance(4999ms);
    EXPECT_FALSE(sweep_notices(window));
    clock.advance(1ms);
    EXPECT_TRUE(sweep_notices(window));
    ASSERT_EQ(window.notices.stack.size(), 1U);

    // Pushing asked for a repaint, so the flag is cleared to show what the dismissal alone does.
    window.redraw = false;
    dismiss_notice_group(window, 8);
    EXPECT_FALSE(window.redraw) << "no notice in that group";
    dismiss_notice_group(window, 7);
    EXPECT_TRUE(window.redraw);
    // The dismissal lasts 110 ms, and the notice stays in the stack until then.
    clock.advance(109ms);
    EXPECT_FALSE(sweep_notices(window));
    clock.advance(1ms);
    EXPECT_TRUE(sweep_notices(window));
    EXPECT_TRUE(window.notices.stack.empty());
}

TEST(DiffTitle, NamesTheFileByKind)
{
    EXPECT_EQ(diff_title("/r/src/a.c", DiffTitleKind::Staged),
              i18n::format_localized_message_current("git-diff-title-staged", {{"name", "a.c"}}));
    EXPECT_EQ(diff_title("/r/src/a.c", DiffTitleKind::Plain),
              i18n::format_localized_message_current("git-diff-title", {{"name", "a.c"}}));
}

// Has no group, so notices with different texts stack up instead of replacing each other.
Notice timed(std::string text, std::chrono::milliseconds display)
{
    Notice notice;
    notice.text = std::move(text);
    notice.display = display;
    return notice;
}

TEST_F(Notices, PointerOnTheStackHoldsShortNoticesAndTheGraceKeepsItHeld)
{
    testing::use_test_thread_as_event_loop();
    push_notice(window, timed("soon", 500ms));
    push_notice(window, timed("later", 10s));
    // Sets the target directly, without a pointer event or a hit test.
    window.frame.pointer.hovered = ui_target_words(UiTag::Notice, window.notices.stack[0].id);
    const core::MonoTime now = clock.now();
    notice_idle_step(window, now);
    EXPECT_TRUE(window.notices.hovered);
    EXPECT_EQ(window.notices.stack[0].deadline, mono_after(now, 2s)) << "two seconds from now";
    EXPECT_EQ(window.notices.stack[1].deadline, mono_after(now, 10s)) << "keeps its ten";
    EXPECT_TRUE(window.notices.stack[0].seen);

    // Out and back within the grace: the stack is never let go.
    window.frame.pointer.hovered = UiTarget{};
    notice_hover_update(window);
    ASSERT_TRUE(window.notices.grace_deadline);
    clock.advance(100ms);
    // At 100 ms the grace, due at 120 ms, comes before both notice deadlines, so it is the next
    // wake-up.
    EXPECT_EQ(notice_idle_step(window, clock.now()), window.notices.grace_deadline);
    window.frame.pointer.hovered = ui_target(UiTag::NoticeFirstButton);
    notice_hover_update(window);
    EXPECT_FALSE(window.notices.grace_deadline);
    // Now at 200 ms, past the end of the first grace; the stack is still held because coming back
    // cancelled it. This step also moves the first deadline to 2200 ms.
    clock.advance(100ms);
    notice_idle_step(window, clock.now());
    EXPECT_TRUE(window.notices.hovered);

    // Away for longer than the grace: let go, and the held notice closes when its time is up.
    window.frame.pointer.hovered = UiTarget{};
    notice_hover_update(window);
    // The new grace began at 200 ms and ends exactly now, at 320 ms.
    clock.advance(120ms);
    notice_idle_step(window, clock.now());
    EXPECT_FALSE(window.notices.hovered);
    // At 2320 ms the first notice is past its 2200 ms, while the second runs until 10,000 ms.
    clock.advance(2s);
    notice_idle_step(window, clock.now());
    EXPECT_TRUE(window.notices.stack[0].dismissed_at) << "closing with its short motion";
    EXPECT_FALSE(window.notices.stack[1].dismissed_at);
}

TEST_F(Notices, SwipeFarOrFastToTheRightThrowsTheNoticeAway)
{
    testing::use_test_thread_as_event_loop();
    struct Case {
        float offset;
        float speed;
        bool thrown;
    };
    // In order: fast to the left, exactly at the distance limit, short but fast, short and too
    // slow, and beyond the limit at rest. The thrown case must stay last for the check after the
    // loop.
    const Case cases[] = {
        {-90, 900, false}, {72, 0, false}, {30, 500, true}, {30, 300, false}, {80, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // Without this, the equal text would merge into the notice left by the previous case.
        window.notices.stack.clear();
        push_notice(window, timed("swiped", 10s));
        const std::uint64_t id = window.notices.stack[0].id;
        window.notices.drag = NoticeDrag{true, id, 0, c.offset, c.offset, clock.now(), c.speed};
        notice_swipe_release(window, id, c.speed);
        EXPECT_FALSE(window.notices.drag.active);
        const Notice& notice = window.notices.stack[0];
        EXPECT_EQ(notice.dismissed_at.has_value(), c.thrown);
        EXPECT_EQ(notice.slide, c.thrown ? c.offset + 140 : 0);
    }
    // A notice already closing cannot be taken off the stack again.
    EXPECT_FALSE(notice_stack_remove_by_id(window, window.notices.stack[0].id).has_value());
}

} // namespace
} // namespace quorv::app
