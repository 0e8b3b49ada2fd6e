/*
 * Finds matches in text and turns each into a line number, char columns and a short highlighted
 * snippet. One route cuts the text at its line breaks and searches each line alone. The other
 * searches a text joined with `\n`, which lets a match span lines, and maps byte offsets back to
 * char offsets of the source text. That second route needs a `LineIndex` built first and a cursor
 * that moves forward through the text. Both collect results until a budget is reached.
 */
#include "quorv-search/lines.h"

#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorv::search {

namespace {

constexpr std::size_t k_snippet_lead_chars = 24;
constexpr std::size_t k_snippet_min_chars = 160;
constexpr std::size_t k_snippet_max_chars = 640;

std::uint64_t count_byte(const char* data, std::size_t size, char byte)
{
    std::uint64_t count = 0;
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(byte);
    for (; at + 16 <= size; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        // Each equal byte sets one bit of the 16-bit mask, so the popcount is the number of hits
        // in the block.
        count += static_cast<std::uint64_t>(__builtin_popcount(
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)))));
    }
#endif
    // Takes the bytes after the last full block, such as 4 of 100, or the entire range when SSE2
    // is absent.
    for (; at < size; ++at)
        count += data[at] == byte ? 1 : 0;
    return count;
}

/// Chars in bytes [from, to): the bytes that are not continuation bytes.
std::uint64_t chars_between(std::string_view text, std::size_t from, std::size_t to)
{
    return core::utf8_char_count(text.substr(from, to - from));
}

/// The break that ends the line starting at `from`: its offset and length (0 when the text
/// ends first).
std::pair<std::size_t, std::size_t> next_break(std::string_view text, std::size_t from, bool has_cr)
{
    // A text that ends in a break still has an empty last line: for "a\n" the second call starts
    // at 2 and returns length 0, which tells callers to stop.
    if (from >= text.size())
        return {text.size(), 0};
    if (!has_cr) {
        const void* hit = std::memchr(text.data() + from, '\n', text.size() - from);
        if (hit == nullptr)
            return {text.size(), 0};
        return {static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()), 1};
    }
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == '\n')
            return {i, 1};
        if (text[i] == '\r')
            return {i, i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1};
    }
    return {text.size(), 0};
}

std::size_t char_length_at(std::string_view text, std::size_t at)
{
    return std::min(utf8_lead_length(text, at), text.size() - at);
}

bool is_snippet_control(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

/// Where the search goes on after an empty match at `at`: one char on (one byte at the end).
std::size_t step_past(std::string_view text, std::size_t at)
{
    // At the end the result is one past the size, which ends the callers' `position <= size`
    // loops.
    return at < text.size() ? at + char_length_at(text, at) : at + 1;
}

} // namespace

std::uint64_t count_line_breaks(std::string_view text, std::size_t from, std::size_t to)
{
    const char* data = text.data() + from;
    const std::size_t size = to - from;
    std::uint64_t breaks = count_byte(data, size, '\n');
    if (text.substr(from, size).find('\r') == std::string_view::npos)
        return breaks;
    // A `\r\n` pair was counted by its `\n`. The look at the next byte may go past `to`, so a pair
    // split between two ranges counts once: "a\r\nb" cut at 2 gives 0 and 1.
    for (std::size_t i = from; i < to; ++i) {
        if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))
            ++breaks;
    }
    return breaks;
}

