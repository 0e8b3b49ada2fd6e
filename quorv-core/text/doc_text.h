#pragma once

#include "quorv-core/text/large_text.h"
#include "quorv-core/text/rope.h"
#include "quorv-core/text/text_line.h"
#include "quorv-core/units.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quorv::core {

/// The text of a document: a rope, or a large text over the file on disk. Copying a rope text
/// shares its tree; copying a large text makes a snapshot of its tables. Either copy can be
/// read on another thread while the original is edited.
///
/// The two forms break lines differently: a rope at LF, CR and CR LF; a large text at LF only
/// (a CR before it is left out of the line's text, a lone CR is an ordinary char).
class DocText {
public:
    DocText();
    explicit DocText(Rope rope);
    explicit DocText(LargeText large);
    explicit DocText(std::unique_ptr<LargeText> large);
    DocText(const DocText& other);
    DocText& operator=(const DocText& other);
    DocText(DocText&&) noexcept = default;
    DocText& operator=(DocText&&) noexcept = default;
    ~DocText();

    bool is_rope() const { return m_text.index() == 0; }
    bool is_large() const { return m_text.index() == 1; }
    const Rope* find_rope() const { return std::get_if<Rope>(&m_text); }
    Rope* find_rope() { return std::get_if<Rope>(&m_text); }
    const LargeText* find_large() const;
    LargeText* find_large();

private:
    std::variant<Rope, std::unique_ptr<LargeText>> m_text;
};

/// A line's text as (line, start column, end column).
struct LineColumns {
    LineIndex line;
    CharIndex start;
    CharIndex end;
};

/// A position as (line, column in chars).
struct LineCol {
    LineIndex line;
    CharIndex column;

    friend bool operator==(const LineCol&, const LineCol&) = default;
};

/// A range of chars [start, end).
struct CharSpan {
    CharIndex start;
    CharIndex end;

    friend bool operator==(const CharSpan&, const CharSpan&) = default;
};

/// The last char before a position and the one before it, each when present.
struct CharsBefore {
    std::optional<char32_t> before_last;
    std::optional<char32_t> last;

    friend bool operator==(const CharsBefore&, const CharsBefore&) = default;
};

/// Line endings, numbered as everywhere: 0 LF, 1 CRLF, 2 CR.
enum class LineEnding : std::uint8_t {
    Lf = 0,
    CrLf = 1,
    Cr = 2,
};

/// A bracket and its match.
struct BracketMatch {
    CharIndex bracket;
    CharIndex match;

    friend bool operator==(const BracketMatch&, const BracketMatch&) = default;
};

/// The largest range `doc_slice_capped` copies (64 MiB).
inline constexpr std::uint64_t doc_slice_byte_cap = 64 * 1024 * 1024;

/// Number of chars; constant time.
CharIndex text_len_chars(const DocText& text);
/// Number of lines (line breaks + 1); constant time.
std::size_t text_len_lines(const DocText& text);
/// The line's text (a rope line includes its ending). A large text clamps the line to the
/// last one; a rope expects a line below `text_len_lines`.
TextLine text_line(const DocText& text, LineIndex line);
CharIndex text_line_to_char(const DocText& text, LineIndex line);
/// Chars of the line without its ending.
CharIndex text_line_len_chars(const DocText& text, LineIndex line);
std::string text_slice_to_string(const DocText& text, CharIndex start, CharIndex end);
/// The line's text without its ending.
std::string text_line_to_string(const DocText& text, LineIndex line);
/// The line that holds the position (clamped to the text).
LineIndex text_char_to_line(const DocText& text, CharIndex at);
/// The position clamped to the text, as (line, column); a position inside a line ending
/// reports the column just before the ending.
LineCol text_char_to_line_col(const DocText& text, CharIndex at);
/// The line clamped to the last line, the column clamped to the line's text.
CharIndex doc_line_col_to_char(const DocText& text, LineIndex line, CharIndex column);
/// The line's chars including its ending.
CharSpan doc_line_char_span(const DocText& text, LineIndex line);
/// The text of [start, end), or none when it is longer than 64 MiB; measured before copying.
std::optional<std::string> doc_slice_capped(const DocText& text, CharIndex start, CharIndex end);
/// The texts of many ranges as `doc_slice_capped` gives them, none when one of them is longer
/// than 64 MiB. Ranges in text order that do not overlap are read from a rope in one pass
/// instead of being looked up one by one.
std::optional<std::vector<std::string>> doc_slices_capped(const DocText& text,
                                                          std::span<const CharSpan> ranges);
/// The up to two chars that end at position + count.
CharsBefore text_chars_before(const DocText& text, CharIndex at, CharIndex count);
/// The first (or, from the end, last) char of the line that is not tab, LF, CR or space.
std::optional<char32_t> text_line_edge_char(const DocText& text, LineIndex line, bool from_end);
/// The first line from line 1 up to max(start, last) whose text without trailing blanks is
/// exactly "---".
std::optional<LineIndex> text_find_fence_line(const DocText& text, LineIndex start, LineIndex last);
/// The opening bracket that encloses the position, scanning back at most 1,000,000 chars.
std::optional<CharIndex> text_enclosing_open_bracket(const DocText& text, CharIndex at);
/// The bracket just before or at the position and its match, within `budget` chars.
std::optional<BracketMatch> text_bracket_match(const DocText& text, CharIndex at,
                                               std::uint64_t budget);
/// The line ending of a rope text judged from its first lines (LF when it has none).
LineEnding text_detect_line_ending(const Rope& text);

/// Replaces `removed` chars at `start` by `inserted`; start + removed must lie in the text.
void text_replace(DocText& text, CharIndex start, CharIndex removed, std::string_view inserted);
/// Applies replacements as `text_replace` would one after the other, each at positions of the
/// text the ones before it left. A rope is rebuilt in one pass when the replacements keep to
/// one direction and are dense enough that one tree edit each would cost more; a large text
/// rebuilds its pieces once (`LargeText::apply_batch`).
void text_replace_batch(DocText& text, std::span<const LargeReplace> replaces);

/// Turns (line, start column, end column) items into char ranges lazily: items whose line
/// does not exist or whose end passes the text are skipped.
class LineColumnRanges {
public:
    LineColumnRanges(const DocText& text, std::vector<LineColumns> items)
        : m_text(&text)
        , m_items(std::move(items))
    {
    }

    std::optional<CharSpan> next();

private:
    const DocText* m_text;
    std::vector<LineColumns> m_items;
    std::size_t m_next = 0;
};

inline LineColumnRanges text_ranges_from_line_columns(const DocText& text,
                                                      std::vector<LineColumns> items)
{
    return LineColumnRanges(text, std::move(items));
}

} // namespace quorv::core
