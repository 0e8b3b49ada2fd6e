/*
 * Computes the state of interface animations on demand from a clock. Springs and transitions store
 * a start time and their parameters, and each read works out the current value from the time
 * elapsed, so nothing has to be ticked. The retarget functions first read what is shown now and
 * then restart from there, which keeps a change of direction free of jumps. Starting a motion also
 * refreshes the frame interval kept in the context. The rest builds on this: lists of springs and
 * timers found by kind and key, click counting, opacities and scroll glides.
 */
#include "quorv-app/view/animation.h"

#include <algorithm>
#include <cmath>

namespace quorv::app {

namespace {

// A spring older than 0.8 seconds counts as finished whatever its equation still gives.
constexpr std::uint64_t k_spring_cap_nanos = 800'000'000;
constexpr std::chrono::milliseconds k_click_interval{400};

/// Nanoseconds from `start` to `now`; 0 when now is earlier.
std::uint64_t elapsed_nanos(const core::MonoTime& now, const core::MonoTime& start)
{
    if (now <= start)
        return 0;
    const std::uint64_t seconds = now.seconds - start.seconds;
    // The nanosecond parts are subtracted as signed numbers because the later time can have the
    // smaller one. From 1 s 900,000,000 ns to 3 s 100,000,000 ns this is 2,000,000,000 +
    // 100,000,000 - 900,000,000, or 1.2 seconds.
    const auto now_nanos = static_cast<std::int64_t>(now.nanos);
    const auto start_nanos = static_cast<std::int64_t>(start.nanos);
    // Elapsed times of days and more only need to compare as long: saturate.
    if (seconds > 1'000'000'000)
        return UINT64_MAX;
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(seconds) * 1'000'000'000 +
                                      now_nanos - start_nanos);
}

// When finished is set the sample holds no computed position, so readers test the flag first.
struct SpringState {
    bool finished = false;
    SpringSample sample;
};

SpringState spring_state(const AnimationContext& context, const SpringAnim& spring)
{
    // A spring without a start time was not animated and counts as finished at its target.
    if (!spring.start)
        return {true, {}};
    const std::uint64_t nanos = elapsed_nanos(context.clock->now(), *spring.start);
    if (nanos >= k_spring_cap_nanos)
        return {true, {}};
    return {false, spring_eval(spring, static_cast<float>(nanos) / 1e9F)};
}

bool within_tolerance(const SpringAnim& spring, const SpringSample& sample)
{
    // Both limits have to hold. A spring that swings through its target has almost no displacement
    // there but is still fast, and must not be taken as settled.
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

// Gives the distance from the target and the speed, t seconds after the start. Fast and Soft are
// critically damped and differ only in their rate. A Fast spring of speed 1 released at rest 100
// away is, after 0.1 s, at (100 + 3200 * 0.1) * exp(-3.2), about 17.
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
    // The remaining case is underdamped with a ratio of 0.88, so it overshoots its target a
    // little. The factor 0.474973679 is the square root of 1 - 0.88 squared, so the two have to
    // change together.
    const float omega0 = 34.0F * s;
    const float a = -0.88F * omega0;
    const float omega_d = 0.474973679F * omega0;
    // Chosen so that the speed at t = 0 equals w0. The division needs a speed factor other than
    // zero.
    const float b = (0.88F * omega0 * x0 + w0) / omega_d;
    const float e = std::exp(a * t);
    const float sine = std::sin(omega_d * t);
    const float cosine = std::cos(omega_d * t);
    return {(x0 * cosine + b * sine) * e,
            ((a * b - omega_d * x0) * sine + (omega_d * b + a * x0) * cosine) * e};
}

SpringAnim anim_spring_start(AnimationContext& context, SpringKind kind, float from, float to)
{
    // The empty spring returned here doesn't carry `to`. A caller gets the right resting value
    // through anim_value_or.
    if (!animations_allowed(context))
        return {};
    refresh_frame_interval(context);
    SpringAnim spring;
    spring.start = context.clock->now();
    // Springs store the distance from the target, so going from 0 to 1 starts at -1 and decays to
    // 0.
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
    // Snaps to the exact target once the rest is too small to matter, instead of creeping toward
    // it until the time cap.
    if (state.finished || within_tolerance(spring, state.sample))
        return spring.target;
    return spring.target + state.sample.displacement;
}

float anim_velocity_now(const AnimationContext& context, const SpringAnim& spring)
{
    const SpringState state = spring_state(context, spring);
    // Uses the same test as anim_value_now, so a value that has snapped to its target also reports
    // no speed.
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
    // A spring that was started keeps answering with its own target after it settles. `resting`
    // counts only when there is no start time.
    return spring.start ? anim_value_now(context, spring) : resting;
}

bool anim_is_moving(const AnimationContext& context, const SpringAnim& spring)
{
    return spring.start && !anim_is_settled(context, spring);
}

void anim_retarget(AnimationContext& context, SpringAnim& spring, bool animate, float resting,
                   float new_target)
{
    // An ignored change leaves the spring's target alone, so small steps add up: from 10, a move
    // to 10.4 is skipped, but 10.8 is again measured against 10 and goes through.
    const float previous = spring.start ? spring.target : resting;
    if (std::fabs(new_target - previous) < 0.5F)
        return;
    anim_retarget_always(context, spring, animate, resting, new_target);
}

void anim_retarget_always(AnimationContext& context, SpringAnim& spring, bool animate,
                          float resting, float new_target)
{
    if (!animate) {
        // Dropping the start time stops the motion at once. Anim_value_now then gives the new
        // target, while anim_value_or gives the caller's resting value.
        spring = SpringAnim{};
        spring.target = new_target;
        return;
    }
    refresh_frame_interval(context);
    const core::MonoTime now = context.clock->now();
    if (spring.start) {
        // Position and speed are read before any field changes, since both are computed from the
        // old offset, target and start. A value at 40 sent to 20 restarts with the offset 20 and
        // its present speed, so the motion bends without a jump.
        const float value = anim_value_now(context, spring);
        const float velocity = anim_velocity_now(context, spring);
        spring.offset = value - new_target;
        spring.velocity = velocity;
        // Keeps the rate away from zero, which would freeze the spring and divide by zero in the
        // underdamped case. Kind and tolerance carry over.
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
    // A negative duration becomes 0, and 0 counts as finished. Cast directly it would become a
    // huge unsigned number, and 0 would reach the division below.
    const auto duration =
        static_cast<std::uint64_t>(std::max<std::int64_t>(transition.duration.count(), 0));
    if (duration == 0 || elapsed >= duration)
        return 1;
    return static_cast<float>(static_cast<double>(elapsed) / static_cast<double>(duration));
}

float transition_progress(const AnimationContext& context, const Transition& transition)
{
    // Eases out by cubing what is left: halfway through the time, the progress is 1 - 0.5 cubed,
    // or 0.875.
    const float rest = 1.0F - transition_linear(context, transition);
    return 1.0F - rest * rest * rest;
}

bool transition_finished(const AnimationContext& context, const Transition& transition)
{
    return transition_linear(context, transition) >= 1.0F;
}

std::chrono::nanoseconds anim_elapsed(const AnimationContext& context, const core::MonoTime& since)
{
    // The saturated result of elapsed_nanos doesn't fit a signed count and would turn negative, so
    // it is cut to the largest one. The click test would otherwise take a very old press for a
    // recent one.
    const std::uint64_t nanos = elapsed_nanos(context.clock->now(), since);
    return std::chrono::nanoseconds(
        static_cast<std::int64_t>(std::min<std::uint64_t>(nanos, INT64_MAX)));
}

float anim_value_shown(const AnimationContext& context, const AnimValue& value)
{
    if (!value.transition)
        return value.to;
    return value.from + (value.to - value.from) * transition_progress(context, *value.transition);
}

void anim_value_retarget(AnimationContext& context, AnimValue& value, float target,
                         std::chrono::nanoseconds full)
{
    // Asking for the same target again leaves a running transition alone, so calling this
    // repeatedly doesn't restart it.
    if (value.to == target)
        return;
    // Has to be read before `from`, `to` and the transition change, as it is computed from all
    // three.
    const float shown = anim_value_shown(context, value);
    const float distance = std::fabs(target - shown);
    value.from = shown;
    value.to = target;
    value.transition.reset();
    // Without a transition the value shows `to` at once. The negated test also stops here when the
    // distance is NaN.
    if (!(distance > 0.01F))
        return;
    // The time shrinks with the distance, where 1 is the full range: going from 0.25 to 1 with a
    // full time of 200 ms takes 150 ms. Longer distances are held to the full time.
    const auto scaled = std::chrono::nanoseconds(static_cast<std::int64_t>(
        static_cast<double>(full.count()) * std::min(static_cast<double>(distance), 1.0)));
    value.transition = anim_start_transition(context, scaled);
}

float spring_retarget(AnimationContext& context, AnimatedTarget& animated, float new_target,
                      bool animate)
{
    const float old_target = animated.last_target;
    // Updated even when the step is too small to animate, so the next call compares with the
    // latest target and not with the last animated one.
    animated.last_target = new_target;
    if (std::fabs(new_target - old_target) < 0.5F)
        return new_target;
    anim_retarget(context, animated.spring, animate, old_target, new_target);
    return new_target;
}

// Durations are fixed per kind. A kind not listed has none, which the caller has to handle.
std::optional<std::chrono::nanoseconds> timer_duration(std::uint64_t kind)
{
    using std::chrono::milliseconds;
    switch (kind) {
    case motion_kind::first_run_welcome:
        return milliseconds(2200);
    case motion_kind::keymap_choice_accepted:
    case motion_kind::keymap_chooser:
        return milliseconds(380);
    case motion_kind::diff_view:
        return milliseconds(600);
    case motion_kind::history_view:
    case motion_kind::hover_class_change:
        return milliseconds(120);
    case motion_kind::hover_class_active:
    case motion_kind::hover_class_leave:
        return milliseconds(160);
    case motion_kind::preview_interaction:
    case motion_kind::preview_jump:
        return milliseconds(1200);
    case motion_kind::editor_command:
    case motion_kind::notice:
        return milliseconds(150);
    case motion_kind::context_menu_level:
        return milliseconds(110);
    default:
        return std::nullopt;
    }
}

namespace {

// These kinds can have several entries side by side, told apart by key. Any other kind has a
// single entry, and its key is ignored in lookups.
bool keyed_kind(std::uint64_t kind)
{
    return kind == motion_kind::context_menu_level || kind == motion_kind::notice ||
           kind == motion_kind::keyed_spring;
}

template <typename Entry>
bool same_identity(const Entry& entry, std::uint64_t kind, std::uint64_t key, bool keyed)
{
    return entry.kind == kind && (!keyed || entry.key == key);
}

template <typename Entry>
auto find_entry(std::vector<Entry>& list, std::uint64_t kind, std::uint64_t key, bool keyed)
{
    return std::find_if(list.begin(), list.end(),
                        [&](const Entry& entry) { return same_identity(entry, kind, key, keyed); });
}

// Expects t from 0 to 1 and flattens out at both ends: 0.25 gives about 0.156 and 0.5 gives 0.5.
float smoothstep(float t)
{
    return t * t * (3 - 2 * t);
}

} // namespace

void spring_set(UiMotion& motion, std::uint64_t kind, std::uint64_t key, const SpringAnim& spring)
{
    // Replacing the match keeps one entry per identity, which find_spring relies on because it
    // returns the first it meets.
    const auto it = find_entry(motion.springs, kind, key, keyed_kind(kind));
    if (it != motion.springs.end())
        *it = {kind, key, spring};
    else
        motion.springs.push_back({kind, key, spring});
}

// The pointer leads into the vector, so a later spring_set that appends can leave it dangling.
const SpringAnim* find_spring(const UiMotion& motion, std::uint64_t kind, std::uint64_t key)
{
    for (const SpringEntry& entry : motion.springs) {
        if (same_identity(entry, kind, key, keyed_kind(kind)))
            return &entry.spring;
    }
    return nullptr;
}

void timer_set(UiMotion& motion, std::uint64_t kind, std::uint64_t key,
               const std::optional<Transition>& transition)
{
    // An empty transition clears the timer. The result of anim_start_transition can thus be passed
    // straight in, and with animations off no stale timer stays behind.
    if (!transition) {
        timer_remove(motion, kind, key);
        return;
    }
    const bool keyed = kind == motion_kind::context_menu_level || kind == motion_kind::notice;
    const auto it = find_entry(motion.timers, kind, key, keyed);
    if (it != motion.timers.end())
        *it = {kind, key, *transition};
    else
        motion.timers.push_back({kind, key, *transition});
}

void timer_remove(UiMotion& motion, std::uint64_t kind, std::uint64_t key)
{
    std::erase_if(motion.timers, [&](const TimerEntry& entry) {
        return same_identity(entry, kind, key, keyed_kind(kind));
    });
}

const Transition* find_timer(const UiMotion& motion, std::uint64_t kind, std::uint64_t key)
{
    for (const TimerEntry& entry : motion.timers) {
        if (same_identity(entry, kind, key, keyed_kind(kind)))
            return &entry.transition;
    }
    return nullptr;
}

std::uint8_t count_pointer_clicks(ClickRecord& record, const AnimationContext& context, float x,
                                  float y, bool touch)
{
    const float slop = touch ? 16.0F : 4.0F;
    std::uint8_t count = 1;
    // Time and distance are measured from the previous press, not the first of the series, because
    // the record is rewritten on each press. Count goes 1, 2, 3 and then back to 1, since 3 % 3 +
    // 1 is 1.
    if (record.last_press && anim_elapsed(context, *record.last_press) < k_click_interval &&
        std::fabs(x - record.x) < slop && std::fabs(y - record.y) < slop)
        count = static_cast<std::uint8_t>(record.count % 3 + 1);
    record = {context.clock->now(), x, y, count};
    return count;
}

float switcher_segment_visibility(const AnimationContext& context, std::uint8_t segment_kind,
                                  const SpringAnim& switcher, bool repository_known)
{
    if (segment_kind != 2)
        return 1;
    // The clamp is needed because a spring can overshoot the range from 0 to 1.
    if (switcher.start)
        return std::clamp(anim_value_now(context, switcher), 0.0F, 1.0F);
    return repository_known ? 1.0F : 0.0F;
}

float panel_content_opacity(const AnimationContext& context, const SpringAnim& open_amount,
                            bool resting_open, const std::optional<Transition>& fade_out)
{
    const float open =
        std::clamp(anim_value_or(context, open_amount, resting_open ? 1.0F : 0.0F), 0.0F, 1.0F);
    // The content stays hidden until the panel is 70 percent open and fades in over the rest. At
    // 0.85 the inner value is 0.5, and so is the opacity. A running fade-out multiplies this down
    // to 0.
    const float shown = smoothstep(std::clamp((open - 0.7F) / 0.3F, 0.0F, 1.0F));
    const float fade = fade_out ? 1 - smoothstep(transition_linear(context, *fade_out)) : 1.0F;
    return shown * fade;
}

bool scroll_area_key_eq(const ScrollAreaKey& a, const ScrollAreaKey& b)
{
    // Kind 5 is told apart by sub_id and kind 26 by payload. For any other kind those two fields
    // are ignored, so one area per kind is assumed.
    if (a.kind != b.kind)
        return false;
    if (a.kind == 5)
        return a.sub_id == b.sub_id;
    if (a.kind == 26)
        return a.payload == b.payload;
    return true;
}

float scroll_area_row_height(std::uint8_t kind, float editor_line_height)
{
    return kind == 14 || kind == 18 || kind == 20 ? editor_line_height : 24.0F;
}

bool scroll_area_animate_to(std::vector<ScrollAnimation>& animations, AnimationContext& context,
                            const ScrollAreaKey& key, float current, float previous,
                            float threshold_rows, float row_height)
{
    const auto running =
        std::find_if(animations.begin(), animations.end(), [&](const ScrollAnimation& animation) {
            return scroll_area_key_eq(animation.key, key);
        });
    // A glide stores where it began but not where it ends, so the end is the offset passed in.
    // With a start of 0, a previous offset of 200 and a progress of 0.875, the area is showing
    // 175, and the new glide begins there.
    float shown = previous;
    if (running != animations.end())
        shown = running->from +
                (previous - running->from) * transition_progress(context, running->transition);
    // Short moves are not animated: 3 rows of 24 make the threshold 72. A glide already under way
    // stays in the list.
    if (std::fabs(current - shown) < threshold_rows * row_height)
        return false;
    const std::optional<Transition> glide =
        anim_start_transition(context, std::chrono::milliseconds(125));
    if (!glide)
        return false;
    // Removes the old glide by moving the last one into its place, which is fine because the order
    // carries no meaning. It comes before the push_back, which could invalidate the iterator.
    if (running != animations.end()) {
        *running = animations.back();
        animations.pop_back();
    }
    animations.push_back({key, *glide, shown});
    return true;
}

float scroll_area_shown_offset(const std::vector<ScrollAnimation>& animations,
                               const AnimationContext& context, const ScrollAreaKey& key,
                               float current)
{
    // The end point is the caller's current offset, so a glide follows it if it changes on the
    // way. A finished glide has progress 1 and lands on that offset.
    for (const ScrollAnimation& animation : animations) {
        if (scroll_area_key_eq(animation.key, key))
            return animation.from +
                   (current - animation.from) * transition_progress(context, animation.transition);
    }
    return current;
}

std::chrono::nanoseconds frame_interval_for_rate(std::optional<std::uint32_t> millihertz)
{
    // A missing rate, or one below 30 Hz, is taken as 60 Hz, which also rules out dividing by
    // zero. A billion divided by millihertz gives microseconds: 60,000 gives 16,666, rounded down.
    std::uint32_t rate = millihertz.value_or(0);
    if (rate < 30'000)
        rate = 60'000;
    return std::chrono::microseconds(1'000'000'000U / rate);
}

std::chrono::nanoseconds window_frame_interval(const AnimationContext& context)
{
    std::optional<std::uint32_t> rate;
    // The callback is optional. Without it the rate stays empty and the 60 Hz default applies.
    if (context.refresh_rate)
        rate = context.refresh_rate();
    return frame_interval_for_rate(rate);
}

} // namespace quorv::app