Snippet match_snippet(std::string_view line, std::size_t start, std::size_t end)
{
    std::size_t indent = 0;
    while (indent < line.size()) {
        std::size_t next = indent;
        const char32_t c = core::utf8_decode(line, next);
        if (!core::unicode_is_white_space(c))
            break;
        indent = next;
    }
    // A match that starts in the indentation is shown from the first non-blank char, and its end
    // never falls before its start.
    const std::size_t n = std::max(start, indent);
    const std::size_t m = std::max(end, n);

    Snippet snippet;
    std::size_t from = n;
    std::size_t lead = 0;
    // Walks back one char more than is kept, to learn whether text is left out. For a match at
    // byte 100 of an unindented ASCII line it stops at 75, copying starts at 76, and the
    // three-byte ellipsis puts the highlight at 27.
    while (from > indent && lead <= k_snippet_lead_chars) {
        --from;
        while (from > indent && core::utf8_is_continuation(static_cast<unsigned char>(line[from])))
            --from;
        ++lead;
    }
    if (lead > k_snippet_lead_chars) {
        // 25 chars lie before the match: start one char later, after the ellipsis.
        from += char_length_at(line, from);
        snippet.text = "\u2026";
    } else {
        from = indent;
    }
    snippet.text.reserve(std::min(line.size() - from + 3, k_snippet_max_chars));
    bool highlight_started = false;
    bool highlight_ended = false;
    std::size_t copied = 0;
    std::size_t at = from;
    while (at < line.size()) {
        // The limit of 640 chars holds even inside a long match; below it, copying goes on past
        // 160 until the match is complete.
        if (copied == k_snippet_max_chars || (copied >= k_snippet_min_chars && at >= m))
            break;
        if (at == n) {
            snippet.highlight_start = snippet.text.size();
            highlight_started = true;
        }
        if (at == m) {
            snippet.highlight_end = snippet.text.size();
            highlight_ended = true;
        }
        std::size_t next = at;
        const char32_t c = core::utf8_decode(line, next);
        // Highlight offsets are taken from the output, so they stay right when a control char of
        // two bytes shrinks to one space.
        if (is_snippet_control(c))
            snippet.text.push_back(' ');
        else
            snippet.text.append(line.substr(at, next - at));
        at = next;
        ++copied;
    }
    if (!highlight_started)
        snippet.highlight_start = snippet.text.size();
    if (!highlight_ended)
        snippet.highlight_end = snippet.text.size();
    return snippet;
}

// Returns true when the budget is used up, which tells the caller to stop. `results` may already
// hold matches from earlier lines, so the budget covers them together.
bool search_line(const SearchMatcher& matcher, std::uint64_t line_index, std::string_view line,
                 std::vector<SearchMatch>& results, std::uint64_t budget)
{
    if (results.size() >= budget)
        return true;
    if (line.data() == nullptr)
        line = std::string_view("", 0);
    if (matcher.kind() == SearchMatcher::Kind::BacktrackRegex &&
        !matcher_line_may_match(matcher, line))
        return false;
    std::size_t position = 0;
    // Chars are counted only over the bytes between consecutive matches.
    std::size_t counted_to = 0;
    std::uint64_t counted_chars = 0;
    std::optional<std::size_t> last_end;
    while (position <= line.size()) {
        const std::optional<MatchRange> found = matcher_find_at(matcher, line, position);
        if (!found)
            break;
        const std::size_t s = found->start;
        const std::size_t e = found->end;
        // An empty match right where the last one ended is dropped: with `x*` on "xa" the match
        // from 0 to 1 stays, the empty one at 1 goes, and the one at 2 stays.
        if (s == e && (!matcher.allow_empty() || last_end == s)) {
            position = step_past(line, s);
            continue;
        }
        if (matcher.whole_word() && !match_is_whole_word(line, s, e)) {
            // Goes on one char after the start, not after the end, so a match that overlaps the
            // rejected one can still be found.
            position = step_past(line, s);
            continue;
        }
        // Counting runs forward from the last match; a match before that point needs a new count
        // from the line's start.
        if (s < counted_to) {
            counted_to = 0;
            counted_chars = 0;
        }
        counted_chars += chars_between(line, counted_to, s);
        counted_to = s;
        Snippet snippet = match_snippet(line, s, e);
        SearchMatch match;
        match.snippet = std::move(snippet.text);
        match.line = line_index;
        match.start_column = counted_chars;
        match.end_column = counted_chars + chars_between(line, s, e);
        match.highlight_start = snippet.highlight_start;
        match.highlight_end = snippet.highlight_end;
        results.push_back(std::move(match));
        last_end = e;
        if (results.size() >= budget)
            return true;
        position = s == e ? step_past(line, s) : e;
    }
    return false;
}

bool search_text_by_lines(std::string_view text, const SearchMatcher& matcher,
                          std::vector<SearchMatch>& results, std::uint64_t budget)
{
    const bool has_cr = text.find('\r') != std::string_view::npos;
    std::size_t at = 0;
    std::uint64_t line = 0;
    while (true) {
        const auto [end, length] = next_break(text, at, has_cr);
        if (search_line(matcher, line, text.substr(at, end - at), results, budget))
            return true;
        if (length == 0)
            return false;
        at = end + length;
        ++line;
    }
}

void line_index_push(LineIndex& index, std::string_view line, std::uint64_t chars_before)
{
    // `chars_before` covers the previous line with its original break, so for "ab\r\ncd" the text
    // becomes "ab\ncd" while the starts are 0 and 4.
    const std::uint64_t start =
        index.line_starts.empty() ? 0 : index.line_starts.back() + chars_before;
    // Asks `line_starts`, not `text`, so an empty first line still gets its separator.
    if (!index.line_starts.empty())
        index.text.push_back('\n');
    index.text.append(line);
    index.line_starts.push_back(start);
}

