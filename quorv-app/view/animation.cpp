#include "quorv-app/view/animation.h"

#include <algorithm>
#include <cmath>

namespace quorv::app {

namespace {

constexpr std::uint64_t k_spring_cap_nanos = 800'000'000;

/// Nanoseconds from `start` to `now`; 0 when now is earlier.
std::uint64_t elapsed_nanos(const core::MonoTime& now, const core::MonoTime& start)
{
    if (now <= start)
        return 0;
    const std::uint64_t seconds = now.seconds - start.seconds;
    const auto now_nanos = static_cast<std::int64_t>(now.nanos);
    const auto start_nanos = static_cast<std::int64_t>(start.nanos);
    // Elapsed times of days and more only need to compare as long: saturate.
    if (seconds > 1'000'000'000)
        return UINT64_MAX;
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(seconds) * 1'000'000'000 +
                                      now_nanos - start_nanos);
}

struct SpringState {
    bool finished = false;
    SpringSample sample;
};

SpringState spring_state(const AnimationContext& context, const SpringAnim& spring)
{
    if (!spring.start)
        return {true, {}};
    const std::uint64_t nanos = elapsed_nanos(context.clock->now(), *spring.start);
    if (nanos >= k_spring_cap_nanos)
        return {true, {}};
    return {false, spring_eval(spring, static_cast<float>(nanos) / 1e9F)};
}

bool within_tolerance(const SpringAnim& spring, const SpringSample& sample)
{
    const bool coarse = spring.tolerance == ToleranceClass::Coarse;
    const float position = coarse ? 0.05F : 0.001F;
    const float speed = coarse ? 0.5F : 0.01F;
    return std::fabs(sample.displacement) <= position && std::fabs(sample.velocity) <= speed;
}

void refresh_frame_interval(AnimationContext& context)
{
    context.frame_interval = window_frame_interval(context);
}

} // namespace

bool animations_allowed(const AnimationContext& context)
{
    return context.platform_window && context.enabled;
}

SpringSample spring_eval(const SpringAnim& spring, float t)
{
    const float x0 = spring.offset;
    const float w0 = spring.velocity;
    const float s = spring.speed;
    if (spring.kind == SpringKind::Fast || spring.kind == SpringKind::Soft) {
        const float omega = (spring.kind == SpringKind::Fast ? 32.0F : 24.0F) * s;
        const float b = w0 + omega * x0;
        const float e = std::exp(-omega * t);
        const float along = x0 + b * t;
        return {along * e, (b - omega * along) * e};
    }
    const float omega0 = 34.0F * s;
    const float a = -0.88F * omega0;
    const float omega_d = 0.474973679F * omega0;
    const float b = (0.88F * omega0 * x0 + w0) / omega_d;
    const float e = std::exp(a * t);
    const float sine = std::sin(omega_d * t);
    const float cosine = std::cos(omega_d * t);
    return {(x0 * cosine + b * sine) * e,
            ((a * b - omega_d * x0) * sine + (omega_d * b + a * x0) * cosine) * e};
}

SpringAnim anim_spring_start(AnimationContext& context, SpringKind kind, float from, float to)
{
    if (!animations_allowed(context))
        return {};
    refresh_frame_interval(context);
    SpringAnim spring;
    spring.start = context.clock->now();
    spring.offset = from - to;
    spring.velocity = 0;
    spring.target = to;
    spring.speed = 1;
    spring.tolerance = ToleranceClass::Fine;
    spring.kind = kind;
    return spring;
}

float anim_value_now(const AnimationContext& context, const SpringAnim& spring)
{
    const SpringState state = spring_state(context, spring);
    if (state.finished || within_tolerance(spring, state.sample))
        return spring.target;
    return spring.target + state.sample.displacement;
}

float anim_velocity_now(const AnimationContext& context, const SpringAnim& spring)
{
    const SpringState state = spring_state(context, spring);
    if (state.finished || within_tolerance(spring, state.sample))
        return 0;
    return state.sample.velocity;
}

bool anim_is_settled(const AnimationContext& context, const SpringAnim& spring)
{
    const SpringState state = spring_state(context, spring);
    return state.finished || within_tolerance(spring, state.sample);
}

float anim_value_or(const AnimationContext& context, const SpringAnim& spring, float resting)
{
    return spring.start ? anim_value_now(context, spring) : resting;
}

bool anim_is_moving(const AnimationContext& context, const SpringAnim& spring)
{
    return spring.start && !anim_is_settled(context, spring);
}

void anim_retarget(AnimationContext& context, SpringAnim& spring, bool animate, float resting,
                   float new_target)
{
    const float previous = spring.start ? spring.target : resting;
    if (std::fabs(new_target - previous) < 0.5F)
        return;
    if (!animate) {
        spring = SpringAnim{};
        spring.target = new_target;
        return;
    }
    refresh_frame_interval(context);
    const core::MonoTime now = context.clock->now();
    if (spring.start) {
        const float value = anim_value_now(context, spring);
        const float velocity = anim_velocity_now(context, spring);
        spring.offset = value - new_target;
        spring.velocity = velocity;
        spring.speed = std::fmax(spring.speed, 0.1F);
    } else {
        spring.offset = resting - new_target;
        spring.velocity = 0;
        spring.speed = 1;
        spring.tolerance = ToleranceClass::Coarse;
        spring.kind = SpringKind::Fast;
    }
    spring.start = now;
    spring.target = new_target;
}

std::optional<Transition> anim_start_transition(AnimationContext& context,
                                                std::chrono::nanoseconds duration)
{
    if (!animations_allowed(context))
        return std::nullopt;
    refresh_frame_interval(context);
    return Transition{context.clock->now(), duration};
}

float transition_linear(const AnimationContext& context, const Transition& transition)
{
    const std::uint64_t elapsed = elapsed_nanos(context.clock->now(), transition.start);
    const auto duration =
        static_cast<std::uint64_t>(std::max<std::int64_t>(transition.duration.count(), 0));
    if (duration == 0 || elapsed >= duration)
        return 1;
    return static_cast<float>(static_cast<double>(elapsed) / static_cast<double>(duration));
}

float transition_progress(const AnimationContext& context, const Transition& transition)
{
    const float rest = 1.0F - transition_linear(context, transition);
    return 1.0F - rest * rest * rest;
}

bool transition_finished(const AnimationContext& context, const Transition& transition)
{
    return transition_linear(context, transition) >= 1.0F;
}

std::chrono::nanoseconds frame_interval_for_rate(std::optional<std::uint32_t> millihertz)
{
    std::uint32_t rate = millihertz.value_or(0);
    if (rate < 30'000)
        rate = 60'000;
    return std::chrono::microseconds(1'000'000'000U / rate);
}

std::chrono::nanoseconds window_frame_interval(const AnimationContext& context)
{
    std::optional<std::uint32_t> rate;
    if (context.refresh_rate)
        rate = context.refresh_rate();
    return frame_interval_for_rate(rate);
}

} // namespace quorv::app
