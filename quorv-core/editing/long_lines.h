#pragma once

#include "quorv-core/editing/document.h"
#include "quorv-core/text/columns.h"
#include "quorv-core/text/width.h"

#include <cstdint>
#include <string_view>

// Display columns of lines too long to walk from their start: each line shown whole that is
// longer than 10,000 chars gets a column index (the display column at every 1,024th char),
// filled lazily in chunks and shared by every caller under the document's long-line lock, so
// a column far into a line of many megabytes costs a few large reads once and a walk of at
// most 1,023 chars afterwards.
namespace quorv::core {

/// Lines of at most this many chars are measured directly.
inline constexpr std::uint64_t long_line_direct_chars = 10'000;
/// Chars between two entries of a column index.
inline constexpr std::uint64_t long_line_checkpoint_chars = 1024;
/// The smallest and largest read while a column index grows.
inline constexpr std::uint64_t long_line_chunk_min = 65'536;
inline constexpr std::uint64_t long_line_chunk_max = 4'194'304;
/// Column indexes kept per document; the least recently used goes first.
inline constexpr std::size_t long_line_index_limit = 128;

/// The two chars before an index's scan point, which the width of the next char may depend on
/// (emoji sequences).
struct LongLineScan {
    OptChar before_previous;
    OptChar previous;
};

/// The display cells a char takes at a column: a tab reaches the next stop, printable ASCII
/// takes one, any other char its width after the two chars before it (emoji sequences).
std::uint64_t char_cells(OptChar before_previous, OptChar previous, char32_t c,
                         std::uint64_t column, std::uint64_t tab_width);

/// Extends the index over UTF-8 `bytes` that start at its scan point and end on a char
/// boundary, recording the width at every 1,024th char. Runs of printable ASCII are counted
/// without decoding; a byte sequence that is not UTF-8 counts one replacement char per
/// invalid sequence, as the lossy decoder reads it.
void long_line_feed(LongLineEntries::Columns& entry, LongLineScan& scan, std::string_view bytes);

/// Whether the line is shown whole (every line, or one the user asked for) and so may use a
/// column index.
bool long_line_eligible(const Document& doc, std::uint64_t line);

/// The display column of char `column` of the line. With a CSV layout its aligned columns
/// count; otherwise a line not shown whole, or of at most 10,000 chars, is walked with its
/// inline hints; a longer line shown whole goes through its column index (hints do not count
/// there). A column past the line's end answers the width of the whole line.
std::uint64_t visual_column(const Document& doc, const CsvColumnLayout* layout, std::uint64_t line,
                            std::uint64_t column, std::uint64_t tab_width);

/// The char column of a long line shown whole at a display column, through its column index;
/// a column in the right half of a char gives the char after it, a column past the end the
/// line's length.
std::uint64_t long_line_char_at_column(const Document& doc, std::uint64_t line,
                                       std::uint64_t column, std::uint64_t tab_width);

/// How far a line's column index reaches.
enum class LongLineIndexState : std::uint8_t {
    Partial = 0,
    Complete = 1,
    /// The line is measured directly (not shown whole, or short).
    NotIndexed = 2,
};

struct LongLineWidthEstimate {
    /// The indexed width plus one column per char not indexed yet.
    std::uint64_t width = 0;
    LongLineIndexState state = LongLineIndexState::NotIndexed;
};
/// The horizontal extent of a line shown whole, without reading what is not indexed yet.
LongLineWidthEstimate long_line_width_estimate(const Document& doc, std::uint64_t line,
                                               std::uint64_t tab_width);

/// A line's column index, taken out of the document's cache so that it can grow outside the
/// lock, and put back with `long_line_index_keep`. A line without one gets a fresh index
/// (which counts as a new entry when kept).
struct LongLineIndex {
    LongLineEntries::Columns entry;
    /// The line's chars without its ending.
    std::uint64_t length = 0;
    /// First char of the line in the text.
    std::uint64_t start = 0;
};
LongLineIndex long_line_index_take(const Document& doc, std::uint64_t line,
                                   std::uint64_t tab_width);
/// Grows the index with reads of 64 Ki to 4 Mi chars until it passes display column
/// `column` or reaches `chars` indexed chars, whichever comes first (or the line ends).
void long_line_index_extend(const Document& doc, LongLineIndex& index, std::uint64_t column,
                            std::uint64_t chars);
/// Puts the index back as the most recently used one, dropping the least recently used
/// beyond 128, and counts a generation when it grew.
void long_line_index_keep(const Document& doc, LongLineIndex index, std::uint64_t indexed_before);
/// Counts every growth of a column index and every emptying of the cache; painters compare it
/// to learn that widths changed.
std::uint64_t long_line_generation(const Document& doc);

} // namespace quorv::core
