/*
 * Turns the terminal area's sessions, weights and panel rectangles into pane rectangles and the
 * find box. The active group picks a side panel, the open right-hand column is cut from it, and
 * what remains is split among the active session's panes. The find box is then placed in the
 * active pane. Each function depends only on its arguments, so equal input gives equal rectangles
 * to each caller.
 */
#include "quorv-app/commands/terminal_geometry.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quorv::app {

namespace {

/// The side the active group lives on; side 0 without an active group.
std::uint8_t active_side(const TerminalAreaGeometry& area)
{
    // A stale group index falls back to side 0, and a side other than 1 counts as 0, so the result
    // can index the two side panels directly.
    if (area.active_group && *area.active_group < area.group_sides.size())
        return area.group_sides[*area.active_group] == 1 ? 1 : 0;
    return 0;
}

} // namespace

float terminal_pane_header(float top)
{
    return top < 46 ? 40 : 36;
}

std::optional<std::size_t> terminal_session_group_of(std::span<const TerminalSessionPanes> sessions,
                                                     std::uint16_t id)
{
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        const TerminalSessionPanes& session = sessions[i];
        if (session.own.id == id ||
            std::any_of(session.splits.begin(), session.splits.end(),
                        [id](const TerminalPane& pane) { return pane.id == id; }))
            return i;
    }
    return std::nullopt;
}

std::vector<float> terminal_split_weights(const TerminalSessionPanes& session)
{
    std::vector<float> weights{session.own.weight};
    for (const TerminalPane& pane : session.splits)
        weights.push_back(pane.weight);
    return weights;
}

std::vector<Rect> terminal_split_rects(const Rect& rect, std::span<const float> weights,
                                       std::size_t count, bool stacked)
{
    const std::size_t n = std::max<std::size_t>(count, 1);
    const float header = stacked ? terminal_pane_header(rect.y) : 0;
    const float start = stacked ? rect.y + header : rect.x;
    const float span = stacked ? rect.height - header : rect.width;
    const float sum = std::accumulate(weights.begin(), weights.end(), 0.0F);
    // One pixel between neighbours is taken off before sharing: a width of 302 for three panes
    // leaves 300, or 100 each at equal weights.
    const float room = std::max(span - float(n - 1), 0.0F);
    std::vector<Rect> panes;
    panes.reserve(n);
    float r = start;
    for (std::size_t i = 0; i < n; ++i) {
        float size = 0;
        if (i + 1 == n) {
            // The last pane takes whatever is left, so the pixels lost to rounding down do not
            // leave a gap at the end.
            size = std::max(start + span - r, 0.0F);
        } else {
            // A pane without a weight counts as 1 here, but the sum covers just the weights given.
            const float weight = i < weights.size() ? weights[i] : 1.0F;
            const float share = sum > 0 ? weight / sum : 1.0F / float(n);
            size = std::floor(share * room);
        }
        if (!stacked) {
            panes.push_back({r, rect.y, size, rect.height});
        } else if (i == 0) {
            panes.push_back({rect.x, rect.y, rect.width, header + size});
        } else {
            // Here r is where the pane's content starts. The header reaches up from there over the
            // end of the share above, so stacked rectangles overlap by that header. Its height is
            // chosen from the top edge a 36 pixel header would have.
            const float own_header = terminal_pane_header(r - 36);
            panes.push_back({rect.x, r - own_header, rect.width, own_header + size});
        }
        r += size + 1;
    }
    return panes;
}

Rect terminal_content_rect(const TerminalAreaGeometry& area, const Rect& panel)
{
    Rect view = panel;
    // A third of the panel, at most 144 pixels, scaled by how far the column is open.
    const float column = std::floor(std::min(panel.width / 3, 144.0F)) * area.side_column_open;
    if (column > 0)
        view.width = std::max(panel.right() - column - view.x, 0.0F);
    return view;
}

Rect terminal_pane_rect_in_group(const TerminalAreaGeometry& area, const Rect& container)
{
    const Rect inner = terminal_content_rect(area, container);
    if (!area.active_session || *area.active_session >= area.sessions.size())
        return inner;
    const TerminalSessionPanes& session = area.sessions[*area.active_session];
    if (session.splits.empty())
        return inner;
    const std::vector<float> weights = terminal_split_weights(session);
    // Side 1 stacks its panes and side 0 sets them side by side; a panel position of 1 swaps the
    // two.
    const bool stacked = (active_side(area) == 1) != (area.panel_position == 1);
    const std::vector<Rect> panes = terminal_split_rects(inner, weights, weights.size(), stacked);
    // An out-of-range active split falls back to the whole view.
    return session.active_split < panes.size() ? panes[session.active_split] : inner;
}

Rect terminal_active_pane_rect(const TerminalAreaGeometry& area)
{
    return terminal_pane_rect_in_group(area, area.side_panels[active_side(area)]);
}

std::optional<Rect> terminal_find_box_rect(const TerminalAreaGeometry& area)
{
    if (!area.find_session || !area.active_session ||
        terminal_session_group_of(area.sessions, *area.find_session) != area.active_session)
        return std::nullopt;
    const Rect pane = terminal_active_pane_rect(area);
    if (pane.width <= 0 || pane.height <= 0)
        return std::nullopt;
    // 12 pixels stay free on both sides, so a pane 400 wide gets a box of 376; a pane narrower
    // than 24 gets width 0, not a negative one.
    const float width = std::clamp(pane.width - 24, 0.0F, 400.0F);
    return Rect{pane.x + pane.width - 12 - width,
                pane.y + terminal_pane_header(pane.y) + (area.row_height - 26) / 2, width, 26};
}

} // namespace quorv::app
