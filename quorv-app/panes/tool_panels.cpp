/*
 * Decides which tool item and which terminal groups the two side panels show, how far each side is
 * open, and paints the result. Sides are numbered 0 and 1, and the placement functions apply the
 * swap flag, so callers compare against the side as shown. paint_tool_panels divides a side's slot
 * by the weights of its terminal groups and walks the same groups again to paint them, so both
 * walks must use the same filter. Items, splitters and drop places follow on top of the groups.
 */
#include "quorv-app/panes/tool_panels.h"

#include "quorv-app/app/window_state.h"
#include "quorv-app/view/icons.h"
#include "quorv-app/panes/input_frames.h"
#include "quorv-app/panes/panes.h"
#include "quorv-app/app/overlay_slots.h"
#include "quorv-app/panes/window_chrome.h"

#include <algorithm>
#include <cmath>

namespace quorv::app {

namespace {

// Flipping the lowest bit swaps sides 0 and 1; without the flip the side comes back unchanged.
std::uint8_t flipped(const ToolPanels& panels, std::uint8_t side)
{
    return static_cast<std::uint8_t>(side ^ (panels.flip ? 1 : 0));
}

/// Whether the layout's panel `index` sits at the right of the editor (groups stack
/// vertically there).
bool panel_at_right(const WindowState& window, std::size_t index)
{
    // Normally panel 1 is the right one. When swapped, the comparison turns round and panel 0 is.
    return (index == 1) != window.layout_inputs.tool_panels_swapped;
}

} // namespace

std::uint8_t tool_panel_side_of(const ToolPanels& panels, std::uint8_t item)
{
    if (item == tool_item::outline && panels.outline_side)
        return flipped(panels, *panels.outline_side);
    // The first placement stored for the item wins. With placements (3, 0) and (7, 1), item 3
    // gives side 0, and an unlisted item 9 follows the last entry to side 1, or to side 0 when
    // flipped.
    for (const auto& [placed, side] : panels.placements) {
        if (placed == item)
            return flipped(panels, side);
    }
    if (!panels.placements.empty())
        return flipped(panels, panels.placements.back().second);
    return flipped(panels, panels.default_side);
}

std::vector<std::uint8_t> tool_panel_items_on_side(const ToolPanels& panels, std::uint8_t side)
{
    std::vector<std::uint8_t> out;
    // An unset outline_side means the outline is on neither side, so it is left out instead of
    // falling back to the default side.
    if (panels.outline_side && tool_panel_side_of(panels, tool_item::outline) == side)
        out.push_back(tool_item::outline);
    std::vector<std::uint8_t> items;
    if (panels.live_search_view)
        items.push_back(tool_item::live_search);
    items.insert(items.end(), panels.docked_views.begin(), panels.docked_views.end());
    for (const std::uint8_t item : items) {
        if (tool_panel_side_of(panels, item) == side)
            out.push_back(item);
    }
    return out;
}

std::uint8_t tool_panel_item_on_side(const ToolPanels& panels, std::uint8_t side)
{
    // The outline is tested first, so it hides a selected item that sits on the same side.
    if (panels.outline_side && tool_panel_side_of(panels, tool_item::outline) == side)
        return tool_item::outline;
    if (panels.places_visible && panels.selected_item != tool_item::none &&
        tool_panel_side_of(panels, panels.selected_item) == side)
        return panels.selected_item;
    return tool_item::none;
}

void tool_panel_set_open(AnimationContext& context, ToolPanelSide& side, bool open)
{
    if (side.open == open)
        return;
    // The start value has to be read before the flag changes, since a side at rest takes its
    // fraction from the old flag. A side closed again while 0.4 open starts its spring at 0.4 and
    // does not jump.
    const float from = anim_value_or(context, side.width, side.open ? 1.0F : 0.0F);
    side.open = open;
    side.moving = false;
    side.width = anim_spring_start(context, SpringKind::Fast, from, open ? 1.0F : 0.0F);
}

std::pair<std::uint8_t, float> tool_panel_side_progress(const AnimationContext& context,
                                                        const ToolPanels& panels, std::uint8_t side)
{
    const ToolPanelSide& record = panels.sides[side & 1];
    if (!record.width.start)
        return {side, record.open ? 1.0F : 0.0F};
    // The clamp keeps a spring that swings past its end from giving a fraction outside 0 to 1.
    const float v = std::clamp(anim_value_now(context, record.width), 0.0F, 1.0F);
    if (!record.moving)
        return {side, v};
    // For a panel moving to side 1, v = 0.25 gives (0, 0.5), v = 0.5 gives (1, 0) and v = 0.75
    // gives (1, 0.5), so the change of side happens at width 0.
    if (v < 0.5F)
        return {static_cast<std::uint8_t>(side ^ 1), 1 - 2 * v};
    return {side, 2 * v - 1};
}

std::vector<Rect> split_rect_by_weights(const Rect& rect, std::span<const float> weights,
                                        bool vertical)
{
    std::vector<Rect> out;
    const std::size_t n = weights.size();
    if (n == 0)
        return out;
    const float extent = vertical ? rect.height : rect.width;
    // The n - 1 gaps of 1 px come off before sharing. Three equal weights over 300 px leave 298,
    // so the parts are 99, 99 and 100 px wide at offsets 0, 100 and 200.
    const float room = std::max(extent - static_cast<float>(n - 1), 0.0F);
    float sum = 0;
    // Negative, infinite and NaN weights count as 0. If nothing is left, the room is shared
    // equally.
    for (const float weight : weights)
        sum += std::isfinite(weight) && weight > 0 ? weight : 0;
    const float end = (vertical ? rect.y : rect.x) + extent;
    float at = vertical ? rect.y : rect.x;
    for (std::size_t i = 0; i < n; ++i) {
        float size = 0;
        // The last part runs to the end of the rectangle whatever its weight, which takes up the
        // pixels lost by rounding the others down.
        if (i + 1 == n) {
            size = std::max(end - at, 0.0F);
        } else if (sum > 0) {
            const float weight = std::isfinite(weights[i]) && weights[i] > 0 ? weights[i] : 0;
            size = std::floor(weight * room / sum);
        } else {
            size = std::floor(room / static_cast<float>(n));
        }
        if (vertical)
            out.push_back({rect.x, at, rect.width, size});
        else
            out.push_back({at, rect.y, size, rect.height});
        at += size + 1;
    }
    return out;
}

std::vector<float> term_side_group_weights(const ToolPanels& panels, std::uint8_t side)
{
    std::vector<float> out;
    // The order and the filter match the painting loop in paint_tool_panels, which uses the
    // position in this list to find a group's rectangle.
    for (const TerminalGroupPlace& group : panels.terminal_groups) {
        if (group.side == side && !group.bound_to_tab)
            out.push_back(group.weight);
    }
    return out;
}

std::optional<Rect> term_session_list_rect(const Rect& panel, float fraction)
{
    if (!(fraction > 0))
        return std::nullopt;
    const float width = std::floor(std::min(panel.width / 3, 144.0F));
    const float header = panel.y < 46 ? 40.0F : 36.0F;
    const float top = panel.y + header;
    const float height = panel.bottom() - top;
    if (!(width > 0) || !(height > 0))
        return std::nullopt;
    // The column keeps its full width and slides in from the right. For a panel 300 px wide
    // starting at x = 0, the width is 100, and a fraction of 0.5 puts it at x = 250, half beyond
    // the panel's edge.
    return Rect{panel.right() - std::min(fraction, 1.0F) * width, top, width, height};
}

bool tool_panel_transition_running(const WindowState& window)
{
    const FrameState& frame = window.frame;
    for (const ToolPanelSide& side : frame.tool_panels.sides) {
        if (side.transition && !transition_finished(frame.animation, *side.transition))
            return true;
    }
    return false;
}

void paint_tool_panels(WindowState& window, vorn::render::Canvas& canvas)
{
    FrameState& frame = window.frame;
    ToolPanels& panels = frame.tool_panels;
    const Theme& theme = *window.theme;

    // A moving or maximised panel covers part of the editor card: round the card before the
    // panel paints over it, since the corner pass leaves it out then.
    const bool maximised = std::any_of(window.layout_inputs.tool_panels.begin(),
                                       window.layout_inputs.tool_panels.end(),
                                       [](const ToolPanelShape& p) { return p.maximised; });
    if (tool_panel_transition_running(window) || maximised)
        cut_panel_corners(window, canvas, editor_card_rect(window.layout));
    for (const Rect& slot : window.layout.tool_panels) {
        if (rect_has_area(slot))
            fill_background_card(window, canvas, slot, theme.card);
    }

    for (std::uint8_t side = 0; side < 2; ++side) {
        const Rect& slot = window.layout.tool_panels[side];
        if (!rect_has_area(slot))
            continue;
        const bool shows_item = tool_panel_item_on_side(panels, side) != tool_item::none;
        const std::vector<float> weights = term_side_group_weights(panels, side);
        const std::vector<Rect> rects =
            split_rect_by_weights(slot, weights, panel_at_right(window, side));
        std::size_t nth = 0;
        for (std::size_t group = 0; group < panels.terminal_groups.size(); ++group) {
            const TerminalGroupPlace& place = panels.terminal_groups[group];
            if (place.side != side || place.bound_to_tab)
                continue;
            const Rect rect = rects[nth];
            const bool first = nth == 0;
            // Counted before the checks below, so a skipped group still uses up its rectangle and
            // the next group gets its own. When the side shows an item, only the first group is
            // painted.
            ++nth;
            if (!rect_has_area(rect) || (shows_item && !first))
                continue;
            TerminalGroupView view{group, rect, false};
            view.hovered =
                frame.pointer.inside && rect_contains(rect, frame.pointer.x, frame.pointer.y);
            paint_terminal_group(window, canvas, view);
        }
    }
    paint_tool_panel_items(window, canvas);

    for (const auto& [index, rect] : panels.group_splitters) {
        const UiTarget target = ui_target_words(UiTag::TerminalGroupSplitter, index);
        const bool dragged = frame.press.kind == PressState::Kind::TerminalGroupSplitter &&
                             frame.press.value == index;
        const bool hot = dragged || ui_target_eq(frame.pointer.hovered, target);
        fill_rounded(canvas, rect, hot ? theme.accent : divider_shade(theme), 0);
        // Widened across the splitter only, so that the thin line is easy to catch.
        const Rect widened = rect.width < rect.height
                                 ? Rect{rect.x - 3, rect.y, rect.width + 6, rect.height}
                                 : Rect{rect.x, rect.y - 3, rect.width, rect.height + 6};
        record_hit(frame.hits, frame.hits.targets, widened, window.layout.window, target);
    }

    // Painted last so that the drop places lie over the panels. Both can show in the same frame.
    if (panels.terminal_drag) {
        if (panels.terminal_panel_drop)
            paint_drop_hint(window, canvas, *panels.terminal_panel_drop);
        if (panels.terminal_editor_drop)
            paint_drop_hint(window, canvas, *panels.terminal_editor_drop);
    }
}

} // namespace quorv::app
