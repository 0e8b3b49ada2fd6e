#pragma once

#include "quorv-search/matcher.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Matches of a decoded text with their lines, character columns and display snippets. Lines
// end at "\r\n", "\r" or "\n"; a text has one more line than it has breaks.
namespace quorv::search {

/// One match: the snippet of its (first) line, its line from 0, its columns in chars from the
/// line start, and where the matched part lies in the snippet (bytes).
struct SearchMatch {
    std::string snippet;
    std::uint64_t line = 0;
    std::uint64_t start_column = 0;
    /// Chars from the start of the match's first line to the match end.
    std::uint64_t end_column = 0;
    std::uint64_t highlight_start = 0;
    std::uint64_t highlight_end = 0;

    friend bool operator==(const SearchMatch&, const SearchMatch&) = default;
};

/// Searches one line (without its break) and appends its matches; true ("stop") once the
/// results hold `budget` matches.
bool search_line(const SearchMatcher& matcher, std::uint64_t line_index, std::string_view line,
                 std::vector<SearchMatch>& results, std::uint64_t budget);

/// Searches every line of a text in order; true when the budget stopped it.
bool search_text_by_lines(std::string_view text, const SearchMatcher& matcher,
                          std::vector<SearchMatch>& results, std::uint64_t budget);

/// A text with every line break made one "\n", for queries that span lines.
struct LineIndex {
    std::string text;
    /// Per line, the char offset of its start in the text before the breaks were replaced.
    std::vector<std::uint64_t> line_starts;
};

LineIndex line_index_build(std::string_view text);
/// Appends one line; `chars_before` are the chars of the previous line and its break.
void line_index_push(LineIndex& index, std::string_view line, std::uint64_t chars_before);

/// Searches a normalized text as one haystack and maps the matches back to lines.
std::vector<SearchMatch> search_text_whole(const SearchMatcher& matcher, const LineIndex& index,
                                           std::uint64_t budget);

/// A position in a normalized text that only moves forward.
struct TextLineCursor {
    std::size_t scanned = 0;
    std::uint64_t line = 0;
    std::size_t line_start = 0;
    /// Chars from the line start to `scanned`.
    std::uint64_t chars = 0;
};

struct LocatedOffset {
    std::uint64_t line = 0;
    std::size_t line_start = 0;
    std::uint64_t char_offset = 0;
};

/// Moves the cursor to `offset` (not before it) and answers its line, the line's first byte
/// and its char offset in the original text.
LocatedOffset line_cursor_locate(TextLineCursor& cursor, std::string_view text,
                                 const std::vector<std::uint64_t>& line_starts, std::size_t offset);

struct LocatedRange {
    std::uint64_t start_line = 0;
    std::uint64_t end_line = 0;
    std::uint64_t start_char = 0;
    std::uint64_t end_char = 0;
    std::size_t start_line_byte = 0;
};

/// Locates a match; one that spans lines and ends right at a line start ends on the line
/// before.
LocatedRange line_cursor_locate_range(TextLineCursor& cursor, std::string_view text,
                                      const std::vector<std::uint64_t>& line_starts,
                                      std::size_t start, std::size_t end);

struct Snippet {
    std::string text;
    std::uint64_t highlight_start = 0;
    std::uint64_t highlight_end = 0;
};

/// The display form of a line around a match at bytes [start, end): leading white space
/// dropped, at most 24 chars before the match (else cut with "…"), 160 to 640 chars long,
/// control chars shown as spaces.
Snippet match_snippet(std::string_view line, std::size_t start, std::size_t end);

/// Line breaks in bytes [from, to) of a text: "\r\n" counts once.
std::uint64_t count_line_breaks(std::string_view text, std::size_t from, std::size_t to);

} // namespace quorv::search
