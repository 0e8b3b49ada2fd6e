#pragma once

#include "quorv-app/view/frame_state.h"

#include <vector>

// Where the panes of a split editor area lie: the pane tree divides the editor card, each
// split by its ratio, with a 1-px divider between its two sides.
namespace quorv::editor {
struct PaneNode;
}

namespace quorv::app {

struct WindowState;

/// The narrowest (or lowest) a pane gets while its split has room for two of them.
inline constexpr float pane_min_size = 160;

/// The editor card: the editor region with the top bar above it, or, while a maximised tool
/// panel hides the editor, the area that panel fills.
Rect editor_card_rect(const WindowLayout& layout);

/// A pane's tab strip and content. A pane that reaches the top bar uses the window's top bar
/// row for its strip; any other pane has its own 40-px strip.
PaneRect pane_rect_for(const WindowLayout& layout, std::uint32_t id, const Rect& pane);

/// The panes in tree order (first side before second) and one divider per split, numbered by
/// the split's place in a walk that visits a split before its two sides (the numbering of
/// `pane_tree_find_split_ratio`).
struct PaneSplitLayout {
    std::vector<PaneRect> panes;
    std::vector<PaneSplitter> splitters;
};

/// Lays the tree out over `card`. A split gives its first side round(ratio x span) px (span
/// being the split's width side by side, its height stacked), kept `pane_min_size` from both
/// ends when the span holds twice that; the divider follows and the second side takes the rest.
PaneSplitLayout layout_pane_splits(const WindowLayout& layout, const Rect& card,
                                   const editor::PaneNode& tree);

/// The divider widened by 3 px on each side across its length, where the pointer grabs it.
Rect pane_splitter_grab_rect(const PaneSplitter& splitter);

/// Lays the window's panes out after the window layout changed: a split editor area fills the
/// frame's pane list and dividers and moves the window's gutter, text and find bar rectangles
/// into the current pane; an unsplit one leaves both lists empty.
void layout_window_panes(WindowState& window);

} // namespace quorv::app
