/*
 * Turns the pane tree of a split editor into rectangles. A recursive walk cuts the editor card at
 * each split, collecting one entry per pane and one per divider, and divides each pane's area into
 * a tab strip and content. The result goes into the frame state, and the window's own gutter, text
 * and find bar rectangles are rewritten from the current pane. All of this reads the window
 * layout, so that must be computed first.
 */
#include "quorv-app/app/pane_split_layout.h"

#include "quorv-app/app/window_state.h"
#include "quorv-editor/panes/pane_layout.h"

#include <algorithm>
#include <cmath>

namespace quorv::app {

Rect editor_card_rect(const WindowLayout& layout)
{
    // The card starts at the top bar's y, not at the main region's: with the bar at 6 and the main
    // region from 46 to 774, it is 768 high.
    if (rect_has_area(layout.main))
        return {layout.main.x, layout.top_bar.y, layout.main.width,
                std::max(layout.main.bottom() - layout.top_bar.y, 0.0F)};
    return layout.tool_panel_host;
}

PaneRect pane_rect_for(const WindowLayout& layout, std::uint32_t id, const Rect& pane)
{
    PaneRect out;
    out.area = pane;
    out.id = id;
    // A strip in the window's row sits at y 6 whatever the pane's own y, and is clipped to the tab
    // row. A pane from x 300 to 750 with a tab row starting at 310 gets a strip from 310 to 742.
    if (pane.y <= 6) {
        const float left = std::max(pane.x + 7, layout.tab_row.x);
        const float right = std::min(pane.right() - 8, layout.tab_row.right());
        out.top_bar = {left, 6, std::max(right - left, 0.0F), 40};
        out.content = {pane.x, 46, pane.width, std::max(pane.bottom() - 46, 0.0F)};
    } else {
        // The 15 is the same 7 px left and 8 px right inset as above: a pane 449 wide gets a strip
        // of 434. The strip keeps its 40 px even in a lower pane; only the content shrinks to
        // zero.
        out.top_bar = {pane.x + 7, pane.y, std::max(0.0F, pane.width - 15), 40};
        out.content = {pane.x, pane.y + 40, pane.width, std::max(0.0F, pane.height - 40)};
    }
    return out;
}

namespace {

/// The divider's width (side by side) or height (stacked).
constexpr float k_divider = 1;
/// How far the pointer may be from a divider and still grab it.
constexpr float k_grab = 3;

// Shared by the whole recursion, so that split numbers keep counting across both sides of the
// tree.
struct SplitWalk {
    const WindowLayout& layout;
    PaneSplitLayout& out;
    std::uint64_t next_split = 0;
};

/// The first side's extent of a split `span` long.
float first_extent(float span, float ratio)
{
    float size = std::round(span * std::clamp(ratio, 0.0F, 1.0F));
    // The test also keeps the clamp's bounds in order, which std::clamp requires. For a span of
    // 400 they are 160 and 240, so a ratio of 0.95 (380) becomes 240; the divider then comes out
    // of the second side, leaving it 159.
    if (span >= 2 * pane_min_size)
        size = std::clamp(size, pane_min_size, span - pane_min_size);
    // Keeps room for the divider: a ratio of 1 over a span of 100 gives 99. An empty span gives 0.
    return std::clamp(size, 0.0F, std::max(span - k_divider, 0.0F));
}

void walk(SplitWalk& walk_state, const editor::PaneNode& node, const Rect& area)
{
    // A split that lacks a side is laid out as a single pane under its own pane id, so the
    // recursion never follows a null child.
    if (node.kind == editor::PaneNode::Kind::Leaf || !node.first || !node.second) {
        walk_state.out.panes.push_back(pane_rect_for(walk_state.layout, node.pane, area));
        return;
    }
    const std::uint64_t id = walk_state.next_split++;
    const bool stacked = node.orientation == 1;
    Rect first = area;
    Rect second = area;
    Rect line = area;
    if (stacked) {
        const float size = first_extent(area.height, node.ratio);
        first.height = size;
        line = {area.x, area.y + size, area.width, k_divider};
        second.y = line.bottom();
        second.height = std::max(area.bottom() - second.y, 0.0F);
    } else {
        // With x 300, width 900 and ratio 0.5, the first side is 450 wide, the divider covers 750
        // to 751 and the second side gets the remaining 449.
        const float size = first_extent(area.width, node.ratio);
        first.width = size;
        line = {area.x + size, area.y, k_divider, area.height};
        second.x = line.right();
        second.width = std::max(area.right() - second.x, 0.0F);
    }
    // The splitter also carries the whole divided area, because the ratio is a share of that area
    // and not of the card.
    walk_state.out.splitters.push_back(
        PaneSplitter{id, line, static_cast<std::uint8_t>(stacked ? 1 : 0), area});
    walk(walk_state, *node.first, first);
    walk(walk_state, *node.second, second);
}

// Compares ids and areas in order; lists of different length are unequal. Strips and content are
// left out, so a change of the tab row alone does not count as a move.
bool same_panes(const std::vector<PaneRect>& a, const std::vector<PaneRect>& b)
{
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(),
        [](const PaneRect& x, const PaneRect& y) { return x.id == y.id && x.area == y.area; });
}

} // namespace

