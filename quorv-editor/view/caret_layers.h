#pragma once

#include "quorv-core/editing/history.h"
#include "quorv-editor/document/document.h"
#include "quorv-editor/view/view_style.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

// The text-area layers that follow the caret: other occurrences of the word at the caret (or of
// the selected text), the focus block that dims the rest of a prose document, and the gliding
// caret.
namespace quorv::editor {

/// What occurrences are looked for: the word at the caret (whole words only) or the selected
/// text of one line.
struct OccurrenceQuery {
    std::vector<char32_t> chars;
    /// The chars' range in the document (the word or the selection itself).
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool whole_word = false;
};

/// Letters and digits (ASCII and Unicode), and "_".
bool is_word_char(char32_t c);

/// The query at the primary selection: the word around a caret (1 to 200 chars, not all
/// digits, within the first 10,000 chars of its line), or a selection of at most 200 chars on
/// one line that is not all white space; none otherwise.
std::optional<OccurrenceQuery> occurrence_query_at_caret(const Document& doc);

/// The starts of the non-overlapping matches of the query in the chars (case-sensitive; with
/// the whole-word flag no word char may touch a match), at most `limit` of them.
std::vector<std::uint64_t> find_occurrences(std::span<const char32_t> chars,
                                            const OccurrenceQuery& query, std::size_t limit);

/// Which prose document dims the lines around the caret's block.
enum class FocusMode : std::uint8_t {
    None,
    /// The run of non-blank lines (blockquote markers ignored).
    Markdown,
    /// The paragraph: between blank lines, separator commands, block starts and forced line
    /// ends.
    Latex,
};

/// The lines [first, last] of the caret line's block, looking at most 500 lines each way.
std::pair<std::uint64_t, std::uint64_t> focus_block(const core::DocText& text,
                                                    std::uint64_t caret_line, FocusMode mode);

/// A caret that glides to its new place over 120 ms; moves within 0.1 px are taken at once.
struct CaretGlide {
    std::uint64_t doc_id = 0;
    LogicalRect from;
    LogicalRect to;
    core::MonoTime started;
    bool running = false;
};

inline constexpr std::chrono::nanoseconds k_caret_glide_duration{120'000'000};

/// The caret rectangle to draw for the target at `now`, restarting the glide when the target
/// moved; a new document (or no earlier caret) jumps. `moving` tells whether the glide goes on.
LogicalRect caret_glide(std::optional<CaretGlide>& glide, std::uint64_t doc_id,
                        const LogicalRect& target, core::MonoTime now, bool& moving);

} // namespace quorv::editor
