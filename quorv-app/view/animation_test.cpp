/*
 * Checks the animation helpers against a clock that moves only when a test moves it, so springs,
 * transitions, timers, click counts and scroll glides give repeatable numbers. Most tests start a
 * motion through the shared context, advance the clock, then read the value the helpers compute
 * from the elapsed time. Because a motion stores its start and is evaluated on demand, one jump of
 * 700 ms needs no frames in between. Starting a motion also writes the context's cached frame
 * interval, which some tests use as evidence of whether a start took place.
 */
#include "quorv-app/view/animation.h"

#include <chrono>
#include <cmath>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using namespace std::chrono_literals;

// The context holds a pointer to `clock` and a callback capturing `this`, so both stay valid only
// while the fixture lives in place; googletest builds a new one for each test.
class Animation : public ::testing::Test {
protected:
    Animation()
    {
        context.clock = &clock;
        context.platform_window = true;
        // Reads `rate` when called, not when set, so a test can change the monitor rate and see it
        // at the next start.
        context.refresh_rate = [this] {
            return rate;
        };
    }
    void advance(std::chrono::milliseconds by) { clock.advance_millis(by.count()); }

    core::ManualClock clock;
    AnimationContext context;
    std::optional<std::uint32_t> rate = 60'000;
};

TEST_F(Animation, SpringsReachTheirTargetExactlyAfterTheCap)
{
    const core::MonoTime origin = clock.now();
    for (const SpringKind kind : {SpringKind::Fast, SpringKind::Soft, SpringKind::Bouncy}) {
        SCOPED_TRACE(static_cast<int>(kind));
        clock.set(origin);
        // At 100 ms the fast spring still has (1 + 3.2) x e^-3.2, about 0.17, of its way to go,
        // far outside the fine tolerance of 0.001.
        const SpringAnim spring = anim_spring_start(context, kind, 0, 1);
        ASSERT_TRUE(spring.start);
        EXPECT_FLOAT_EQ(anim_value_now(context, spring), 0);
        advance(100ms);
        EXPECT_FALSE(anim_is_settled(context, spring));
        // Reaches 800 ms in total, the cut-off. From there the target itself is returned, which is
        // why the next checks compare exactly.
        advance(700ms);
        EXPECT_EQ(anim_value_now(context, spring), 1.0F);
        EXPECT_EQ(anim_velocity_now(context, spring), 0.0F);
        EXPECT_TRUE(anim_is_settled(context, spring));
    }
}

TEST_F(Animation, StartInTheFutureEvaluatesAtZero)
{
    SpringAnim spring = anim_spring_start(context, SpringKind::Fast, 10, 0);
    // Elapsed time clamps to 0 for a start that lies ahead, so the spring shows target + offset =
    // 0 + 10 and its stored velocity.
    spring.start->seconds += 5;
    spring.velocity = 3;
    EXPECT_FLOAT_EQ(anim_value_now(context, spring), 10);
    EXPECT_FLOAT_EQ(anim_velocity_now(context, spring), 3);
}

TEST_F(Animation, RetargetKeepsMotionAndIgnoresSmallMoves)
{
    SpringAnim spring = anim_spring_start(context, SpringKind::Fast, 0, 100);
    advance(30ms);
    const core::MonoTime started = *spring.start;
    anim_retarget(context, spring, true, 0, 100.4F);
    EXPECT_EQ(*spring.start, started) << "a move under 0.5 leaves the spring running as it was";

    const float value = anim_value_now(context, spring);
    const float velocity = anim_velocity_now(context, spring);
    ASSERT_GT(velocity, 0);
    // The value is now about 25 and still rising, so the new spring must take offset 25 and the
    // upward velocity; starting still would show as a jerk.
    anim_retarget(context, spring, true, 0, 0);
    EXPECT_NEAR(anim_value_now(context, spring), value, 1e-3);
    EXPECT_NEAR(anim_velocity_now(context, spring), velocity, 1e-2)
        << "a reversal starts from the current velocity";

    // A running spring hands its speed on to the next one. The curve's rate is a multiple of the
    // speed, so 0 would give no pull at all; retargeting raises it to 0.1.
    spring.speed = 0;
    anim_retarget(context, spring, true, 0, 50);
    EXPECT_FLOAT_EQ(spring.speed, 0.1F);

    anim_retarget(context, spring, false, 0, 20);
    EXPECT_FALSE(spring.start) << "without animation the quantity jumps";

    // An idle spring has no value of its own, so the resting value 40 serves as both the start and
    // the previous target: the move is 30 and the offset +30.
    SpringAnim idle;
    anim_retarget(context, idle, true, 40, 10);
    ASSERT_TRUE(idle.start);
    EXPECT_FLOAT_EQ(anim_value_now(context, idle), 40);
    EXPECT_EQ(idle.tolerance, ToleranceClass::Coarse);
}