PaneSplitLayout layout_pane_splits(const WindowLayout& layout, const Rect& card,
                                   const editor::PaneNode& tree)
{
    PaneSplitLayout out;
    SplitWalk state{layout, out};
    walk(state, tree, card);
    return out;
}

Rect pane_splitter_grab_rect(const PaneSplitter& splitter)
{
    const Rect& line = splitter.rect;
    if (splitter.orientation == 1)
        return {line.x, line.y - k_grab, line.width, line.height + 2 * k_grab};
    return {line.x - k_grab, line.y, line.width + 2 * k_grab, line.height};
}

void layout_window_panes(WindowState& window)
{
    PaneFrame& frame = window.frame.panes;
    const editor::PaneNode& tree = window.docs.pane_layout;
    WindowLayout& layout = window.layout;
    PaneSplitLayout split;
    // For an unsplit tree the result stays empty, which clears the frame's lists and leaves the
    // window's rectangles as they were computed.
    if (tree.kind == editor::PaneNode::Kind::Split)
        split = layout_pane_splits(layout, editor_card_rect(layout), tree);
    // Panes that moved take the text from under a press, so the next press counts as a first
    // click.
    if (!same_panes(frame.panes, split.panes))
        window.frame.clicks = ClickRecord{};
    // Replaced only after the comparison above, which needs the previous frame's panes.
    frame.panes = std::move(split.panes);
    frame.splitters = std::move(split.splitters);
    const auto current =
        std::find_if(frame.panes.begin(), frame.panes.end(),
                     [&](const PaneRect& pane) { return pane.id == window.docs.current_pane; });
    if (current == frame.panes.end())
        return;
    // What reads the editor's rectangles (scrolling, paging, the find bar) reads the current
    // pane's.
    const Rect& content = current->content;
    // Capped at the content's width so that the text width cannot fall below zero: a gutter of 34
    // in content 20 wide becomes 20, with no text area.
    const float gutter = std::min(window.layout_inputs.gutter_width, content.width);
    layout.gutter = {content.x, content.y, gutter, content.height};
    layout.text = {content.x + gutter, content.y, content.width - gutter, content.height};
    // Only a find bar that has an area is moved, and it keeps its height. In content 449 wide it
    // is 401 wide, 20 px from the right edge and 28 px from the left.
    if (rect_has_area(layout.find_bar)) {
        const float width = std::clamp(content.width - 48, 0.0F, 488.0F);
        layout.find_bar.x = content.right() - 20 - width;
        layout.find_bar.y = content.y + 8;
        layout.find_bar.width = width;
    }
}

} // namespace quorv::app
