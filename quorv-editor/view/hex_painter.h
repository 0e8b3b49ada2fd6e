#pragma once

#include "quorv-editor/hex/hex_view.h"
#include "quorv-editor/view/view_style.h"

#include <cstdint>
#include <string>

namespace vorn::render {
struct Canvas;
} // namespace vorn::render

// The hex view of a document: an offset column, sixteen bytes a row in hexadecimal and the same
// bytes as ASCII, painted from whatever bytes the model has read so far.
namespace quorv::editor {

/// Where the parts of the hex view sit in the editor area.
struct HexLayout {
    /// The column labels' row at the top of the area, and the byte rows below it.
    LogicalRect header;
    LogicalRect rows;
    /// Hexadecimal digits of every offset label.
    std::uint64_t digits = 8;
    float offset_x = 0;
    float bytes_x = 0;
    float text_x = 0;
    float cell = 8;
    float row_height = 20;
};

/// Digits of the offset labels: those of the last offset (size - 1), at least 8. An empty file
/// counts as offset 0, so its single row reads 00000000.
std::uint64_t hex_offset_digits(std::uint64_t size);

/// The layout of the hex view of a file of `size` bytes in `area`.
HexLayout hex_view_layout(const LogicalRect& area, std::uint64_t size,
                          const EditorMetrics& metrics);

/// Cells from the start of the bytes column to byte k (0..15) of a row: three a byte and one
/// more from the ninth on.
inline float hex_byte_column(std::uint64_t k)
{
    return static_cast<float>(3 * k + (k >= 8 ? 1 : 0));
}

/// Rows of the view: 16 bytes each, at least 1.
std::uint64_t hex_row_count(std::uint64_t size);

/// The furthest the view scrolls, in rows: the last row may rise to 60 % of the rows area.
double hex_max_scroll(std::uint64_t row_count, float row_height, float rows_height);

/// The scrollbar the caller draws over the rows area: its track, the scrolled distance and the
/// length of the content in pixels.
struct HexScrollbar {
    LogicalRect track;
    double offset = 0;
    double content_length = 0;
};

/// What a frame of the hex view reads besides the model.
struct HexPaintInput {
    LogicalRect area;
    /// The document's scroll position in rows.
    double scroll_rows = 0;
    /// The keyboard focus is on the editor: the selection takes the active colour.
    bool focused = true;
    /// The header of the offset column, in the user's language.
    std::string offset_label;
};

struct HexPaintOutput {
    HexScrollbar scrollbar;
    /// Some visible bytes were not read yet; a later frame shows them.
    bool bytes_missing = false;
};

/// Paints the view's visible rows (reading only those, 16 bytes a row) over the card colour.
/// Bytes not read yet show as "··" in the hex column and nothing in the text column. The caller
/// shows the model's error instead when it has one. Event-loop thread.
HexPaintOutput paint_hex_view(vorn::render::Canvas& canvas, HexView& view,
                              const HexPaintInput& input, const EditorColours& colours,
                              const EditorMetrics& metrics);

} // namespace quorv::editor