LineIndex line_index_build(std::string_view text)
{
    LineIndex index;
    index.text.reserve(text.size());
    const bool has_cr = text.find('\r') != std::string_view::npos;
    std::size_t at = 0;
    std::uint64_t chars_before = 0;
    while (true) {
        const auto [end, length] = next_break(text, at, has_cr);
        const std::string_view line = text.substr(at, end - at);
        line_index_push(index, line, chars_before);
        if (length == 0)
            break;
        chars_before = core::utf8_char_count(line) + length;
        at = end + length;
    }
    return index;
}

LocatedOffset line_cursor_locate(TextLineCursor& cursor, std::string_view text,
                                 const std::vector<std::uint64_t>& line_starts, std::size_t offset)
{
    while (offset > cursor.scanned) {
        const void* hit = std::memchr(text.data() + cursor.scanned, '\n', offset - cursor.scanned);
        if (hit == nullptr)
            break;
        const auto newline = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        ++cursor.line;
        cursor.line_start = newline + 1;
        cursor.scanned = newline + 1;
        cursor.chars = 0;
    }
    cursor.chars += chars_between(text, cursor.scanned, offset);
    cursor.scanned = offset;
    const std::uint64_t line_start_char =
        cursor.line < line_starts.size() ? line_starts[cursor.line] : line_starts.back();
    return {cursor.line, cursor.line_start, line_start_char + cursor.chars};
}

LocatedRange line_cursor_locate_range(TextLineCursor& cursor, std::string_view text,
                                      const std::vector<std::uint64_t>& line_starts,
                                      std::size_t start, std::size_t end)
{
    const LocatedOffset first = line_cursor_locate(cursor, text, line_starts, start);
    const LocatedOffset last = line_cursor_locate(cursor, text, line_starts, end);
    LocatedRange range;
    range.start_line = first.line;
    range.start_char = first.char_offset;
    range.start_line_byte = first.line_start;
    range.end_char = last.char_offset;
    range.end_line = last.line;
    // The cursor now stands at the end: with no chars on its line, the match ended just after a
    // break, and the last line it covers is the one before.
    if (last.line > first.line && cursor.chars == 0)
        range.end_line = last.line - 1;
    return range;
}

std::vector<SearchMatch> search_text_whole(const SearchMatcher& matcher, const LineIndex& index,
                                           std::uint64_t budget)
{
    std::vector<SearchMatch> results;
    if (budget == 0)
        return results;
    const std::string_view text = index.text;
    if (matcher.kind() == SearchMatcher::Kind::BacktrackRegex &&
        !matcher_line_may_match(matcher, text))
        return results;
    TextLineCursor cursor;
    std::optional<std::size_t> last_end;
    std::size_t position = 0;
    while (position <= text.size()) {
        const std::optional<MatchRange> found = matcher_find_at(matcher, text, position);
        if (!found)
            break;
        const std::size_t s = found->start;
        const std::size_t e = found->end;
        // The cursor cannot move back, so a match that starts before `scanned` is skipped too.
        if ((s == e && (!matcher.allow_empty() || last_end == s)) ||
            (matcher.whole_word() && !match_is_whole_word(text, s, e)) || s < cursor.scanned) {
            position = step_past(text, s);
            continue;
        }
        const LocatedRange range =
            line_cursor_locate_range(cursor, text, index.line_starts, s, std::max(s, e));
        const std::size_t b = range.start_line_byte;
        const std::size_t newline = text.find('\n', b);
        const std::size_t line_end = newline == std::string_view::npos ? text.size() : newline;
        const std::string_view line = text.substr(b, line_end - b);
        // The snippet shows the first line alone, with a longer match cut at that line's end.
        Snippet snippet = match_snippet(line, s - b, std::min(e, line_end) - b);
        const std::uint64_t line_start = index.line_starts[range.start_line];
        SearchMatch match;
        match.snippet = std::move(snippet.text);
        match.line = range.start_line;
        match.start_column = range.start_char - line_start;
        // Counted from the start of the first line, breaks included: bytes 1 to 4 of "ab\ncd",
        // built from "ab\r\ncd", end at column 5.
        match.end_column = range.end_char - line_start;
        match.highlight_start = snippet.highlight_start;
        match.highlight_end = snippet.highlight_end;
        results.push_back(std::move(match));
        last_end = e;
        if (results.size() >= budget)
            break;
        position = s == e ? step_past(text, s) : e;
    }
    return results;
}

} // namespace quorv::search
