#pragma once

#include "quorv-core/editing/document.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// The map between document lines and the display rows of the document's view: lines hidden by
// folds and the line filter take no row, a soft-wrapped line takes one row more per row start.
// Every query is a binary search over the sorted tables of the `FoldLayout`; none walks lines.
namespace quorv::core {

/// A display row as a line and the row inside that line.
struct LineRow {
    std::uint64_t line = 0;
    std::uint64_t row = 0;

    friend bool operator==(const LineRow&, const LineRow&) = default;
};

/// Lines [first, end).
struct LineRun {
    std::uint64_t first = 0;
    std::uint64_t end = 0;

    friend bool operator==(const LineRun&, const LineRun&) = default;
};

/// The hidden range that holds the line, if any.
std::optional<LineRange> layout_hidden_range_of(const FoldLayout& layout, std::uint64_t line);
/// The line's index among visible lines; a hidden line answers that of the line above its
/// range (0 when the range starts at line 0).
std::uint64_t layout_visible_line(const FoldLayout& layout, std::uint64_t line);
/// The line of a visible index.
std::uint64_t layout_line_of_visible(const FoldLayout& layout, std::uint64_t visible);
/// The display row of the line's first row (a hidden line counts as the line above its range).
std::uint64_t layout_rows_before_line(const FoldLayout& layout, std::uint64_t line);
/// The line shown on a display row and the row inside it.
LineRow layout_row_to_line(const FoldLayout& layout, std::uint64_t row);
/// Rows the line takes beyond its first.
std::uint64_t layout_extra_rows(const FoldLayout& layout, std::uint64_t line);
/// Extra rows of all visible lines together.
std::uint64_t layout_extra_row_total(const FoldLayout& layout);
/// Rows the line takes: 1 plus its extra rows.
std::uint64_t line_row_count_with_virtuals(const FoldLayout& layout, std::uint64_t line);
/// Whether the line is visible and heads a fold.
bool layout_is_fold_header(const FoldLayout& layout, std::uint64_t line);
/// The runs of visible lines shown in `count` rows from `first_row`, in order.
std::vector<LineRun> layout_visible_runs(const FoldLayout& layout, std::uint64_t first_row,
                                         std::uint64_t count, std::uint64_t line_count);
/// The block of rows (first, end) that the given sorted inclusive line ranges cover, when every
/// hidden range of the layout lies inside one of them and their visible pieces are contiguous
/// in rows; none otherwise.
std::optional<std::pair<std::uint64_t, std::uint64_t>>
layout_row_span_of_ranges(const FoldLayout& layout, std::span<const LineRange> ranges);

/// Rows of the document's view: visible lines plus extra wrap rows, at least 1.
std::uint64_t doc_layout_row_count(const Document& doc);
/// `layout_row_to_line`, but a row past the last line answers the last row of the last line.
LineRow editor_last_line_and_virtual_rows(const Document& doc, std::uint64_t row);
/// The display row that shows the position.
std::uint64_t editor_display_row_of_offset(const Document& doc, CharIndex position);

/// The chars of one wrapped line, or of a chunk of 128 rows of a very long one, with its rows.
struct LineRowLayout {
    std::vector<char32_t> chars;
    /// Offsets, relative to the first char held, where the second and later rows start.
    std::vector<std::uint64_t> row_starts;
    /// Column where every row after the line's first starts.
    std::uint64_t continuation_indent = 0;
    /// Column where the first row held starts.
    std::uint64_t first_row_column = 0;
    /// Index in the line of the first row held (a multiple of 128).
    std::uint64_t first_row = 0;
    /// Char offset in the line of the first char held.
    std::uint64_t char_offset = 0;
    /// The chars held run to the end of the laid-out line.
    bool reaches_line_end = true;
};

/// The wrap layout's entry of a line that takes extra rows (hidden or not); none otherwise.
const WrapLine* wrap_find_line(const FoldLayout& layout, std::uint64_t line);
/// The row starts of a line in the view's wrap layout (empty when it fits or wrap is off),
/// laid out again: the whole line up to the wrap limit, with its inline hints.
std::vector<std::uint64_t> wrap_line_row_starts(const Document& doc, std::uint64_t line);
/// The wrapped row of the line that holds the char column; a line with row checkpoints lays
/// out only the 128-row chunk around the column.
std::uint64_t wrap_row_of_column(const Document& doc, std::uint64_t line, std::uint64_t column);
/// The chars [start, end) of one wrapped row of a line, and whether it is the line's last row.
struct WrapRowSpan {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool last = false;

    friend bool operator==(const WrapRowSpan&, const WrapRowSpan&) = default;
};
WrapRowSpan wrap_row_span(const Document& doc, std::uint64_t line, std::uint64_t row);
/// Chunks of long wrapped lines kept laid out per document.
inline constexpr std::size_t wrap_chunk_cache_limit = 8;
/// The chunks of 128 rows that hold rows [first_row, end_row) of a line with row checkpoints
/// (wrapped without the limit into 129 rows or more), laid out from the checkpoints once per
/// text version, width and tab width and shared from the document's cache of 8. None for any
/// other line.
std::shared_ptr<const LineRowLayout> wrap_chunk_layout(const Document& doc, std::uint64_t line,
                                                       std::uint64_t first_row,
                                                       std::uint64_t end_row);
/// The layout holding row `row` of the line: the chunk of 128 rows around it for a line with
/// row checkpoints; otherwise the line up to the wrap limit.
std::shared_ptr<const LineRowLayout> wrap_line_layout(const Document& doc, std::uint64_t line,
                                                      std::uint64_t row);
/// The inline hints of a line as (char in the line, cells), sorted; empty without hints.
std::vector<std::pair<std::uint64_t, std::uint64_t>> doc_line_hints(const Document& doc,
                                                                    std::uint64_t line);
/// The display column after laying out chars [first, end) of the layout from `start_column`,
/// hints before their char, tabs to the next stop.
std::uint64_t row_visual_column(std::span<const std::pair<std::uint64_t, std::uint64_t>> hints,
                                const LineRowLayout& layout, std::uint64_t first, std::uint64_t end,
                                std::uint64_t start_column, std::uint64_t tab_width);

} // namespace quorv::core
