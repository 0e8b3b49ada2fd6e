#pragma once

#include "quorv-core/editing/document.h"
#include "quorv-core/result.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-editor/document/document.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// The commands that make secondary cursors: a cursor on the row above or below, the next
// occurrence of the selection (added or skipped to), every occurrence at once, and the column
// block that grows by rows and columns. Each stores its result through the cursor set, so it
// is one step of the cursor history, and reports a set cut to the cursor limit. A document
// that does not show its text (a preview, a hex or diff view) is left alone.
namespace quorv::editor {

/// The display column of char `column` of the line for painters, status items and column
/// selection: through the document's aligned CSV layout when it shows one, else as
/// `core::visual_column`.
std::uint64_t editor_visual_column(const Document& doc, std::uint64_t line, std::uint64_t column,
                                   std::uint64_t tab_width);

/// "editor-too-many-cursors" (count 10,000) when the last replacement of the cursor set was
/// given more ranges than it keeps; reads and clears that flag.
std::optional<Failure> cursors_cap_notice(Document& doc);

enum class RowDirection : bool {
    Up = false,
    Down = true,
};
/// Adds a caret one display row below the last cursor (or above the first), at that cursor's
/// goal column, which the new caret keeps for the next press. Nothing happens when the move
/// stays on the same line (first or last line reached).
std::optional<Failure> cursor_add_row(Document& doc, RowDirection direction,
                                      std::uint64_t tab_width);

/// The word around a position: the run of chars of one word class that holds it (the char
/// before when the position sits between a word and a blank or punctuation, the last char at a
/// line end); none on an empty line or when the run is not all word chars.
std::optional<core::SelRange> word_at_caret(const core::DocText& text, CharIndex position);

/// Letters and digits of any script, and "_".
bool occurrence_word_char(char32_t c);

enum class OccurrenceMode : bool {
    Add = false,
    /// The primary moves to the next occurrence instead of a cursor being added there.
    Skip = true,
};
enum class OccurrenceOutcome : std::uint8_t {
    NotFound = 0,
    Found = 1,
    /// The document does not show its text; nothing was done.
    NoTextView = 2,
};
/// Adds (or skips to) the next occurrence of the primary selection after it, wrapping around
/// to the start once. From a caret, every caret on a word first selects its word and later
/// occurrences must be whole words. A selection on a large text is refused with
/// "editor-large-no-multi-cursor".
Result<OccurrenceOutcome> occurrence_next(Document& doc, OccurrenceMode mode);

enum class SearchStep : bool {
    Stop = false,
    Continue = true,
};

/// A char next to an occurrence, when the chunk that held the occurrence held it too.
struct AdjacentChar {
    bool known = false;
    /// None at the start or end of the text.
    std::optional<char32_t> value;
};

/// One occurrence found in a text.
struct OccurrenceMatch {
    std::uint64_t byte = 0;
    std::uint64_t chr = 0;
    AdjacentChar before;
    AdjacentChar after;
};

/// The state of a search over the whole text that collects occurrences as cursor ranges.
struct OccurrenceSearch {
    const core::DocText* text = nullptr;
    bool whole_word = false;
    std::uint64_t needle_chars = 0;
    std::vector<core::SelRange> ranges;
};
/// Records a match unless a word char touches it in a whole-word search; stops once 10,000
/// ranges are held.
SearchStep occurrence_match_accept(OccurrenceSearch& search, const OccurrenceMatch& match);

using OccurrenceFn = std::function<SearchStep(const OccurrenceMatch&)>;
/// Calls `on_match` with every occurrence of `needle` at or after byte `from`, left to right
/// and not overlapping, until it answers stop. The text is read chunk by chunk (a large text
/// from its pieces), with the needle's length less one byte carried over so that occurrences
/// across chunks are found.
void text_find_occurrences(const core::DocText& text, std::string_view needle,
                           std::uint64_t from_byte, const OccurrenceFn& on_match);

/// Selects every occurrence of the primary selection (of the word at a caret, as whole words)
/// in the whole text, on a rope or a large text, keeping at most 10,000 and the primary on the
/// occurrence at or after the old primary. Answers "editor-too-many-cursors" when more were
/// found; none when nothing could be selected.
std::optional<Failure> select_all_occurrences(Document& doc);

/// Grows or moves the column block by one row (`dy`) or one display column (`dx`), each -1, 0
/// or +1: from the live block when there is one, else from the primary's two ends. A column
/// step on a line too short goes on into the space beyond its end; one that lands inside a tab
/// or a wide char moves on to its edge.
std::optional<Failure> column_select_step(Document& doc, int dx, int dy, std::uint64_t tab_width);

} // namespace quorv::editor
