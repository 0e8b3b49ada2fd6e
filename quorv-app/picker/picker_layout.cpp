/*
 * Splits the overlay rectangle into query row, list and footer, and converts between row numbers
 * and vertical positions. A grouped list has two headers that take up height but are not rows, so
 * offsets add them and hit tests take them out again.
 */
#include "quorv-app/picker/picker_layout.h"

#include "quorv-app/picker/picker.h"
#include "quorv-app/view/frame_hits.h"

#include <algorithm>
#include <cmath>

namespace quorv::app {

PickerLayout picker_layout(const OverlayPicker& picker, const Rect& rect)
{
    PickerLayout out;
    const float query_height = std::min(rect.height, 36.0F);
    out.query = {rect.x, rect.y, rect.width, query_height};
    const float footer = std::min(std::max(rect.height - 36, 0.0F), 24.0F);
    out.footer = {rect.x, rect.y + rect.height - footer, rect.width, footer};
    // For a rectangle 318 high at y 0, the list runs from 42 to 288 and the footer from 294 to
    // 318. A low rectangle gives height 0, never a negative one.
    out.list = {rect.x, rect.y + 42, rect.width, std::max(rect.height - 36 - 12 - footer, 0.0F)};
    out.recent_count = picker.recent_count;
    // Headers appear only when both groups have rows.
    out.grouped = picker.recent_count > 0 && picker.recent_count < picker.items.size();
    return out;
}

float picker_row_offset(const PickerLayout& layout, std::size_t row)
{
    float group = 0;
    if (layout.grouped)
        group = row < layout.recent_count ? picker_header_height : 2 * picker_header_height;
    return group + picker_row_height * static_cast<float>(row);
}

float picker_content_height(const PickerLayout& layout, std::size_t rows)
{
    const float height = picker_row_height * static_cast<float>(rows);
    return layout.grouped ? height + 2 * picker_header_height : height;
}

namespace {

/// A content position as a fractional row, with the group headers taken out.
float content_row(const PickerLayout& layout, float position)
{
    if (!layout.grouped)
        return position / picker_row_height;
    const auto recent = static_cast<float>(layout.recent_count);
    // With 2 recent rows, position 100 becomes 78, then 78 - 48 - 22 = 8, giving row 2.33. The
    // clamps map a header to the row below it.
    position = std::max(position - picker_header_height, 0.0F);
    if (position < picker_row_height * recent)
        return position / picker_row_height;
    position = std::max(position - picker_row_height * recent - picker_header_height, 0.0F);
    return recent + position / picker_row_height;
}

} // namespace

std::pair<std::size_t, std::size_t> picker_visible_range(const PickerLayout& layout,
                                                         std::size_t rows, float scroll)
{
    // Rounding outwards includes partly visible rows.
    const auto first =
        static_cast<std::size_t>(std::max(std::floor(content_row(layout, scroll)), 0.0F));
    const auto end = static_cast<std::size_t>(
        std::max(std::ceil(content_row(layout, scroll + layout.list.height)), 0.0F));
    return {std::min(first, rows), std::min(end, rows)};
}

std::optional<std::size_t> picker_row_at(const PickerLayout& layout, std::size_t rows, float scroll,
                                         float x, float y)
{
    if (!rect_contains(layout.list, x, y))
        return std::nullopt;
    const auto [first, end] = picker_visible_range(layout, rows, scroll);
    // The range can span a header, so the exact bounds are tested again; a point on a header
    // yields no row.
    for (std::size_t row = first; row < end; ++row) {
        const float top = layout.list.y + picker_row_offset(layout, row) - scroll;
        if (y >= top && y < top + picker_row_height)
            return row;
    }
    return std::nullopt;
}

} // namespace quorv::app