TEST_F(Animation, AnimationsOffGiveRestingRecords)
{
    // Each pass switches off just one of the two conditions, showing that either alone prevents a
    // start.
    for (const bool window : {false, true}) {
        context.platform_window = window;
        context.enabled = !window;
        // Frame periods are whole microseconds, so a refresh could not produce 123 ns by chance.
        context.frame_interval = 123ns;
        EXPECT_FALSE(anim_spring_start(context, SpringKind::Fast, 0, 1).start);
        EXPECT_FALSE(anim_start_transition(context, 240ms));
        EXPECT_EQ(context.frame_interval, 123ns) << "the cached interval is not touched";
    }
}

TEST_F(Animation, TransitionsEaseOutAndStayFinished)
{
    // Elapsed over duration would be 0 over 0 here; a zero duration has to count as complete from
    // the start.
    const std::optional<Transition> zero = anim_start_transition(context, 0ms);
    ASSERT_TRUE(zero);
    EXPECT_EQ(transition_progress(context, *zero), 1.0F);

    const std::optional<Transition> t = anim_start_transition(context, 200ms);
    advance(100ms);
    // Half the time has passed, so the eased progress is 1 - 0.5^3 = 0.875.
    EXPECT_FLOAT_EQ(transition_progress(context, *t), 1 - 0.125F);
    advance(300ms);
    EXPECT_EQ(transition_progress(context, *t), 1.0F);
    EXPECT_TRUE(transition_finished(context, *t));
}

