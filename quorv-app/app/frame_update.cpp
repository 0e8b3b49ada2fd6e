/*
 * Does a window's upkeep before it paints and computes how a fling glides to rest.
 */
#include "quorv-app/app/frame_update.h"

#include "quorv-app/app/notice.h"
#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"

#include <cmath>

namespace quorv::app {

namespace {

constexpr double k_fling_decay = 0.998;
constexpr double k_fling_min_speed = 50;

} // namespace

void window_frame_update(WindowState& window)
{
    if (sweep_notices(window))
        window.redraw = true;
    refresh_window_state(window);
}

double fling_distance(double velocity, double millis)
{
    // The integral of the decaying speed; the division by 1000 turns px/s into px/ms. At 1000
    // px/s, 346 ms halve the speed and cover about 250 px.
    return velocity * (1 - std::pow(k_fling_decay, millis)) / -std::log(k_fling_decay) / 1000;
}

bool fling_has_stopped(double speed, double millis)
{
    return speed * std::pow(k_fling_decay, millis) < k_fling_min_speed;
}

} // namespace quorv::app
