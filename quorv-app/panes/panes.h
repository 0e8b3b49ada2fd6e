#pragma once

#include "quorv-app/app/pane_split_layout.h"
#include "quorv-app/panes/areas.h"
#include "quorv-app/view/frame_state.h"
#include "vorn-render/draw/canvas.h"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace quorv::app {

struct WindowState;

/// The window's panes as laid out, or the one current pane over the editor card.
std::vector<PaneRect> pane_rects(const WindowState& window);

/// The ids of every pane but the active one, in list order.
std::vector<std::uint32_t> other_pane_ids(std::span<const PaneRect> panes, std::uint32_t active);

/// Which pane other than the active one has its strip or content under the point: (false,
/// fallback) over a floating element of the window, (false, last pane's id) when none does.
std::pair<bool, std::uint32_t> hit_test_other_pane(const WindowState& window, float x, float y,
                                                   std::uint32_t fallback);

/// The read-only view of a pane for its painters; none for a pane id the document set does not
/// know.
std::optional<PaneView> pane_view(const WindowState& window, const PaneRect& rect);

/// Every pane with its top bar and content, the active one last, then the splitters, the pane
/// transition picture and the drop indicator of a drag. No pane is made active on the way.
void paint_panes(WindowState& window, vorn::render::Canvas& canvas);

/// A drop place: an insertion bar in the accent colour, or the area inset by 6 px in the drop
/// highlight with radius 6.
void paint_drop_hint(WindowState& window, vorn::render::Canvas& canvas, const DropHint& hint);

} // namespace quorv::app