TEST_F(Animation, FrameIntervalComesFromTheMonitorInMicroseconds)
{
    // The period in microseconds is 10^9 divided by the millihertz, rounded down: 144,000 gives
    // 6,944. Exactly 30 Hz is still honoured, while 25 Hz falls back to 60 Hz.
    const struct {
        std::optional<std::uint32_t> rate;
        std::chrono::nanoseconds interval;
    } cases[] = {
        {60'000, 16'666us}, {120'000, 8'333us}, {144'000, 6'944us},
        {30'000, 33'333us}, {25'000, 16'666us}, {std::nullopt, 16'666us},
    };
    for (const auto& c : cases) {
        rate = c.rate;
        // The returned spring is dropped; the call is made for its refresh of the cached interval.
        anim_spring_start(context, SpringKind::Fast, 0, 1);
        EXPECT_EQ(context.frame_interval, c.interval) << c.rate.value_or(0);
    }
    // Calling an empty `std::function` throws, so the helper has to treat it like a monitor
    // without a rate.
    context.refresh_rate = nullptr;
    EXPECT_EQ(window_frame_interval(context), 16'666us) << "no monitor";
}

TEST_F(Animation, SpringKindsAndTheCutOff)
{
    SpringAnim fast = anim_spring_start(context, SpringKind::Fast, 0, 100);
    SpringAnim soft = anim_spring_start(context, SpringKind::Soft, 0, 100);
    SpringAnim far = anim_spring_start(context, SpringKind::Fast, 0, 100);
    // Rate 32 x 0.01 = 0.32 leaves about 97 of the 100 units to go after 0.8 s, so the value
    // visibly jumps at the cut-off.
    far.speed = 0.01F;
    advance(50ms);
    EXPECT_GT(anim_value_now(context, fast), anim_value_now(context, soft))
        << "rate 24 is slower than rate 32 at equal speed";
    advance(750ms);
    // `spring_eval` is the bare curve without the cut-off, so it still reports the remaining
    // distance.
    EXPECT_LT(std::fabs(spring_eval(far, 0.8F).displacement), 100.0F);
    EXPECT_GT(std::fabs(spring_eval(far, 0.8F).displacement), 50.0F) << "still far off";
    EXPECT_EQ(anim_value_now(context, far), 100.0F) << "exactly the target at 0.8 s";
}

TEST_F(Animation, SpringRetargetRemembersItsLastTarget)
{
    AnimatedTarget animated;
    animated.last_target = 10;
    // The spring stays idle, yet 10.4 is recorded as the last target; the next start begins there
    // and not at 10.
    EXPECT_EQ(spring_retarget(context, animated, 10.4F, true), 10.4F);
    EXPECT_FALSE(animated.spring.start) << "a move of 0.4 starts nothing";

    EXPECT_EQ(spring_retarget(context, animated, 20.4F, true), 20.4F);
    ASSERT_TRUE(animated.spring.start);
    EXPECT_FLOAT_EQ(anim_value_now(context, animated.spring), 10.4F) << "from the old target";
    EXPECT_EQ(animated.spring.velocity, 0);
    EXPECT_EQ(animated.spring.speed, 1);

    // Moves the clock so that a wrongly restarted spring would carry a different start time.
    advance(20ms);
    const core::MonoTime started = *animated.spring.start;
    spring_retarget(context, animated, 20.7F, true);
    EXPECT_EQ(*animated.spring.start, started) << "a running spring ignores a small move";
    spring_retarget(context, animated, 0, false);
    EXPECT_FALSE(animated.spring.start);
    EXPECT_EQ(animated.last_target, 0);
}

TEST_F(Animation, TimersKeepOneEntryPerIdentity)
{
    UiMotion motion;
    // Dereferences the duration unchecked, so it must only be given kinds that have a fixed one;
    // `window_polling` has none.
    const auto start = [&](std::uint64_t kind) {
        return anim_start_transition(context, *timer_duration(kind));
    };
    timer_set(motion, motion_kind::diff_view, 1, start(motion_kind::diff_view));
    timer_set(motion, motion_kind::diff_view, 2, start(motion_kind::diff_view));
    ASSERT_EQ(motion.timers.size(), 1U) << "unkeyed kinds ignore the key";
    // The replaced entry takes over the new key as well, although the key plays no part in finding
    // it.
    EXPECT_EQ(motion.timers[0].key, 2U);

    timer_set(motion, motion_kind::notice, 7, start(motion_kind::notice));
    timer_set(motion, motion_kind::notice, 8, start(motion_kind::notice));
    timer_set(motion, motion_kind::context_menu_level, 0, start(motion_kind::context_menu_level));
    ASSERT_EQ(motion.timers.size(), 4U);
    EXPECT_EQ(find_timer(motion, motion_kind::notice, 8)->duration, 150ms);
    EXPECT_EQ(find_timer(motion, motion_kind::context_menu_level, 0)->duration, 110ms);

    timer_remove(motion, motion_kind::notice, 7);
    EXPECT_EQ(find_timer(motion, motion_kind::notice, 7), nullptr);
    ASSERT_EQ(motion.timers.size(), 3U);
    EXPECT_EQ(motion.timers[1].key, 8U) << "the others keep their order";

    // Key 0 differs from the stored 2 and still matches, because this kind is unkeyed.
    timer_set(motion, motion_kind::diff_view, 0, std::nullopt);
    EXPECT_EQ(find_timer(motion, motion_kind::diff_view, 0), nullptr) << "none removes";
    EXPECT_FALSE(timer_duration(motion_kind::window_polling));
    EXPECT_EQ(timer_duration(motion_kind::first_run_welcome), 2200ms);

    spring_set(motion, motion_kind::keyed_spring, 1,
               anim_spring_start(context, SpringKind::Fast, 0, 1));
    spring_set(motion, motion_kind::keyed_spring, 2, SpringAnim{});
    // Setting an idle spring replaces the entry and does not remove it, so a found spring may
    // still be idle.
    spring_set(motion, motion_kind::keyed_spring, 1, SpringAnim{});
    EXPECT_EQ(motion.springs.size(), 2U);
    EXPECT_FALSE(find_spring(motion, motion_kind::keyed_spring, 1)->start);
}

TEST_F(Animation, ClickCounting)
{
    // (delay before the press, x, y, touch, expected count)
    const struct {
        // Measured from the row above: 399 ms continues the count, 400 ms starts over.
        std::chrono::milliseconds delay;
        // Distances are compared strictly, per axis: a step from 10 to 14 is 4 px and restarts the
        // count, and with touch 15 px continues while 16 px does not.
        float x;
        float y;
        bool touch;
        std::uint8_t count;
    } presses[] = {
        {1000ms, 10, 10, false, 1}, {100ms, 13, 7.5F, false, 2}, {399ms, 10, 10, false, 3},
        {10ms, 10, 10, false, 1},   {10ms, 14, 10, false, 1},    {400ms, 14, 10, false, 1},
        {10ms, 29, 25, true, 2},    {10ms, 45, 25, true, 1},     {10ms, 44.5F, 40.5F, true, 2},
    };
    // Shared by all rows, since each press is judged against the one recorded before it, including
    // presses that reset the count.
    ClickRecord record;
    for (const auto& press : presses) {
        SCOPED_TRACE(::testing::Message() << press.x << "," << press.y);
        advance(press.delay);
        EXPECT_EQ(count_pointer_clicks(record, context, press.x, press.y, press.touch),
                  press.count);
    }
}

TEST_F(Animation, AnimValueRetargetScalesByDistance)
{
    AnimValue value;
    anim_value_retarget(context, value, 1, 300ms);
    ASSERT_TRUE(value.transition);
    advance(100ms);
    const float shown = anim_value_shown(context, value);
    // A third of the time has passed, so the value shown is 1 - (2/3)^3, about 0.704. Going back
    // to 0 therefore takes about 211 ms of the full 300.
    EXPECT_FLOAT_EQ(shown, 1 - std::pow(2.0F / 3, 3));
    anim_value_retarget(context, value, 0, 300ms);
    EXPECT_FLOAT_EQ(anim_value_shown(context, value), shown) << "restarts where it was";
    EXPECT_NEAR(std::chrono::duration<double>(value.transition->duration).count(), 0.3 * shown,
                1e-6);
    value = {std::nullopt, 0.995F, 0.995F};
    anim_value_retarget(context, value, 1, 300ms);
    EXPECT_FALSE(value.transition) << "a distance of 0.01 or less jumps";
    EXPECT_EQ(anim_value_shown(context, value), 1);
}

TEST_F(Animation, PanelContentAndSwitcherOpacity)
{
    EXPECT_EQ(panel_content_opacity(context, SpringAnim{}, true, std::nullopt), 1);
    EXPECT_EQ(panel_content_opacity(context, SpringAnim{}, false, std::nullopt), 0);
    SpringAnim opening = anim_spring_start(context, SpringKind::Fast, 0, 1);
    // A start in the future holds elapsed time at 0, so the amount shown stays at 1 + offset and
    // can be set by hand.
    opening.start->seconds += 1;
    opening.offset = -0.35F; // shown at 0.65 open
    EXPECT_EQ(panel_content_opacity(context, opening, false, std::nullopt), 0)
        << "invisible below 70% open";
    // 0.85 lies halfway between 0.7 and 1, where the smoothstep gives 0.5.
    opening.offset = -0.15F;
    EXPECT_NEAR(panel_content_opacity(context, opening, false, std::nullopt), 0.5F, 1e-5);
    const std::optional<Transition> closing = anim_start_transition(context, 200ms);
    advance(100ms);
    // The fade runs on linear progress, 0.5 here; the eased 0.875 would leave the content almost
    // invisible.
    EXPECT_FLOAT_EQ(panel_content_opacity(context, SpringAnim{}, true, closing), 0.5F);

    EXPECT_EQ(switcher_segment_visibility(context, 1, SpringAnim{}, false), 1);
    EXPECT_EQ(switcher_segment_visibility(context, 2, SpringAnim{}, false), 0);
    EXPECT_EQ(switcher_segment_visibility(context, 2, SpringAnim{}, true), 1);
}

TEST_F(Animation, ScrollGlidesOnlyForJumpsOfSeveralRows)
{
    std::vector<ScrollAnimation> glides;
    const ScrollAreaKey list{7, 0, 0};
    // The threshold is 3 x 24 = 72 px and inclusive: 70 jumps, 72 glides.
    EXPECT_FALSE(scroll_area_animate_to(glides, context, list, 70, 0, 3, 24))
        << "under three rows of 24 px";
    ASSERT_TRUE(scroll_area_animate_to(glides, context, list, 72, 0, 3, 24));
    advance(50ms);
    const float midway = scroll_area_shown_offset(glides, context, list, 72);
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 72);
    // The caller's previous offset is 72, but the running glide has not arrived there; starting
    // from 72 would make the area skip ahead.
    ASSERT_TRUE(scroll_area_animate_to(glides, context, list, 300, 72, 3, 24));
    ASSERT_EQ(glides.size(), 1U) << "replaced, not stacked";
    EXPECT_FLOAT_EQ(glides[0].from, midway) << "continues from what was shown";
    advance(125ms);
    EXPECT_EQ(scroll_area_shown_offset(glides, context, list, 300), 300);

    // The payloads differ but count only for kind 26, so these keys are equal.
    EXPECT_TRUE(scroll_area_key_eq({5, 1, 9}, {5, 1, 8}));
    EXPECT_FALSE(scroll_area_key_eq({5, 1, 9}, {5, 2, 9}));
    EXPECT_FALSE(scroll_area_key_eq({26, 1, 9}, {26, 1, 8}));
    EXPECT_EQ(scroll_area_row_height(20, 19), 19);
    EXPECT_EQ(scroll_area_row_height(7, 19), 24);

    context.enabled = false;
    // 900 px is far beyond the one-row threshold, so only the disabled setting can refuse the
    // glide.
    EXPECT_FALSE(scroll_area_animate_to(glides, context, {9, 0, 0}, 900, 0, 1, 24))
        << "with animations off the area jumps";
}

} // namespace
} // namespace quorv::app
