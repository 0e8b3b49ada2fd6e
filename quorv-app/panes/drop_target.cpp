/*
 * Works out which rectangle a drag would drop into and paints a highlight there. The painter asks
 * zone_of for the current drop target's rectangle; zone_of picks a side panel, the whole editor
 * area or, through pane_drop_zone_rect, part of one pane. An empty result at any step means that
 * nothing is painted.
 */
#include "quorv-app/panes/drop_target.h"

#include "quorv-app/app/window_state.h"
#include "quorv-app/view/icons.h"
#include "quorv-app/panes/input_frames.h"
#include "quorv-app/panes/panes.h"

#include <algorithm>
#include <cmath>

namespace quorv::app {

namespace {

std::optional<Rect> zone_of(const WindowState& window, const DropTarget& target)
{
    if (const auto* group = std::get_if<DropTarget::TerminalGroup>(&target.value)) {
        const std::vector<TerminalGroupPlace>& groups = window.frame.tool_panels.terminal_groups;
        std::size_t dock = 0;
        // A group index past the list falls back to panel 0, and the mask keeps the panel index at
        // 0 or 1.
        if (group->index < groups.size())
            dock = groups[group->index].side & 1;
        return window.layout.tool_panels[dock];
    }
    if (const auto* side = std::get_if<DropTarget::PaneSide>(&target.value)) {
        // The editor area axis covers all panes, so the pane id is not looked at.
        if (side->axis == DropTarget::Axis::EditorArea)
            return window.layout.main;
        return pane_drop_zone_rect(window, side->pane, side->axis, side->first);
    }
    return std::nullopt;
}

} // namespace

std::optional<Rect> pane_drop_zone_rect(const WindowState& window, std::uint32_t pane,
                                        DropTarget::Axis axis, bool first)
{
    for (const PaneRect& record : pane_rects(window)) {
        if (record.id != pane)
            continue;
        const Rect& r = record.area;
        if (axis == DropTarget::Axis::LeftRight) {
            // With an odd width both halves round up and share a pixel column: a width of 101
            // gives 51, and the second half starts at x + 50.
            const float half = std::round(r.width / 2);
            return first ? Rect{r.x, r.y, half, r.height}
                         : Rect{r.x + r.width - half, r.y, half, r.height};
        }
        if (axis == DropTarget::Axis::WholePane)
            return r;
        const float half = std::round(r.height / 2);
        return first ? Rect{r.x, r.y, r.width, half}
                     : Rect{r.x, r.y + r.height - half, r.width, half};
    }
    return std::nullopt;
}

void paint_drop_target_highlight(WindowState& window, vorn::render::Canvas& canvas)
{
    const std::optional<Rect> zone = zone_of(window, window.frame.drop_target);
    if (!zone)
        return;
    // A zone narrower or lower than 12 px gets a size of 0 instead of a negative one.
    const Rect inset{zone->x + 6, zone->y + 6, std::max(zone->width - 12, 0.0F),
                     std::max(zone->height - 12, 0.0F)};
    fill_rounded(canvas, inset, drop_highlight(*window.theme), 6, inset);
}

} // namespace quorv::app
