#pragma once

#include "vorn-render/draw/canvas.h"

#include <cstdint>
#include <vector>

namespace vorn::render {

/// Device pixels copied out of a canvas target, to be drawn back unchanged, washed with a
/// colour, or scaled about their centre with rounded corners and an opacity. Usable only at the
/// scale it was captured at.
struct CanvasLayer {
    /// Row by row, (x1 - x0) x (y1 - y0) pixels without gaps.
    std::vector<std::uint32_t> pixels;
    DeviceRect rect;
    float scale = 0;
};

/// Captures the device pixels under a logical rectangle (cut to the target) into `layer`,
/// reusing its storage; queued glyphs are drawn first. Returns the canvas scale.
float canvas_layer_push(Canvas& canvas, const LogicalRect& rect, CanvasLayer& layer);

/// Draws the layer back where it came from, washed towards `colour` by the colour's alpha
/// (alpha 0 restores the captured pixels exactly).
void canvas_layer_compose(Canvas& canvas, const CanvasLayer& layer, const Colour& colour);

/// Draws the layer scaled by `zoom` about its centre, with corners of `radius` logical units and
/// an opacity 0..1, over what is already in the target.
void canvas_layer_draw(Canvas& canvas, const CanvasLayer& layer, float radius, float opacity,
                       float zoom);

} // namespace vorn::render
