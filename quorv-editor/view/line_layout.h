#pragma once

#include "quorv-editor/document/document.h"
#include "quorv-editor/view/glyph_runs.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The column model of one painted line, shared by every stage that places something on it:
// selections, carets, the text itself and the truncation notice.
namespace quorv::editor {

/// One visible line as the text area read it: capped bytes (valid UTF-8, ending dropped) and
/// the highlight spans of its chars.
struct FrameLine {
    std::uint64_t line = 0;
    /// Document char offset of the line's first char.
    std::uint64_t char_offset = 0;
    std::string text;
    /// The cap cut the text: the line has more bytes than were read.
    bool cut = false;
    std::vector<StyleSpan> spans;
};

/// How a line is laid out.
enum class LineLayoutKind : std::uint8_t {
    /// The whole line (at most 10,000 chars) on one row.
    Whole,
    /// A long line cut to its first 10,000 chars, followed by the truncation notice.
    Truncated,
    /// Only the 1,024-char blocks of a long line around the visible columns.
    Window,
    /// Several rows from the soft-wrap layout.
    Wrapped,
};

/// Right-to-left runs of a laid-out line placed on the grid: each run keeps the cells its chars
/// take in logical order, and inside them the chars (a base with its zero-width marks as one)
/// stand in the visual order of the bidi algorithm. Empty for a line read left to right.
struct BidiCells {
    /// Per char: its resolved level is odd (it reads right to left).
    std::vector<std::uint8_t> rtl;
    /// Per char: the display column its cell starts at after reordering.
    std::vector<std::uint64_t> visual;
    /// Per char: the cells it takes (0 for a mark or joiner).
    std::vector<std::uint64_t> width;
    /// Chars [first, end) above the paragraph's level, each within one row, in logical order.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> blocks;
    bool empty() const { return blocks.empty(); }
};

/// The chars of a line laid out on the grid.
struct LineLayout {
    std::uint64_t line = 0;
    std::uint64_t line_char_offset = 0;
    /// Chars of the line without its ending (as far as known: a cut line of a large text
    /// counts what was read).
    std::uint64_t line_length = 0;
    LineLayoutKind kind = LineLayoutKind::Whole;
    std::vector<char32_t> chars;
    /// Index in the line of chars[0] (non-zero for a window or a chunk of wrapped rows).
    std::uint64_t first_char = 0;
    /// The display column of every char on its row, and after the last char.
    std::vector<std::uint64_t> columns;
    /// Indexes into `chars` where rows after the first begin.
    std::vector<std::uint64_t> row_starts;
    /// The line's display row of chars[0]'s row (a chunk of wrapped rows starts later).
    std::uint64_t first_row = 0;
    /// Rows the line takes in the view.
    std::uint64_t row_count = 1;
    /// x of display column 0 of the laid-out chars.
    float origin_x = 0;
    /// Top of the line's first row (may lie above the text area).
    float top = 0;
    /// The laid-out chars run to the end of the line's content.
    bool reaches_end = true;
    /// The chars sit on the aligned columns of a delimited document; the spans are its field
    /// colours.
    bool column_mode = false;
    /// The display column of the line's first char other than space and tab; a blank line
    /// takes the one of the line painted before it.
    std::uint64_t indent_column = 0;
    /// The column continuation rows of a wrapped line start at.
    std::uint64_t continuation_column = 0;
    /// Inline hints as (char index in `chars`, extra columns).
    std::vector<std::pair<std::uint64_t, std::uint64_t>> extras;
    std::vector<StyleSpan> spans;
    /// Right-to-left runs and where their chars stand; empty when the line has none.
    BidiCells bidi;
};

/// Where a char of the layout sits: its row (counted from the line's first row) and x.
struct CharPlace {
    std::uint64_t row = 0;
    float x = 0;
};

/// The row of the char (or of the end position) in the layout, counted from chars[0]'s row.
std::uint64_t layout_row_of(const LineLayout& layout, std::uint64_t index);
/// The place of char `index` of the layout; an index past the chars is the end position.
CharPlace layout_char_place(const LineLayout& layout, std::uint64_t index, float cell_width);
/// The chars [first, end) of row `row` of the layout.
std::pair<std::uint64_t, std::uint64_t> layout_row_range(const LineLayout& layout,
                                                         std::uint64_t row);
/// Fills `columns` from the chars, the row starts and the extras.
void layout_fill_columns(LineLayout& layout, std::uint64_t first_row_column,
                         std::uint64_t continuation_column, std::uint64_t tab_width);

/// The right-to-left runs of chars whose logical columns (one per char and the end) and row
/// starts are given; empty when none of the chars reads right to left.
BidiCells bidi_cells(std::span<const char32_t> chars, std::span<const std::uint64_t> columns,
                     std::span<const std::uint64_t> row_starts);
/// The display column of a caret before char `index` (or at the end): the left edge of a char
/// read left to right, the right edge of one read right to left; the end after a right-to-left
/// last char stands at that char's left edge.
std::uint64_t bidi_caret_column(const BidiCells& bidi, std::span<const std::uint64_t> columns,
                                std::uint64_t index);
/// The caret position in chars [first, end] whose display column lies nearest to `column`
/// (the lower one on a tie).
std::uint64_t bidi_index_at_column(const BidiCells& bidi, std::span<const std::uint64_t> columns,
                                   std::uint64_t first, std::uint64_t end, double column);

/// The display column of the first char other than space and tab in a line's text; none for
/// a blank line.
std::optional<std::uint64_t> text_indent_column(std::string_view text, std::uint64_t tab_width);

/// Lines longer than this are laid out through a window or cut.
inline constexpr std::size_t k_line_char_limit = 10'000;
/// The byte cap of a line read for painting.
inline constexpr std::uint64_t k_line_byte_cap = 40'008;

/// Whether a read line is too long to lay out whole.
bool frame_line_is_long(const FrameLine& line, std::uint64_t byte_cap);

} // namespace quorv::editor
