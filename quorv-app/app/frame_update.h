#pragma once

namespace quorv::app {

struct WindowState;

/// The window's upkeep at the start of every frame it paints: notices whose time is up go, and
/// the derived state is refreshed. Cheap when nothing changed; never blocks.
void window_frame_update(WindowState& window);

/// How far a fling started at `velocity` (px/s) has moved after `millis`: its speed decays by
/// 0.998 per millisecond.
double fling_distance(double velocity, double millis);

/// Whether a fling started at `speed` (px/s, the length of its velocity) has slowed below
/// 50 px/s after `millis`.
bool fling_has_stopped(double speed, double millis);

} // namespace quorv::app
