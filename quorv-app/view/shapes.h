#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-app/theme/theme.h"
#include "vorn-render/draw/canvas.h"

#include <optional>

namespace quorv::app {

/// The renderer's rectangle type for a layout rectangle.
inline vorn::render::LogicalRect logical(const Rect& rect)
{
    return {rect.x, rect.y, rect.width, rect.height};
}

/// Fills a rectangle with one radius on every corner (0: square), cut by `clip` when given.
void fill_rounded(vorn::render::Canvas& canvas, const Rect& rect, const Rgba& colour, float radius,
                  const std::optional<Rect>& clip = std::nullopt);

} // namespace quorv::app
