#pragma once

#include "quorv-core/editing/document.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-core/units.h"

#include <cstdint>
#include <functional>
#include <optional>

// Where the block a line belongs to begins: the header line of a block whose opening brace
// stands alone on its own line, or whose closing bracket starts a line.
namespace quorv::editor {

/// A per-line flag given to block scans, normally the highlight cache's (the line starts inside
/// a multi-line string or comment).
using LineFlag = std::function<bool(LineIndex)>;

/// Finds the foldable block that starts at a line (its header and last line), with the line
/// flag as the block scan's per-line predicate; the caller binds the text, its highlighter and
/// the tab width.
using BlockFinder = std::function<std::optional<core::LineRange>(LineIndex, const LineFlag&)>;

/// Display column of the line's first char that is not a space or a tab. A large text's line
/// is read only up to its first 40,008 bytes.
std::uint64_t line_indent_column(const core::DocText& text, LineIndex line,
                                 std::uint64_t tab_width);

/// The line that carries the header of the block whose opener is on `line`: for a lone "{",
/// the line above at the same indentation (over continuation lines of a long header); for a
/// line starting with a closing bracket, the line of its partner when it is indented the same.
/// Otherwise the line itself.
LineIndex block_header_line(const core::DocText& text, LineIndex line, std::uint64_t tab_width);

/// The header line of the block that starts at `line`, also when its opening brace stands alone
/// on the next line; none when no block starts there.
std::optional<LineIndex> block_start_at_line(const core::DocText& text, LineIndex line,
                                             std::uint64_t tab_width, const LineFlag& flag,
                                             const BlockFinder& find_block);

} // namespace quorv::editor
