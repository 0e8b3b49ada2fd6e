#pragma once

#include "quorv-core/editing/document.h"
#include "quorv-core/editing/history.h"
#include "quorv-core/editing/operation.h"
#include "quorv-core/editing/transform/json.h"
#include "quorv-core/result.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-core/text/lines.h"
#include "quorv-core/units.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reads of a document text by the editing operations, with the rules that keep them cheap on a
// large text: the bulk scans walk the original file in growing blocks and never read a line
// longer than their cap (its length comes from the piece table), and the operations that need
// a whole text in one string refuse a large text instead of reading it.
namespace quorv::editor {

/// Most bytes of one line a bulk scan hands over by default.
inline constexpr std::uint64_t scan_line_cap = core::scratch_line_cap;
/// The text collected through a line stays within this size.
inline constexpr std::size_t text_collection_limit = 524'287;

/// Lines 0 through a target line, each followed by a line feed; a line too long to read
/// stands as an empty line.
struct TextThroughLine {
    std::string text;
    /// Where the target line starts in `text`; none when the collection stopped before it.
    std::optional<std::size_t> target_offset;
};

/// Collects lines from line 0 through `target` while the result stays within
/// `text_collection_limit` bytes.
TextThroughLine doc_text_through_line(const core::DocText& text, LineIndex target);

/// The first line after line 0, not beyond `last`, whose text without trailing ASCII white space
/// is exactly "---". Lines longer than the scan cap are passed over unread.
std::optional<LineIndex> front_matter_end_line(const core::DocText& text, LineIndex last);

/// One line of a highlighter input: its bytes [start, end) in the input's text (line feed
/// excluded).
struct HighlightInputLine {
    std::size_t start = 0;
    std::size_t end = 0;
    /// At most 40,008 bytes and 10,000 chars: the highlighter may store its tokens.
    bool highlightable = true;
    /// The line was too long to read and stands as an empty line.
    bool not_read = false;

    friend bool operator==(const HighlightInputLine&, const HighlightInputLine&) = default;
};

/// Consecutive lines of a text handed to a highlighter, each followed by a line feed when
/// another line of the text follows it. Reused between runs: cleared, never shrunk.
struct HighlightInput {
    std::uint64_t first_line = 0;
    std::string text;
    std::vector<HighlightInputLine> lines;

    void clear(std::uint64_t first)
    {
        first_line = first;
        text.clear();
        lines.clear();
    }
};

/// Appends one line (none: a line too long to read, appended empty and marked not read);
/// false, appending nothing, when the input would grow past `budget` bytes.
bool hl_input_append(HighlightInput& input, std::optional<std::string_view> line,
                     bool another_follows, std::size_t budget);

/// Empties the input and appends lines [first, end) of the text until the budget would be
/// passed; answers the number of lines appended. Without long-line rules a line over 40,008
/// bytes or 10,000 chars stands as an empty line; with either rule only lines over 524,288
/// bytes do, and they are marked not read.
std::uint64_t hl_scan_lines(HighlightInput& input, const core::DocText& text, LineIndex first,
                            LineIndex end, core::ScratchLineRules rules, std::size_t budget);

/// The text of [start, end) in one string. A large text reports a failed or short read of its
/// file instead of answering a shorter string.
Result<std::string> doc_slice_checked(const core::DocText& text, CharIndex start, CharIndex end);

enum class LineEdge : bool {
    First = false,
    Last = true,
};

/// The first (or last) char of the line that is not a tab, line feed, carriage return or space;
/// none for a blank line. A large text's line is read from that end in blocks, so a long line
/// is read only as far as its blanks reach; read failures are reported.
Result<std::optional<char32_t>> line_edge_char(const core::DocText& text, LineIndex line,
                                               LineEdge edge);

/// Escapes every char above U+007F in [min(a, b), max(a, b)), or in the whole text when a = b.
/// The whole-text form refuses a large text ("editor-large-whole-file"); a failed read of a
/// large text is reported. None when nothing changes.
Result<std::optional<core::HistoryEntry>> escape_non_ascii(const core::Document& doc, CharIndex a,
                                                           CharIndex b);

/// Reformats the JSON at the selection with the text core's reformat; a large text is refused
/// ("editor-large-whole-file"), since the reformat reads the text around the selection whole;
/// other failures carry the reformat's `core::JsonReformatError`.
core::JsonReformatResult doc_reformat_json(const core::Document& doc, CharIndex a, CharIndex b,
                                           const core::JsonReformatRequest& request);

enum class RowEdge : bool {
    Start = false,
    End = true,
};

/// The start or end of the wrapped row that holds the primary caret, when the caret's line is
/// wrapped in the document's row table. The start is found only on a row after the first and
/// when the caret is not already there; the end is the char before the next row, or the line's
/// end on its last row.
std::optional<CharIndex> wrapped_row_bounds(const core::Document& doc, RowEdge edge);

/// The primary selection after a caret motion. Line start and line end stop at the edges of
/// wrapped rows first; every other motion is the text core's.
core::SelRange caret_motion_target(const core::Document& doc, const core::EditorAction& motion);

} // namespace quorv::editor
