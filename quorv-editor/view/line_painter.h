#pragma once

#include "quorv-editor/view/text_area.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// The stages of painting one laid-out line, and the layers of the text area that span lines.
namespace quorv::editor {

struct BracketGuideFrame;

/// A caret or selection end as (line, char in the line).
struct LineColumn {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
};

/// The indented block around the caret: lines [first, last] whose guide at `column` shows
/// as active.
struct IndentBlock {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t column = 0;
};

/// The per-frame record of the text-area painter, handed to every stage.
struct EditorPaintContext {
    vorn::render::Canvas* canvas = nullptr;
    const Document* doc = nullptr;
    const EditorPaneView* pane = nullptr;
    const EditorViewOptions* options = nullptr;
    const EditorColours* colours = nullptr;
    const EditorMetrics* metrics = nullptr;
    TextAreaRects rects;
    GlyphPainter glyphs;
    double text_origin_x = 0;
    std::uint64_t tab_width = 4;
    std::uint64_t line_byte_cap = k_line_byte_cap;
    /// Display columns of one indent step.
    std::uint64_t indent_unit = 4;
    std::optional<IndentBlock> indent_block;
    /// The bracket pairs' guides of this frame; null when they are off.
    const BracketGuideFrame* bracket_guides = nullptr;
    /// Document char offsets of the two brackets matched at the caret.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> matched_brackets;
    /// The aligned columns of a delimited document; null outside column mode.
    std::shared_ptr<const core::CsvColumnLayout> csv;
    std::uint64_t first_row = 0;
    float scroll_fraction = 0;
    /// While a fold slides: rows from `slide_end_row` on move up by `slide_offset` pixels.
    float slide_offset = 0;
    std::uint64_t slide_end_row = 0;
    LineColumn caret;
    /// The primary selection is empty (its caret gets a current-line band).
    bool primary_is_caret = true;
    /// The view's selection ranges, the primary one first (empty ones included).
    std::span<const core::SelRange> selections;
    /// The other carets (empty selections of the cursor set).
    std::vector<LineColumn> other_carets;
    std::optional<LineColumn> drag_caret;
    /// Occurrences to box on every line (set only when at least two show).
    std::optional<OccurrenceQuery> occurrences;
    /// The primary caret glides: the line painter leaves its place in `glide_target`.
    bool smooth_caret = false;
    std::optional<LogicalRect>* glide_target = nullptr;
    EditorPaintOutput* out = nullptr;
};

/// Top of the line's first row in the text area.
float editor_line_top_y(const EditorPaintContext& context, std::uint64_t line);

/// The indented block the caret line belongs to, among the frame's lines (in view order): the
/// body a caret line opens when the next non-blank line is deeper, else the block holding the
/// caret line; grown over blank and deeper lines, trailing blank lines left out. None when the
/// caret line is not among them or sits at the top level.
std::optional<IndentBlock> active_indent_block(std::span<const FrameLine> lines,
                                               std::uint64_t caret_line, std::uint64_t tab_width,
                                               std::uint64_t indent_unit);

/// The same for lines in a row: texts[k] is line first_line + k.
std::optional<IndentBlock> active_indent_block(std::span<const std::string> texts,
                                               std::uint64_t first_line, std::uint64_t caret_line,
                                               std::uint64_t tab_width, std::uint64_t indent_unit);

/// The vertical rulers over the text area.
void paint_rulers(const EditorPaintContext& context);

/// Paints the gutter, the text, the truncation notice and the carets of one line.
void paint_editor_line(const EditorPaintContext& context, const LineLayout& layout);

/// True when painting the line records more than pixels (the primary caret's place, the links
/// of a cut line, inline hint or diagnostic regions), so that it must be painted even where a
/// pass's clip leaves none of its pixels.
bool editor_line_records_output(const EditorPaintContext& context, const LineLayout& layout);

/// Current-line bands behind the carets on the laid-out lines, one per (line, row).
void paint_current_line_bands(const EditorPaintContext& context,
                              std::span<const LineLayout> layouts);

/// The selection shapes of every non-empty range over the laid-out lines.
void paint_selections(const EditorPaintContext& context, std::span<const LineLayout> layouts,
                      std::span<const core::SelRange> ranges);

/// One selection row: from x to x, with `selected` false for a row the range misses.
struct SelectionRowSpan {
    float top = 0;
    bool selected = false;
    float from = 0;
    float to = 0;
};

/// The rows a range covers on a laid-out line (every row of the line, selected or not); the
/// row that holds the line's end grows by 0.6 cells when the range goes on past it.
void selection_rows_of_line(const LineLayout& layout, std::uint64_t range_start,
                            std::uint64_t range_end, float cell_width, float line_height,
                            std::vector<SelectionRowSpan>& out);

/// The corner radii (top-left, top-right, bottom-right, bottom-left) of a selection row
/// between its neighbours: a corner that the neighbouring row's span covers is square.
std::array<float, 4> selection_row_corners(const SelectionRowSpan& row,
                                           const SelectionRowSpan* previous,
                                           const SelectionRowSpan* next);

} // namespace quorv::editor
