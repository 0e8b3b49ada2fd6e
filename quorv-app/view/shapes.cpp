/*
 * Fills a rounded rectangle by giving all four corners the same radius, and passes an extra clip
 * to the renderer only when the caller has one.
 */
#include "quorv-app/view/shapes.h"

namespace quorv::app {

void fill_rounded(vorn::render::Canvas& canvas, const Rect& rect, const Rgba& colour, float radius,
                  const std::optional<Rect>& clip)
{
    std::optional<vorn::render::LogicalRect> extra;
    if (clip)
        extra = logical(*clip);
    vorn::render::canvas_fill_rounded_rect(canvas, logical(rect), {radius, radius, radius, radius},
                                           colour, extra, vorn::render::OverWall::No);
}

} // namespace quorv::app
