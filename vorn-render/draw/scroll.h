#pragma once

#include "vorn-render/draw/pixel_target.h"

#include <cstdint>
#include <vector>

namespace vorn::render {

/// Moves the pixels of a device rectangle of a whole-window target by (dx, dy) in place (the
/// pixel at (x, y) receives the old one at (x - dx, y - dy)). Large vertical moves run in up to
/// four bands on the paint pool; `boundary_rows` keeps the rows bands would otherwise read
/// after a neighbour overwrote them, and is reused between frames.
void target_scroll(const PixelTarget& target, DeviceRect rect, std::int32_t dx, std::int32_t dy,
                   std::vector<std::uint32_t>& boundary_rows);

} // namespace vorn::render
