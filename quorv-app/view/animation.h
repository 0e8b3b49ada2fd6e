#pragma once

#include "quorv-core/editing/history.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace quorv::app {

/// How a spring decides it has settled: coarse for pixel quantities (0.05 and 0.5 per second),
/// fine for 0-to-1 quantities (0.001 and 0.01 per second).
enum class ToleranceClass : std::uint8_t {
    Coarse = 0,
    Fine = 1,
};

/// The spring's curve: critically damped at rate 32 or 24 times the speed, or underdamped with
/// natural frequency 34 times the speed and damping ratio 0.88.
enum class SpringKind : std::uint8_t {
    Fast = 0,
    Soft = 1,
    Bouncy = 2,
};

/// A value settling on a target along a closed-form spring. It keeps no per-frame state:
/// painters evaluate it against the clock whenever they paint. Copyable by value.
struct SpringAnim {
    /// None: the spring is idle and its other fields mean nothing.
    std::optional<core::MonoTime> start;
    /// Start value minus target.
    float offset = 0;
    /// Value units per second at the start.
    float velocity = 0;
    float target = 0;
    float speed = 1;
    ToleranceClass tolerance = ToleranceClass::Fine;
    SpringKind kind = SpringKind::Fast;
};

/// A timed progress from 0 to 1 with an ease-out curve. Hold it in a `std::optional`: none
/// means no transition runs and users take the final state.
struct Transition {
    core::MonoTime start;
    std::chrono::nanoseconds duration{0};
};

/// What the animation helpers read of the window: the clock, whether there is a platform
/// window, the animations setting and the cached frame interval.
struct AnimationContext {
    /// Borrowed; outlives the window.
    const core::MonotonicClock* clock = &core::system_monotonic_clock();
    bool platform_window = false;
    /// The configuration's `ui.animations`.
    bool enabled = true;
    /// The refresh rate of the window's current monitor in millihertz; none when the window
    /// system reports no monitor or no rate. Set by the window shell.
    std::function<std::optional<std::uint32_t>()> refresh_rate;
    /// The monitor's frame period, refreshed whenever an animation starts.
    std::chrono::nanoseconds frame_interval{std::chrono::microseconds(16'666)};
};

/// Animations run only with a platform window and the setting on.
bool animations_allowed(const AnimationContext& context);

struct SpringSample {
    float displacement = 0;
    float velocity = 0;
};

/// The spring model `t` seconds after the start: displacement from the target and velocity.
/// Pure; never fails.
SpringSample spring_eval(const SpringAnim& spring, float t);

/// A spring started now from `from` toward `to` (fine tolerance, speed 1), refreshing the frame
/// interval; an idle spring when animations are not allowed.
SpringAnim anim_spring_start(AnimationContext& context, SpringKind kind, float from, float to);

/// The current value of a running spring: its target once settled or 0.8 s after the start.
/// Callers test for an idle spring first.
float anim_value_now(const AnimationContext& context, const SpringAnim& spring);
/// The current velocity of a running spring; 0 once settled.
float anim_velocity_now(const AnimationContext& context, const SpringAnim& spring);
/// True 0.8 s after the start or once displacement and velocity are within tolerance.
bool anim_is_settled(const AnimationContext& context, const SpringAnim& spring);

/// The value of a spring, or `resting` for an idle one.
float anim_value_or(const AnimationContext& context, const SpringAnim& spring, float resting);

/// Whether a spring still moves: running and not settled.
bool anim_is_moving(const AnimationContext& context, const SpringAnim& spring);

/// Restarts the spring toward a new target. A move of less than 0.5 from the previous target
/// (the resting value for an idle spring) leaves it alone; without `animate` it becomes idle and
/// the quantity jumps. A running spring keeps its value and velocity, so reversals are smooth.
void anim_retarget(AnimationContext& context, SpringAnim& spring, bool animate, float resting,
                   float new_target);

/// A transition started now, refreshing the frame interval; none when animations are not
/// allowed.
std::optional<Transition> anim_start_transition(AnimationContext& context,
                                                std::chrono::nanoseconds duration);

/// Linear progress 0..1 of a transition (elapsed over duration, capped at 1).
float transition_linear(const AnimationContext& context, const Transition& transition);
/// Eased progress: 1 - (1 - t)^3.
float transition_progress(const AnimationContext& context, const Transition& transition);
/// Whether the transition has reached its duration.
bool transition_finished(const AnimationContext& context, const Transition& transition);

/// The frame period for a monitor rate in millihertz; rates below 30 Hz, and no rate, count as
/// 60 Hz. The period is whole microseconds: 16,666 us at 60 Hz.
std::chrono::nanoseconds frame_interval_for_rate(std::optional<std::uint32_t> millihertz);

/// The frame period of the window's current monitor.
std::chrono::nanoseconds window_frame_interval(const AnimationContext& context);

} // namespace quorv::app
