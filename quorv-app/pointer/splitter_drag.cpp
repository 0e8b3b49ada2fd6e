/*
 * Resizes editor panes and tool panels as the pointer moves. A press fills `window.frame.drag`;
 * each motion then writes a split ratio or a panel size and refreshes the layout from it. A
 * divider is placed by the pointer's distance from the split's start, while a panel's size is its
 * extent at the press plus the pointer's travel. Motions that leave the value as it was ask for no
 * redraw.
 */
#include "quorv-app/pointer/splitter_drag.h"

#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/pointer/drag_state.h"
#include "quorv-app/app/pane_split_layout.h"
#include "quorv-editor/panes/pane_layout.h"

#include <algorithm>

namespace quorv::app {

namespace {

/// The bottom tool panel's lowest height.
constexpr float k_bottom_panel_min = 96;

/// Tool panel 1 sits at the right and panel 0 at the bottom, unless the two are swapped.
bool sized_along_x(const LayoutInputs& in, std::uint8_t panel)
{
    // Works as an exclusive or: unswapped, panel 1 is sized by width and panel 0 by height;
    // swapped, the reverse.
    return (panel == 1) != in.tool_panels_swapped;
}

float panel_extent(const WindowLayout& layout, std::uint8_t panel, bool along_x)
{
    const Rect& rect = layout.tool_panels[panel];
    return along_x ? rect.width : rect.height;
}

} // namespace

void pane_divider_press(WindowState& window, std::uint64_t split)
{
    PointerDrag drag;
    drag.kind = DragKind::PaneDivider;
    drag.w1 = split;
    window.frame.drag = drag;
    window.frame.press = {PressState::Kind::PaneSplitter, split};
    mark_redraw(window);
}

void pane_divider_drag(WindowState& window, std::uint64_t split, float x, float y)
{
    const std::vector<PaneSplitter>& splitters = window.frame.panes.splitters;
    const auto found = std::find_if(splitters.begin(), splitters.end(),
                                    [&](const PaneSplitter& s) { return s.id == split; });
    // The split may have gone since the press, as the drag holds only its id.
    if (found == splitters.end())
        return;
    const bool stacked = found->orientation == 1;
    const float span = stacked ? found->split.height : found->split.width;
    // Below this span the clamp's bounds would cross: 300 px would give 160 to 140.
    if (span < 2 * pane_min_size)
        return;
    const float start = stacked ? found->split.y : found->split.x;
    // With the split starting at 100 and spanning 800, a pointer at 300 gives 200 px, a ratio of
    // 0.25.
    const float size = std::clamp((stacked ? y : x) - start, pane_min_size, span - pane_min_size);
    float* ratio = editor::pane_tree_find_split_ratio(window.docs.pane_layout, split);
    if (ratio == nullptr || *ratio == size / span)
        return;
    *ratio = size / span;
    refresh_window_state(window);
    mark_redraw(window);
    tree_start_pending_scans(window);
}

void tool_panel_resize_press(WindowState& window, std::uint8_t panel, float x, float y)
{
    if (panel >= window.layout.tool_panels.size())
        return;
    const bool along_x = sized_along_x(window.layout_inputs, panel);
    PointerDrag drag;
    drag.kind = DragKind::ToolPanelSize;
    drag.b1 = panel;
    drag.a = along_x ? x : y;
    // Starts from the extent laid out, not the size setting, which can differ.
    drag.b = panel_extent(window.layout, panel, along_x);
    window.frame.drag = drag;
}

void tool_panel_size_drag(WindowState& window, const PointerDrag& drag, float x, float y)
{
    const std::uint8_t panel = drag.b1;
    LayoutInputs& in = window.layout_inputs;
    if (panel >= in.tool_panels.size())
        return;
    const bool along_x = sized_along_x(in, panel);
    // The panel lies beyond its splitter, so a falling coordinate enlarges it: pressed at y 500
    // with height 200, y 450 asks for 250.
    const float requested = drag.b - ((along_x ? x : y) - drag.a);
    ToolPanelShape& shape = in.tool_panels[panel];
    const float before = shape.size;
    shape.size = along_x ? requested : std::max(requested, k_bottom_panel_min);
    refresh_window_state(window);
    // The layout keeps the panel within its room; the size it gave is the one that sticks, so
    // that dragging back moves the splitter at once.
    const float actual = panel_extent(window.layout, panel, along_x);
    // An extent of zero is not copied back, so the requested size survives.
    if (actual > 0)
        shape.size = actual;
    // Compared after the correction, so pulling further past the layout's limit ends here.
    if (shape.size == before)
        return;
    refresh_window_state(window);
    mark_redraw(window);
    tree_start_pending_scans(window);
}

} // namespace quorv::app
