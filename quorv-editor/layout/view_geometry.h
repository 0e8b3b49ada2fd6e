#pragma once

#include "quorv-core/text/columns.h"
#include "quorv-editor/document/document.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The document-level questions of the editor view's layout: rows to scroll over, the wrapped
// row of a column, the char under a display column, and rectangular selections.
namespace quorv::editor {

/// Chars of a long line between two entries of its column index.
inline constexpr std::uint64_t k_long_line_column_step = 1024;
/// Ranges a block selection makes before it only adds the head line.
inline constexpr std::size_t k_block_select_max_ranges = 10'001;

/// Rows the view scrolls over, at least 1: a diff's or a log's own rows, 16 bytes per hex
/// row, else the visible lines plus the extra rows of soft wrap.
std::uint64_t doc_visual_row_count(const Document& doc);
/// Row starts of the line wrapped at the width (empty when it fits in one row).
std::vector<std::uint64_t> line_wrap_row_starts(const core::DocText& text, std::uint64_t line,
                                                std::uint64_t wrap_width, std::uint64_t tab_width);
/// The wrapped row of the line that holds the column: from the document's wrap layout when it
/// has one, else wrapped at the given width.
std::uint64_t line_row_of_column(const Document& doc, std::uint64_t line, std::uint64_t column,
                                 std::uint64_t wrap_width, std::uint64_t tab_width);
/// The char (as a column in chars) at a display column of the line: through the CSV layout
/// when given, through the long-line column index for lines shown whole, else by walking the
/// line with its inline hints. A column in the right half of a char gives the char after it.
std::uint64_t line_char_at_column(const Document& doc, const core::CsvColumnLayout* layout,
                                  std::uint64_t line, DisplayColumn column,
                                  std::uint64_t tab_width);
/// The same with the document's CSV layout when it has one.
std::uint64_t doc_char_at_column(const Document& doc, std::uint64_t line, DisplayColumn column,
                                 std::uint64_t tab_width);
/// The cached CSV layout for the version and tab width, or one computed now (not stored) for a
/// rope of at most 2,097,152 chars shown with aligned columns; none otherwise.
std::shared_ptr<const core::CsvColumnLayout> csv_layout_peek(const Document& doc,
                                                             std::uint64_t tab_width);
/// Lets the core's vertical motion keep to the aligned columns the view shows (those of
/// `csv_layout_peek` at the motion's tab width); done for each document as it opens.
void doc_attach_aligned_columns(Document& doc);
/// Replaces the selection with one range per line of the block between the two corners
/// (hidden lines and lines too short skipped, the head line always kept) and records the block.
void column_selection_set(Document& doc, std::uint64_t anchor_line, DisplayColumn anchor_column,
                          std::uint64_t head_line, DisplayColumn head_column,
                          std::uint64_t tab_width);

/// The chars of a long line that hold a range of display columns: whole 1,024-char blocks of
/// its column index, which grows (outside its lock) by at most one batch of 4,194,304 chars
/// per call toward the columns.
struct LongLineSpan {
    std::uint64_t first_char = 0;
    /// The display column of `first_char`.
    std::uint64_t first_column = 0;
    std::uint64_t end_char = 0;
    /// The line's chars without its ending.
    std::uint64_t line_length = 0;
    /// The index reaches the columns; false while a far jump is still being indexed (the span
    /// then ends where the index does, and the caller paints again).
    bool complete = true;
};
/// The span of the line over display columns [first_column, last_column]; none for a line of
/// at most 10,000 chars, which is laid out whole.
std::optional<LongLineSpan> long_line_span(const Document& doc, std::uint64_t line,
                                           std::uint64_t tab_width, std::uint64_t first_column,
                                           std::uint64_t last_column);

} // namespace quorv::editor
