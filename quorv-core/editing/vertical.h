#pragma once

#include "quorv-core/editing/document.h"
#include "quorv-core/text/columns.h"

#include <cstdint>
#include <memory>

// Vertical caret motion by display rows: folded and filtered lines are skipped, a wrapped line
// is crossed row by row, and the caret aims for the primary cursor's goal column.
namespace quorv::core {

/// The aligned columns of a delimited text as its view shows them, read by vertical motion so
/// that up and down keep to the view's columns; implemented by the component that keeps the
/// layout (a carrier of the document, found by its type).
class AlignedColumns {
public:
    virtual ~AlignedColumns() = default;
    /// None while the view shows no aligned columns.
    virtual std::shared_ptr<const CsvColumnLayout>
    aligned_columns(const Document& doc, std::uint64_t tab_width) const = 0;
};

/// Moves the primary head by `delta` display rows (the anchor follows unless `extend`), stores
/// the goal column used and moves the head out of hidden lines. With soft wrap on, the wrap
/// layout's tab width applies instead of `tab_width`.
void cursor_move_rows(Document& doc, std::int64_t delta, bool extend, std::uint64_t tab_width);
/// The text core's name for the same motion.
inline void doc_vertical_move(Document& doc, std::int64_t delta, bool extend,
                              std::uint64_t tab_width)
{
    cursor_move_rows(doc, delta, extend, tab_width);
}

/// The char shown at a display row and visual column, snapped to a grapheme start; a column in
/// the right half of a char gives the position after it, and a row that is not its line's last
/// never answers the next row's first char.
CharIndex offset_at_row_column(const Document& doc, std::uint64_t row, DisplayColumn goal,
                               std::uint64_t tab_width);

/// Moves the primary head out of a hidden range: to the start of the line after it when the
/// head moved down (or the range starts at line 0) and such a line exists, else to the end of
/// the line above it. The anchor follows when it equalled the head.
void cursor_skip_hidden(Document& doc, CharIndex previous_head);

} // namespace quorv::core
