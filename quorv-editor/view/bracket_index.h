#pragma once

#include "quorv-core/editing/carriers.h"
#include "quorv-editor/document/document.h"
#include "quorv-editor/scopes/line_bracket_info.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Which brackets of a document pair up, and at which column each pair's guide runs. The index
// is built line by line from the top, a bounded number of lines per frame, only as far as the
// view needs it; an edit keeps what lies before its first changed line, and an edit inside one
// line that moves no bracket across kinds only shifts columns.
namespace quorv::editor {

/// A value of the per-line arrays that means "none".
inline constexpr std::uint32_t k_bracket_none = std::numeric_limits<std::uint32_t>::max();

/// One counted bracket of the document, in document order.
struct BracketEntry {
    std::uint32_t line = 0;
    /// Char index in the line.
    std::uint32_t char_index = 0;
    std::uint32_t column = 0;
    /// Open brackets on the stack when it was met.
    std::int32_t depth = 0;
    /// Index of the matching bracket; -1 when unmatched.
    std::int32_t partner = -1;
    /// Index of the innermost open bracket around it; -1 at the top level.
    std::int32_t enclosing = -1;
    /// The enclosing bracket's minimum indent when this one was opened (none: k_bracket_none).
    std::uint32_t enclosing_min_indent = k_bracket_none;
    /// For a matched open bracket: the smallest indent of the non-blank lines up to its close.
    std::uint32_t inner_min_indent = k_bracket_none;
    /// For a matched open bracket: min(open column, close column, inner_min_indent).
    std::int32_t guide_column = -1;
    BracketType kind = BracketType::Paren;
    bool open = false;
};

/// A matched pair as the painter places it.
struct BracketPair {
    std::uint64_t open_line = 0;
    std::uint64_t open_char = 0;
    std::uint64_t close_line = 0;
    std::uint64_t close_char = 0;
    std::uint64_t open_column = 0;
    std::uint64_t close_column = 0;
    std::uint64_t guide_column = 0;
    bool same_line = false;
};

/// The bracket index of one document, kept among its carriers. It carries nothing across
/// edits itself: the next refresh reads what changed from the document's change records.
class BracketIndex final : public core::PositionCarrier {
public:
    core::CarrierStage stage() const override { return core::CarrierStage::Layout; }
    core::CarrierNeeds needs(const core::Document&) const override
    {
        return core::CarrierNeeds::None;
    }

    /// Lines [0, lines.size()) are scanned and matched.
    std::vector<LineBracketInfo> lines;
    std::vector<BracketEntry> entries;
    /// Per matched line: the innermost open bracket at its start, that bracket's minimum
    /// indent there, and the line's first entry (one more value closes the last line).
    std::vector<std::uint32_t> innermost;
    std::vector<std::uint32_t> innermost_min_indent;
    std::vector<std::uint32_t> first_entry{0};
    /// Open brackets after the last matched line (entry index, minimum indent), innermost last.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stack;
    std::string language;
    std::uint64_t tab_width = 0;
    std::uint64_t version = 0;
    /// Lines the last refresh scanned.
    std::uint64_t scanned_last_frame = 0;
};

/// Lines scanned per refresh at most.
inline constexpr std::uint64_t k_bracket_lines_per_frame = 4000;

/// Brings the document's index up to its current version and scans on toward the lines the
/// view needs (`view_end`: one past the last visible line, plus a margin below it, and the
/// head of the text the highlighter has covered). Returns the index, null for a large text;
/// `more` is set when lines the view needs are still unscanned. Event-loop thread.
const BracketIndex* bracket_index_refresh(Document& doc, std::uint64_t tab_width,
                                          std::uint64_t view_end, bool& more);

/// Drops the document's index (guides switched off).
void bracket_index_drop(Document& doc);

/// The pair of an open bracket that has a partner.
std::optional<BracketPair> bracket_pair_at(const BracketIndex& index, std::uint32_t entry);

/// The entries of a matched line: [first, end).
std::pair<std::uint32_t, std::uint32_t> bracket_line_entries(const BracketIndex& index,
                                                             std::uint64_t line);

/// The innermost matched pair around (line, char in the line): among the line's own open
/// brackets at or before the position whose close lies at or after it the deepest, else the
/// first pair outward from the innermost bracket open at the line's start.
std::optional<std::uint32_t> bracket_enclosing_pair(const BracketIndex& index, std::uint64_t line,
                                                    std::uint64_t char_in_line);

/// The brackets matched at the caret: the document, version and caret offset it was found for
/// and the two brackets' char offsets (lower, higher), or none.
struct CaretBracketMatch {
    std::uint64_t doc_id = 0;
    std::uint64_t version = 0;
    std::uint64_t caret = 0;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> pair;
};

/// Chars a caret match looks at, at most.
inline constexpr std::uint64_t k_caret_match_chars = 20'000;

/// The bracket at the caret (else the one before it) and its partner, found by counting the
/// nesting of its kind through the plain text (strings and comments included) over at most
/// 20,000 chars; none beyond that, for a char that is no bracket or a large text.
std::optional<std::pair<std::uint64_t, std::uint64_t>> caret_bracket_match(const Document& doc,
                                                                           CharIndex caret);

/// `caret_bracket_match` through the window's memo, which is reused while the document, its
/// version and the caret stay the same.
std::optional<std::pair<std::uint64_t, std::uint64_t>>
caret_bracket_match_cached(CaretBracketMatch& memo, const Document& doc, CharIndex caret);

} // namespace quorv::editor
