#include "quorv-app/view/animation.h"

#include <chrono>
#include <cmath>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

using namespace std::chrono_literals;

class Animation : public ::testing::Test {
protected:
    Animation()
    {
        context.clock = &clock;
        context.platform_window = true;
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
        const SpringAnim spring = anim_spring_start(context, kind, 0, 1);
        ASSERT_TRUE(spring.start);
        EXPECT_FLOAT_EQ(anim_value_now(context, spring), 0);
        advance(100ms);
        EXPECT_FALSE(anim_is_settled(context, spring));
        advance(700ms);
        EXPECT_EQ(anim_value_now(context, spring), 1.0F);
        EXPECT_EQ(anim_velocity_now(context, spring), 0.0F);
        EXPECT_TRUE(anim_is_settled(context, spring));
    }
}

TEST_F(Animation, StartInTheFutureEvaluatesAtZero)
{
    SpringAnim spring = anim_spring_start(context, SpringKind::Fast, 10, 0);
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
    anim_retarget(context, spring, true, 0, 0);
    EXPECT_NEAR(anim_value_now(context, spring), value, 1e-3);
    EXPECT_NEAR(anim_velocity_now(context, spring), velocity, 1e-2)
        << "a reversal starts from the current velocity";

    spring.speed = 0;
    anim_retarget(context, spring, true, 0, 50);
    EXPECT_FLOAT_EQ(spring.speed, 0.1F);

    anim_retarget(context, spring, false, 0, 20);
    EXPECT_FALSE(spring.start) << "without animation the quantity jumps";

    SpringAnim idle;
    anim_retarget(context, idle, true, 40, 10);
    ASSERT_TRUE(idle.start);
    EXPECT_FLOAT_EQ(anim_value_now(context, idle), 40);
    EXPECT_EQ(idle.tolerance, ToleranceClass::Coarse);
}

TEST_F(Animation, AnimationsOffGiveRestingRecords)
{
    for (const bool window : {false, true}) {
        context.platform_window = window;
        context.enabled = !window;
        context.frame_interval = 123ns;
        EXPECT_FALSE(anim_spring_start(context, SpringKind::Fast, 0, 1).start);
        EXPECT_FALSE(anim_start_transition(context, 240ms));
        EXPECT_EQ(context.frame_interval, 123ns) << "the cached interval is not touched";
    }
}

TEST_F(Animation, TransitionsEaseOutAndStayFinished)
{
    const std::optional<Transition> zero = anim_start_transition(context, 0ms);
    ASSERT_TRUE(zero);
    EXPECT_EQ(transition_progress(context, *zero), 1.0F);

    const std::optional<Transition> t = anim_start_transition(context, 200ms);
    advance(100ms);
    EXPECT_FLOAT_EQ(transition_progress(context, *t), 1 - 0.125F);
    advance(300ms);
    EXPECT_EQ(transition_progress(context, *t), 1.0F);
    EXPECT_TRUE(transition_finished(context, *t));
}

TEST_F(Animation, FrameIntervalComesFromTheMonitorInMicroseconds)
{
    const struct {
        std::optional<std::uint32_t> rate;
        std::chrono::nanoseconds interval;
    } cases[] = {
        {60'000, 16'666us}, {120'000, 8'333us}, {144'000, 6'944us},
        {30'000, 33'333us}, {25'000, 16'666us}, {std::nullopt, 16'666us},
    };
    for (const auto& c : cases) {
        rate = c.rate;
        anim_spring_start(context, SpringKind::Fast, 0, 1);
        EXPECT_EQ(context.frame_interval, c.interval) << c.rate.value_or(0);
    }
    context.refresh_rate = nullptr;
    EXPECT_EQ(window_frame_interval(context), 16'666us) << "no monitor";
}

} // namespace
} // namespace quorv::app
