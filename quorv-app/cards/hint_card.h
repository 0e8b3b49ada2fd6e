#pragma once

#include "quorv-app/cards/hint_card_state.h"
#include "quorv-app/layout/window_layout.h"
#include "quorv-editor/view/text_area.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn::render {
struct Canvas;
class FontSystem;
} // namespace vorn::render

namespace quorv::app {

struct WindowState;

/// Lays the card's rows out: each diagnostic's "Severity: message" wrapped to `wrap_width` at
/// `size` in 20-px rows (4 px between diagnostics), its secondary text at `small_size` in
/// 18-px rows, then the note on problems not listed. Messages follow the card text rules and
/// the layout stops at `max_rows` rows.
HintCardLayout hint_card_layout(vorn::render::FontSystem& fonts, const HintSource& source,
                                float wrap_width, float size, float small_size,
                                std::size_t max_rows);

/// Where a card of `width` x `height` goes next to `anchor`: below it (1 px apart) when it
/// fits inside `bounds` vertically, else above when that fits, else on the side with more
/// room (with `prefer_above` the order of the first two is swapped); x = anchor x - 12, kept
/// 4 px inside `window`. Whole pixels.
Rect popup_rect_near_anchor(const Rect& window, const Rect& bounds, const Rect& anchor,
                            bool prefer_above, float width, float height);

/// Records the diagnostic underlines the active pane's editor painted this frame as
/// hoverable markers (tag 29, the marker's index in the first word).
void record_diagnostic_markers(WindowState& window);

/// The hint source of a hovered marker: the diagnostics starting where its diagnostic starts,
/// in the document of the active tab. None when the marker is stale or the pointer has left
/// both it and its card.
std::optional<HintSource> hovered_hint_source(const WindowState& window);

/// Paints the diagnostic card for the hovered marker at `opacity` and records it; false when
/// there was nothing to show.
bool paint_hovered_diagnostic_card(WindowState& window, vorn::render::Canvas& canvas,
                                   float opacity);

} // namespace quorv::app
