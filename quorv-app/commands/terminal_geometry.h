#pragma once

#include "quorv-app/layout/window_layout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Where the integrated terminal's panes and its find box go: pure geometry over plain records
// of the terminal area, read by its painter, its hit-testing and the notice stack.
namespace quorv::app {

/// One pane of a split session.
struct TerminalPane {
    std::uint16_t id = 0;
    float weight = 1;
};

/// A top-level session: its own pane first, then the panes it was split into.
struct TerminalSessionPanes {
    TerminalPane own;
    std::vector<TerminalPane> splits;
    /// The pane with the keyboard: 0 for the session's own pane, i for split i - 1.
    std::size_t active_split = 0;
};

/// The terminal area as the geometry reads it.
struct TerminalAreaGeometry {
    std::vector<TerminalSessionPanes> sessions;
    /// The tool panel side (0 or 1) of each group.
    std::vector<std::uint8_t> group_sides;
    std::optional<std::size_t> active_group;
    std::optional<std::size_t> active_session;
    /// The session whose find box is open; none while the find is closed.
    std::optional<std::uint16_t> find_session;
    /// The content rectangles of the two side tool panels.
    std::array<Rect, 2> side_panels{};
    float row_height = 0;
    /// The panel position setting: 1 turns the split direction round.
    std::uint8_t panel_position = 0;
    /// How far the panel's right-hand column is open (0 closed, 1 open).
    float side_column_open = 0;
};

/// The header height of a stacked pane whose top edge is at `top`: taller near the window's
/// top edge.
float terminal_pane_header(float top);

/// The index of the first top-level session that is or holds the pane `id`.
std::optional<std::size_t> terminal_session_group_of(std::span<const TerminalSessionPanes> sessions,
                                                     std::uint16_t id);

/// The session's own weight, then each split's.
std::vector<float> terminal_split_weights(const TerminalSessionPanes& session);

/// Splits `rect` among `count` panes by weight with one pixel between them: side by side, or
/// stacked with each pane's header at the end of the share of the pane above.
std::vector<Rect> terminal_split_rects(const Rect& rect, std::span<const float> weights,
                                       std::size_t count, bool stacked);

/// The terminal view inside a panel rectangle, ending where the open right-hand column begins.
Rect terminal_content_rect(const TerminalAreaGeometry& area, const Rect& panel);

/// The rectangle of the active pane of the active session inside `container`.
Rect terminal_pane_rect_in_group(const TerminalAreaGeometry& area, const Rect& container);

/// The active pane's rectangle in the side panel of the active group (side 0 without one).
Rect terminal_active_pane_rect(const TerminalAreaGeometry& area);

/// The find box at the top right of the active pane, while the find is open on the active
/// session and the pane has room.
std::optional<Rect> terminal_find_box_rect(const TerminalAreaGeometry& area);

} // namespace quorv::app
