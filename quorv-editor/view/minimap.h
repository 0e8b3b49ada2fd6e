#pragma once

#include "quorv-editor/document/document.h"
#include "quorv-editor/view/glyph_runs.h"
#include "quorv-editor/view/view_style.h"
#include "vorn-render/draw/canvas.h"

#include <cstdint>
#include <list>
#include <optional>
#include <unordered_map>
#include <vector>

// The document in miniature beside the text: every line a row two device pixels high with its
// characters as tiny glyphs in their highlight colours, a slider over the visible part and a
// mark on the caret's row. Rows are rasterised once and reused as pixels while the line's text
// and colours stay the same.
namespace quorv::editor {

class LineColourSource;

/// Where the minimap's rows and slider lie for a scroll position.
struct MinimapLayout {
    LogicalRect rect;
    /// max(floor(2 x scale), 2) / scale logical pixels.
    float row_height = 2;
    /// Rows that fit in the rectangle (the last one may be cut).
    std::uint64_t rows = 0;
    std::uint64_t total_rows = 0;
    /// The document row shown in the minimap's first row.
    std::uint64_t first_row = 0;
    LogicalRect slider;
};

/// The inputs of the layout: the view's scroll and its greatest value in rows, and the text
/// area's height over the line height (rows of the slider).
struct MinimapScroll {
    double scroll_rows = 0;
    double max_scroll_rows = 0;
    std::uint64_t total_rows = 0;
    float text_height = 0;
    float line_height = 20;
};

MinimapLayout minimap_layout(const LogicalRect& rect, float scale, const MinimapScroll& scroll);

/// The scroll (in rows) that puts the slider's top at `slider_top`: the slider moves linearly
/// from the top (scroll 0) to where it stands at the greatest scroll; clamped to [0, max].
double minimap_scroll_for_slider_top(const LogicalRect& rect, float scale,
                                     const MinimapScroll& scroll, float slider_top);

/// A press on the minimap and what a drag from it keeps: the pointer's offset from the
/// slider's top (a press outside the slider centres the slider on the pointer first).
struct MinimapDrag {
    float grab_offset = 0;
};

/// Starts a drag at pointer y; returns the drag and the scroll that a press there gives.
std::pair<MinimapDrag, double> minimap_press(const MinimapLayout& layout, float scale,
                                             const MinimapScroll& scroll, float pointer_y);

/// The scroll for the pointer at y during a drag.
double minimap_drag_to(const MinimapDrag& drag, const LogicalRect& rect, float scale,
                       const MinimapScroll& scroll, float pointer_y);

/// One character of a minimap row.
struct MinimapGlyph {
    char32_t c = 0;
    std::uint16_t column = 0;
    std::uint8_t style = 0;
    std::uint8_t flags = 0;
};

/// The glyph items of a line's first 10,001 chars at most (blanks skipped, tabs to the next
/// stop); `complete` tells whether the line was read to its end.
std::vector<MinimapGlyph> minimap_line_glyphs(std::u32string_view chars,
                                              std::span<const StyleSpan> spans,
                                              std::uint64_t tab_width, std::uint64_t max_columns,
                                              bool& complete);

/// What the pointer reads of a painted minimap: its layout and the scroll it was laid out for.
struct MinimapRegion {
    std::uint64_t doc_id = 0;
    MinimapLayout layout;
    MinimapScroll scroll;
    float scale = 1;
};

/// A drag of the slider that runs: the document, the pane and the minimap it started on.
struct MinimapDragState {
    std::uint64_t doc_id = 0;
    std::uint32_t pane = 0;
    MinimapDrag drag;
    MinimapRegion region;
};

/// A rasterised row: straight RGBA, raster width x row pixels.
struct MinimapRow {
    std::vector<std::uint8_t> pixels;
    std::uint64_t stamp = 0;
};

/// The minimap raster of one pane.
struct MinimapRaster {
    std::uint64_t pane = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t row_pixels = 0;
    std::vector<std::uint8_t> pixels;
    /// Rows by the hash of their line's text and colours, so that a row follows its line when
    /// lines above it come and go.
    std::unordered_map<std::uint64_t, MinimapRow> rows;
    std::uint64_t row_bytes = 0;
};

/// What the minimap keeps between frames for one window: the scale and colours it rasterised
/// for, the glyph coverage it drew with, and one raster per pane.
struct MinimapCache {
    float scale = 0;
    std::uint64_t colours_key = 0;
    /// Glyph coverage by (char, quarter-pixel phase): width, height, left, top and bytes.
    struct Coverage {
        std::int16_t width = 0;
        std::int16_t height = 0;
        std::int16_t left = 0;
        std::int16_t top = 0;
        std::vector<std::uint8_t> pixels;
    };
    std::unordered_map<std::uint64_t, Coverage> glyphs;
    std::vector<MinimapRaster> rasters;
    std::uint64_t frame = 0;
    /// The slider drag the pointer holds.
    std::optional<MinimapDragState> drag;
    /// Counters for tests and benchmarks.
    std::uint64_t rasteriser_builds = 0;
    std::uint64_t rows_drawn = 0;

    /// Bytes held by rows and rasters.
    std::uint64_t bytes() const;
};

/// What the minimap painter reads besides the document.
struct MinimapInput {
    LogicalRect rect;
    std::uint64_t pane = 0;
    MinimapScroll scroll;
    std::uint64_t caret_line = 0;
    std::uint64_t tab_width = 4;
    /// The minimap is hovered or its slider dragged.
    bool hovered = false;
};

/// Paints the minimap of a document; the colours come from `line_colours` (null: plain text).
/// Returns the region, and sets `needs_repaint` when highlighting is not done for its lines.
/// Event-loop thread.
MinimapRegion paint_minimap(vorn::render::Canvas& canvas, MinimapCache& cache, Document& doc,
                            const MinimapInput& input, const EditorColours& colours,
                            LineColourSource* line_colours, bool& needs_repaint);

} // namespace quorv::editor
