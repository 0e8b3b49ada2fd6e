#pragma once

#include "quorv-core/editing/history.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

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
/// `anim_retarget` for any move, however small.
void anim_retarget_always(AnimationContext& context, SpringAnim& spring, bool animate,
                          float resting, float new_target);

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

/// Time from `since` to now on the context's clock; 0 when `since` lies ahead.
std::chrono::nanoseconds anim_elapsed(const AnimationContext& context, const core::MonoTime& since);

/// A value moving from one number to another along a timed ease-out transition; with no
/// transition it rests on `to`.
struct AnimValue {
    std::optional<Transition> transition;
    float from = 0;
    float to = 0;
};

/// The value shown now: from + (to - from) x eased progress; `to` without a transition.
float anim_value_shown(const AnimationContext& context, const AnimValue& value);

/// Points the value at a new target. An unchanged target keeps its transition; a changed one
/// restarts from the value shown now over `full` scaled by the distance (all of `full` for a
/// distance of 1), and jumps when the distance is 0.01 or less or animations are off.
void anim_value_retarget(AnimationContext& context, AnimValue& value, float target,
                         std::chrono::nanoseconds full);

/// A spring that remembers the target it was last pointed at.
struct AnimatedTarget {
    SpringAnim spring;
    float last_target = 0;
};

/// Points the spring at a new target and returns it. A move of less than 0.5 from the last
/// target leaves the spring alone; without `animate` the spring becomes idle; otherwise it
/// restarts now from its current value and velocity (an idle spring from the last target, still,
/// at speed 1 with coarse tolerance).
float spring_retarget(AnimationContext& context, AnimatedTarget& animated, float new_target,
                      bool animate);

/// What the window's timers and springs mean; a timer's kind is its meaning and its setter
/// owns it.
namespace motion_kind {
inline constexpr std::uint64_t first_run_welcome = 0;
inline constexpr std::uint64_t keymap_choice_accepted = 1;
inline constexpr std::uint64_t keymap_chooser = 2;
inline constexpr std::uint64_t window_polling = 3;
inline constexpr std::uint64_t diff_view = 5;
inline constexpr std::uint64_t history_view = 6;
inline constexpr std::uint64_t hover_class_active = 7;
inline constexpr std::uint64_t hover_class_leave = 8;
inline constexpr std::uint64_t hover_class_change = 9;
inline constexpr std::uint64_t preview_interaction = 10;
inline constexpr std::uint64_t preview_jump = 11;
inline constexpr std::uint64_t editor_command = 12;
/// Keyed by menu level.
inline constexpr std::uint64_t context_menu_level = 13;
/// Keyed by notice.
inline constexpr std::uint64_t notice = 15;
/// Keyed (springs only).
inline constexpr std::uint64_t keyed_spring = 16;
} // namespace motion_kind

/// The duration a timer kind is started with; none for kinds whose setter computes it (3) and
/// for unknown kinds.
std::optional<std::chrono::nanoseconds> timer_duration(std::uint64_t kind);

struct SpringEntry {
    std::uint64_t kind = 0;
    std::uint64_t key = 0;
    SpringAnim spring;
};

struct TimerEntry {
    std::uint64_t kind = 0;
    std::uint64_t key = 0;
    Transition transition;
};

/// The window's running springs and timers, each in insertion order with at most one entry per
/// identity. An entry is identified by its kind, and for the keyed kinds by its key too: springs
/// and timer removal compare keys for kinds 13, 15 and 16, `timer_set` for 13 and 15. The lists
/// are short and searched front to back. An expired timer stays until removed; readers take
/// progress 1 as done.
struct UiMotion {
    std::vector<SpringEntry> springs;
    std::vector<TimerEntry> timers;
};

/// Replaces the spring with that identity or appends it.
void spring_set(UiMotion& motion, std::uint64_t kind, std::uint64_t key, const SpringAnim& spring);
const SpringAnim* find_spring(const UiMotion& motion, std::uint64_t kind, std::uint64_t key);

/// Replaces the timer with that identity or appends it; none removes it instead (so a timer
/// started while animations are off is simply absent).
void timer_set(UiMotion& motion, std::uint64_t kind, std::uint64_t key,
               const std::optional<Transition>& transition);
/// Removes every timer with that identity, keeping the order of the rest.
void timer_remove(UiMotion& motion, std::uint64_t kind, std::uint64_t key);
const Transition* find_timer(const UiMotion& motion, std::uint64_t kind, std::uint64_t key);

/// The last pointer press, for counting multiple clicks.
struct ClickRecord {
    std::optional<core::MonoTime> last_press;
    float x = 0;
    float y = 0;
    std::uint8_t count = 0;
};

/// Counts a press at (x, y): within 400 ms of the previous press and closer than 4 px on both
/// axes (16 px after touch input), the count goes on 1, 2, 3, 1, ...; otherwise it is 1. The
/// press is recorded.
std::uint8_t count_pointer_clicks(ClickRecord& record, const AnimationContext& context, float x,
                                  float y, bool touch);

/// The opacity of a sidebar switcher segment: kind 2 (shown only while a repository is open)
/// follows the switcher spring clamped to 0..1 while it runs, else 1 with a repository and 0
/// without; every other kind is 1.
float switcher_segment_visibility(const AnimationContext& context, std::uint8_t segment_kind,
                                  const SpringAnim& switcher, bool repository_known);

/// The opacity of a sliding panel's content: invisible until the panel is 70% open, then a
/// smoothstep to 1, times the smoothstep fade-out of the optional closing transition.
float panel_content_opacity(const AnimationContext& context, const SpringAnim& open_amount,
                            bool resting_open, const std::optional<Transition>& fade_out);

/// A scroll area: its kind, a sub-id that counts for kind 5 and a payload that counts for
/// kind 26.
struct ScrollAreaKey {
    std::uint8_t kind = 0;
    std::uint8_t sub_id = 0;
    std::uint64_t payload = 0;
};

bool scroll_area_key_eq(const ScrollAreaKey& a, const ScrollAreaKey& b);

/// A scroll area gliding from `from` to its current offset.
struct ScrollAnimation {
    ScrollAreaKey key;
    Transition transition;
    float from = 0;
};

/// The row height a scroll jump is measured in: the editor's line height for the editor-like
/// areas (kinds 14, 18 and 20), 24 px elsewhere.
float scroll_area_row_height(std::uint8_t kind, float editor_line_height);

/// After the caller moved an area from `previous` to `current`: a jump of at least
/// `threshold_rows` rows from the offset shown now glides over 125 ms, replacing any running
/// glide of the same area. Returns whether a glide started (never with animations off).
bool scroll_area_animate_to(std::vector<ScrollAnimation>& animations, AnimationContext& context,
                            const ScrollAreaKey& key, float current, float previous,
                            float threshold_rows, float row_height);

/// The offset to paint for an area whose stored offset is `current`.
float scroll_area_shown_offset(const std::vector<ScrollAnimation>& animations,
                               const AnimationContext& context, const ScrollAreaKey& key,
                               float current);

/// The frame period for a monitor rate in millihertz; rates below 30 Hz, and no rate, count as
/// 60 Hz. The period is whole microseconds: 16,666 us at 60 Hz.
std::chrono::nanoseconds frame_interval_for_rate(std::optional<std::uint32_t> millihertz);

/// The frame period of the window's current monitor.
std::chrono::nanoseconds window_frame_interval(const AnimationContext& context);

} // namespace quorv::app
