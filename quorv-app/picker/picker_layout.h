#pragma once

#include "quorv-app/layout/window_layout.h"

#include <cstddef>
#include <utility>

// Where the picker's query row, list and footer lie inside its overlay rectangle, shared by the
// painter, the pointer handlers and the page keys.
namespace quorv::app {

struct OverlayPicker;

inline constexpr float picker_row_height = 24;
inline constexpr float picker_header_height = 22;

struct PickerLayout {
    Rect query;
    Rect list;
    Rect footer;
    /// The list shows a "Recent" and an "All" header.
    bool grouped = false;
    std::size_t recent_count = 0;
};

/// The query row on top (36 px), the footer at the bottom (24 px) and the list between them,
/// 6 px below the query row and 12 px above the footer.
PickerLayout picker_layout(const OverlayPicker& picker, const Rect& rect);

/// The top of a row relative to the list's top before scrolling: a grouped list shifts the
/// recent rows below its first header and the others below both.
float picker_row_offset(const PickerLayout& layout, std::size_t row);

/// The height of the list's content.
float picker_content_height(const PickerLayout& layout, std::size_t rows);

/// The rows that intersect the list at the scroll offset: [first, end).
std::pair<std::size_t, std::size_t> picker_visible_range(const PickerLayout& layout,
                                                         std::size_t rows, float scroll);

/// The row at a point of the list, if any.
std::optional<std::size_t> picker_row_at(const PickerLayout& layout, std::size_t rows, float scroll,
                                         float x, float y);

} // namespace quorv::app
