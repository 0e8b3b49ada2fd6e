#pragma once

#include "quorv-app/view/frame_state.h"
#include "vorn-render/draw/canvas.h"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace quorv::app {

struct WindowState;

namespace tool_item {
inline constexpr std::uint8_t live_search = 255;
inline constexpr std::uint8_t outline = 254;
inline constexpr std::uint8_t none = 253;
} // namespace tool_item

/// The side an item shows on: the outline's from its placement setting, any other item's from
/// its stored placement, else the side of the last placement, else the default side; flipped
/// when the panels are swapped.
std::uint8_t tool_panel_side_of(const ToolPanels& panels, std::uint8_t item);

/// The items placed on a side, in order: the outline first when it is there, then the live
/// search results view and the docked views.
std::vector<std::uint8_t> tool_panel_items_on_side(const ToolPanels& panels, std::uint8_t side);

/// The item the panel on a side shows: the outline when it shows there, else the selected item
/// when its view is visible and sits there, else none (253).
std::uint8_t tool_panel_item_on_side(const ToolPanels& panels, std::uint8_t side);

/// Opens or closes a side: nothing when the flag already has that value; otherwise the width
/// spring runs from the side's current fraction toward 1 or 0 and the move marker clears.
void tool_panel_set_open(AnimationContext& context, ToolPanelSide& side, bool open);

/// (effective side, fraction 0..1) of a side: the width spring's value, or the open flag while
/// it rests. A panel moving to the other side collapses on the old side during the first half
/// of the spring and opens on the new side during the second.
std::pair<std::uint8_t, float> tool_panel_side_progress(const AnimationContext& context,
                                                        const ToolPanels& panels,
                                                        std::uint8_t side);

/// One rectangle per weight, stacked along the height (`vertical`) or the width, 1 px apart;
/// every part but the last gets floor(weight x room / sum), the last the rest.
std::vector<Rect> split_rect_by_weights(const Rect& rect, std::span<const float> weights,
                                        bool vertical);

/// The weights of the terminal groups placed on a side and not held by editor tabs.
std::vector<float> term_side_group_weights(const ToolPanels& panels, std::uint8_t side);

/// The session list column at the right of a side panel's terminal group: a third of the
/// panel's width (at most 144, whole pixels), slid in by `fraction`, below the panel's header
/// band; none when hidden or empty.
std::optional<Rect> term_session_list_rect(const Rect& panel, float fraction);

/// The side tool panels: their cards (background fills), the terminal groups they show, the
/// places list and outline, the group splitters and the drop places of a terminal drag.
void paint_tool_panels(WindowState& window, vorn::render::Canvas& canvas);

/// Whether either side panel's open or close transition still runs.
bool tool_panel_transition_running(const WindowState& window);

} // namespace quorv::app
