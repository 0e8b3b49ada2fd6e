/*
 * Feeds chosen times to the caret blink and hover card steps and checks both the window's state
 * and the time each step asks to run again. Time is an argument of the steps, so the tests compute
 * instants from a start and never wait or advance the clock. The last test needs no window: it
 * asks of hand-built targets whether they have a hover card.
 */
#include "quorv-app/input/timers.h"

#include "quorv-app/app/app.h"
#include "quorv-app/view/frame_timing.h"
#include "quorv-app/testing/app_testing.h"
#include "quorv-app/app/window_queries.h"

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using namespace std::chrono_literals;

// The window belongs to app and is held by reference, so app must be declared first. SetUp leaves
// the focus area as app_add_window gives it; the blink cases need one that takes text.
class InputTimers : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.clock = &clock;
        window.input.has_focus = true;
        window.input.caret_on = true;
        window.input.blink_start = clock.now();
    }

    // Counts from the current blink_start, so moving that field moves the instants computed
    // afterwards.
    core::MonoTime at(std::chrono::milliseconds after) const
    {
        return mono_after(window.input.blink_start, after);
    }

    testing::TestClock clock;
    App app{nullptr};
    WindowState& window = app_add_window(app);
};

TEST_F(InputTimers, CaretBlinksEvery530MillisecondsForTenSecondsThenStays)
{
    struct Case {
        std::chrono::milliseconds after;
        bool on;
        std::optional<std::chrono::milliseconds> next;
    };
    // The rows share one window, so the caret's state carries over from row to row. At 9999 ms, 18
    // whole periods have passed, an even count: the caret is on and the next change would be at 19
    // * 530 = 10070 ms. That lies beyond the ten seconds, so from 10000 ms on the caret stays
    // shown and nothing is due.
    const Case cases[] = {
        {0ms, true, 530ms},
        {529ms, true, 530ms},
        {530ms, false, 1060ms},
        {1059ms, false, 1060ms},
        {1060ms, true, 1590ms},
        {9999ms, true, 10070ms},
        {10000ms, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after.count());
        const std::optional<core::MonoTime> next = caret_blink_step(window, at(c.after), true);
        EXPECT_EQ(window.input.caret_on, c.on);
        EXPECT_EQ(next, c.next ? std::optional(at(*c.next)) : std::nullopt);
    }
}

TEST_F(InputTimers, CaretIsSteadyWithoutBlinkingHiddenWithoutFocusAndRestartsFromALaterStart)
{
    // 600 ms falls in the second period, where a blinking caret would be hidden; a shown caret
    // here proves that it is steady.
    EXPECT_FALSE(caret_blink_step(window, at(600ms), false));
    EXPECT_TRUE(window.input.caret_on) << "steady while focused";
    window.input.preedit_doc = "ni";
    EXPECT_FALSE(caret_blink_step(window, at(600ms), true));
    EXPECT_TRUE(window.input.caret_on) << "steady while composing";
    window.input.preedit_doc.clear();

    window.input.has_focus = false;
    EXPECT_FALSE(caret_blink_step(window, at(100ms), true));
    EXPECT_FALSE(window.input.caret_on);
    EXPECT_FALSE(caret_blink_step(window, at(100ms), false));
    EXPECT_FALSE(window.input.caret_on);

    // A start later than the step's reading of now (set after it) shows the caret and arms the
    // change at start + 530 ms.
    window.input.has_focus = true;
    const core::MonoTime now = window.input.blink_start;
    window.input.blink_start = mono_after(now, 40ms);
    // Here at(530ms) is 570 ms after now, because the start was moved 40 ms ahead. The negative
    // elapsed time counts as zero.
    EXPECT_EQ(caret_blink_step(window, now, true), at(530ms));
    EXPECT_TRUE(window.input.caret_on);
}

TEST_F(InputTimers, HoverCardShowsAfterTheDelayOnElementsThatHaveOne)
{
    const core::MonoTime start = clock.now();
    window.frame.pointer.hovered = ui_target(UiTag::SidebarToggle);
    EXPECT_EQ(hover_card_step(window, start), mono_after(start, 500ms));
    EXPECT_FALSE(window.input.hover_card.shown);
    // Stepping again on the same element must not push the due time back: it stays at 500 ms after
    // the first step.
    EXPECT_EQ(hover_card_step(window, mono_after(start, 499ms)), mono_after(start, 500ms));
    EXPECT_FALSE(hover_card_step(window, mono_after(start, 500ms)));
    EXPECT_TRUE(window.input.hover_card.shown);

    // Another element starts the wait again; one without a card never shows one.
    window.frame.pointer.hovered = ui_target(UiTag::WindowButton);
    EXPECT_FALSE(hover_card_step(window, mono_after(start, 600ms)));
    EXPECT_FALSE(window.input.hover_card.shown);

    // A card suppressed by a key stays closed while the element stays hovered.
    window.frame.pointer.hovered = ui_target_byte(UiTag::StatusItem, 5);
    EXPECT_TRUE(hover_card_step(window, mono_after(start, 700ms)));
    window.input.hover_card.suppressed = true;
    // This is 1300 ms after the element was first seen, well past the 500 ms wait, so only the
    // suppression keeps the card closed.
    EXPECT_FALSE(hover_card_step(window, mono_after(start, 2000ms)));
    EXPECT_FALSE(window.input.hover_card.shown);
}

TEST(HoverCardRule, FollowsTheElementKindAndItsPayload)
{
    struct Case {
        UiTarget target;
        bool card;
    };
    // The tag alone does not decide: these two targets differ only in b2, and one has a card while
    // the other has none. The GitView rows below differ in the same way by w1.
    UiTarget media = ui_target(UiTag::MediaControl);
    media.b2 = 7;
    UiTarget media_off = media;
    media_off.b2 = 8;
    UiTarget diff_media = ui_target_byte(UiTag::DiffToolbarButton, 37);
    diff_media.b2 = 9;
    const Case cases[] = {
        {ui_target(UiTag::SidebarToggle), true},
        {ui_target(UiTag::WindowButton), false},
        {ui_target_words(UiTag::OutlineTool, 3), true},
        {ui_target_words(UiTag::OutlineTool, 2), false},
        {media, true},
        {media_off, false},
        {diff_media, true},
        {ui_target_byte(UiTag::GitView, 30), false},
        {[] {
             UiTarget git = ui_target_byte(UiTag::GitView, 30);
             git.w1 = 7;
             return git;
         }(),
         true},
        {ui_target_byte(UiTag::StatusItem, 16), true},
        {ui_target_byte(UiTag::StatusItem, 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.target.tag));
        EXPECT_EQ(ui_target_has_tooltip(c.target), c.card);
    }
}

} // namespace
} // namespace quorv::app
