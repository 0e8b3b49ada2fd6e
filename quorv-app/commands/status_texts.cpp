/*
 * Formats media times, shapes the opacity of a flash and decides which tab, if any, typed text
 * goes to. The two tab predicates form a chain: editor_accepts_text_input checks the focus, then
 * asks active_editing_tab_index, so diff tabs are refused in one place. Nothing here changes the
 * window.
 */
#include "quorv-app/commands/status_texts.h"

#include "quorv-app/app/window_state.h"
#include "quorv-app/app/window_queries.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fmt/format.h>
#include <limits>

namespace quorv::app {

namespace {

float smoothstep(double x)
{
    return float(x * x * (3 - 2 * x));
}

} // namespace

std::string format_media_time(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return "00:00";
    // Rounding before the split into units lets a carry travel upwards: 59.5 becomes 60 and prints
    // as 01:00, not 00:60.
    const double rounded = std::round(seconds);
    // As a double this limit is 2^64, one above the largest integer, so the test below must be >=
    // to keep the cast in range.
    constexpr double max_seconds = double(std::numeric_limits<std::uint64_t>::max());
    const std::uint64_t s =
        rounded >= max_seconds ? std::numeric_limits<std::uint64_t>::max() : std::uint64_t(rounded);
    const std::uint64_t hours = s / 3600;
    const std::uint64_t minutes = (s - hours * 3600) / 60;
    const std::uint64_t rest = s % 60;
    if (hours >= 1)
        return fmt::format("{}:{:02}:{:02}", hours, minutes, rest);
    return fmt::format("{:02}:{:02}", minutes, rest);
}

float flash_envelope(double elapsed, double duration)
{
    // Written as a negation so that a NaN duration also gives 0.
    if (!(duration > 0))
        return 0;
    // The share of the duration one fade takes: 0.08 for 2 s, and 0.8 capped to 0.5 for 0.2 s.
    const double fade = std::min(0.16 / duration, 0.5);
    const double progress = std::clamp(elapsed / duration, 0.0, 1.0);
    const double fade_in = std::min(progress / fade, 1.0);
    const double fade_out = std::clamp((progress - (1 - fade)) / fade, 0.0, 1.0);
    return smoothstep(fade_in) * (1 - smoothstep(fade_out));
}

std::optional<std::size_t> active_editing_tab_index(const WindowState& window)
{
    const std::optional<std::size_t> index = active_tab_index(window);
    if (!index)
        return std::nullopt;
    // A diff tab bound to its working file would hand typing to that file's tab; diff views do
    // not tell their working file yet, so no diff tab takes typing.
    if (window.docs.docs[*index].diff_view != nullptr)
        return std::nullopt;
    return index;
}

bool editor_accepts_text_input(const WindowState& window)
{
    if (window.focus != FocusArea::Editor)
        return false;
    const std::optional<std::size_t> index = active_editing_tab_index(window);
    return index && tab_is_plain_text(window.docs.docs[*index]);
}

} // namespace quorv::app
