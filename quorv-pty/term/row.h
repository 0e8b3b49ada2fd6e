#pragma once

#include "quorv-pty/term/cell.h"

#include <cstdint>

// Row-level operations: writing characters, side records and the compact line form.
namespace quorv::pty {

/// Writes one character at `col` (wide takes col and col + 1, which the caller guarantees).
void row_put_char(TermRow& row, std::uint32_t col, char32_t c, const CellStyle& style, bool wide);
/// Appends a zero-width character to the cell at `col` (or the wide cell left of it).
void row_append_combining(TermRow& row, std::uint32_t col, char32_t c);
/// Stores an extra; returns its 1-based index, or 0 when the row cannot take more.
std::uint16_t row_add_extra(TermRow& row, CellExtra extra);
/// Makes the row `columns` blank cells with that background, no extras, no mark, not wrapped.
void row_reset(TermRow& row, std::uint32_t columns, TermColor bg);
/// Truncates or extends the row; a wide pair cut in half becomes two blanks.
void row_set_width(TermRow& row, std::uint32_t columns);
/// Turns the cell at `col` and its wide partner (if any) into spaces keeping backgrounds.
void row_break_wide_at(TermRow& row, std::uint32_t col);
/// Inserts `n` blanks at `col`, shifting the rest right; cells past the end are lost.
void row_insert_blanks(TermRow& row, std::uint32_t col, std::uint32_t n, TermColor bg);
/// Deletes `n` cells at `col`, shifting the rest left and filling the end with blanks.
void row_delete_cells(TermRow& row, std::uint32_t col, std::uint32_t n, TermColor bg);
/// The style of a cell, with underline colour and hyperlink from its extra.
CellStyle cell_style(const TermRow& row, const TermCell& cell);
/// Number of cells up to the last non-blank one.
std::uint32_t row_content_length(const TermRow& row);

HistoryLine row_to_history_line(const TermRow& row);
/// The same into `line`, reusing its buffers.
void row_to_history_line_into(const TermRow& row, HistoryLine& line);
/// Rebuilds `row` at `columns` cells from a compact line.
void history_line_to_row(TermRow& row, const HistoryLine& line, std::uint32_t columns);
TermRow row_from_history_line(const HistoryLine& line, std::uint32_t columns);
/// The style that covers `col` of a compact line.
CellStyle history_style_at(const HistoryLine& line, std::uint32_t col);

} // namespace quorv::pty
