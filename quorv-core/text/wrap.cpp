/*
 * Splits a line into display rows by adding up columns until a char overflows, then stepping back
 * to the nearest allowed break. wrap_row_breaks repeats this over decoded chars, while
 * layout_wrap_line_step first tries cheaper tests and then finds the rows of a long line through
 * growing windows of its UTF-8 text. Both routes end in find_row_break, which is templated on the
 * row reader, so a change there affects both. Results are appended to the caller's LineWrap or
 * WrapLayoutContext; lines must be laid out in ascending order for the binary search over
 * checkpoint records to work.
 */
#include "quorv-core/text/wrap.h"

#include "quorv-core/text/utf8.h"

#include <algorithm>

namespace quorv::core {

namespace {

constexpr char32_t k_zwj = 0x200D;

// layout_rows_by_windows repeats this test on raw bytes when it skips blanks, so the two must
// accept the same chars or the windowed rows drift from the whole-line ones.
bool is_blank(char32_t c)
{
    return c == ' ' || c == '\t';
}

bool is_regional_indicator(char32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// Steers only the search for an allowed break. When a row has none, the forced cut ignores this
// list: "aaaa,)bbb" at width 5 is cut at 5 and the next row begins with the parenthesis.
bool is_line_start_prohibited(char32_t c)
{
    switch (c) {
    case '!':
    case '%':
    case ')':
    case ',':
    case '.':
    case ':':
    case ';':
    case '?':
    case ']':
    case '}':
    case 0x00B7:
    case 0x2019:
    case 0x201D:
    case 0x2026:
    case 0x2030:
    case 0x3001:
    case 0x3002:
    case 0x3005:
    case 0x3009:
    case 0x300B:
    case 0x300D:
    case 0x300F:
    case 0x3011:
    case 0x309D:
    case 0x309E:
    case 0x30FC:
    case 0xFF01:
    case 0xFF09:
    case 0xFF0C:
    case 0xFF1A:
    case 0xFF1B:
    case 0xFF1F:
    case 0xFF5E:
    // Small hiragana.
    case 0x3041:
    case 0x3043:
    case 0x3045:
    case 0x3047:
    case 0x3049:
    case 0x3063:
    case 0x3083:
    case 0x3085:
    case 0x3087:
    case 0x308E:
    case 0x3095:
    case 0x3096:
    // Small katakana.
    case 0x30A1:
    case 0x30A3:
    case 0x30A5:
    case 0x30A7:
    case 0x30A9:
    case 0x30C3:
    case 0x30E3:
    case 0x30E5:
    case 0x30E7:
    case 0x30EE:
    case 0x30F5:
    case 0x30F6:
        return true;
    default:
        return false;
    }
}

bool is_line_end_prohibited(char32_t c)
{
    switch (c) {
    case '#':
    case '$':
    case '(':
    case '[':
    case '{':
    case 0x2018:
    case 0x201C:
    case 0x3008:
    case 0x300A:
    case 0x300C:
    case 0x300E:
    case 0x3010:
    case 0xFF08:
    case 0xFFE5:
        return true;
    default:
        return false;
    }
}

bool is_break_after_punctuation(char32_t c)
{
    switch (c) {
    case '!':
    case '&':
    case ')':
    case ',':
    case '-':
    case '/':
    case ':':
    case ';':
    case '>':
    case '?':
    case ']':
    case '|':
    case '}':
        return true;
    default:
        return false;
    }
}

bool is_ascii_punctuation(char32_t c)
{
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

// A tab on a stop takes a whole step: with tab 4, column 5 gives 3 and column 4 gives 4. A tab of
// 0 would divide by zero, so the entry points raise it to 1.
std::uint64_t tab_stop(std::uint64_t column, std::uint64_t tab)
{
    return tab - column % tab;
}

// Width of a char inside the breaker: tabs to the next stop, printable ASCII 1, the rest by
// sequence (the ASCII windows give other bytes 0).
std::uint64_t wrap_char_width(char32_t c, std::uint64_t column, std::uint64_t tab, OptChar pp,
                              OptChar p, bool ascii)
{
    if (c == '\t')
        return tab_stop(column, tab);
    if (c >= 0x20 && c <= 0x7E)
        return 1;
    if (ascii)
        return 0;
    return char_width_in_sequence(pp, p, c);
}

// Reads the row either as chars or as ASCII bytes.
struct CharRow {
    std::span<const char32_t> chars;
    std::size_t size() const { return chars.size(); }
    char32_t operator[](std::size_t i) const { return chars[i]; }
    static constexpr bool ascii = false;
};

struct ByteRow {
    std::string_view bytes;
    std::size_t size() const { return bytes.size(); }
    // Plain char may be signed; without the cast a byte from 0x80 up could turn into a huge
    // char32_t.
    char32_t operator[](std::size_t i) const { return static_cast<unsigned char>(bytes[i]); }
    static constexpr bool ascii = true;
};

// Whether row[j] belongs to the same unbreakable sequence as the char before it. Index 0 counts as
// a boundary, and so does the row end, which stops the forward scan in find_row_break.
// Neighbouring regional indicators are joined without pairing them up, so several flags in a row
// form one sequence.
template <typename Row>
bool continues_sequence(const Row& row, std::size_t j)
{
    if constexpr (Row::ascii) {
        return false;
    } else {
        if (j == 0 || j >= row.size())
            return false;
        const OptChar pp = j >= 2 ? OptChar(row[j - 2]) : std::nullopt;
        return emoji_continues_sequence(pp, row[j - 1], row[j]) ||
               (is_regional_indicator(row[j - 1]) && is_regional_indicator(row[j]));
    }
}

// Hint widths by absolute char index, read forward from a row start.
class HintCursor {
public:
    HintCursor(HintWidths hints, std::uint64_t row_start)
        : m_hints(hints)
    {
        // Skips the hints of earlier rows, which needs the hints sorted by char index.
        auto it = std::lower_bound(
            m_hints.begin(), m_hints.end(), row_start,
            [](const auto& hint, std::uint64_t value) { return hint.first < value; });
        m_next = static_cast<std::size_t>(it - m_hints.begin());
    }

    // Consumes hints up to `index`, so calls must come with rising indexes. Of several hints at
    // one index only the first counts; an index without a hint gives 0.
    std::uint64_t at(std::uint64_t index)
    {
        std::uint64_t width = 0;
        bool first = true;
        while (m_next < m_hints.size() && m_hints[m_next].first <= index) {
            if (m_hints[m_next].first == index && first) {
                width = m_hints[m_next].second;
                first = false;
            }
            ++m_next;
        }
        return width;
    }

private:
    HintWidths m_hints;
    std::size_t m_next = 0;
};

// Result of one row search. For Fits, `position` is the row size; for Blank, the blank that
// overflowed; for Break, the first char of the next row. SequenceToEnd means that the only cut
// left lies after a sequence that reaches the end of the given chars.
struct RowOutcome {
    enum class Kind {
        Fits,
        Blank,
        Break,
        SequenceToEnd,
    };
    Kind kind = Kind::Fits;
    std::size_t position = 0;
};

// Finds where the row that starts at `row[0]` ends.
template <typename Row>
RowOutcome find_row_break(const Row& row, std::uint64_t start_column, bool indent_applies,
                          std::uint64_t indent_chars, std::uint64_t width, std::uint64_t tab,
                          HintCursor* hints, std::uint64_t row_start)
{
    std::uint64_t column = start_column;
    OptChar pp;
    OptChar p;
    std::size_t j = row.size();
    for (std::size_t i = 0; i < row.size(); ++i) {
        const char32_t c = row[i];
        // A hint stands before its char, so both must fit together: with width 5 and a hint of 5
        // at char 4 of "abcde", the column reaches 9 before the last letter and the row ends at 4.
        if (hints != nullptr)
            column += hints->at(row_start + i);
        const std::uint64_t w = wrap_char_width(c, column, tab, pp, p, Row::ascii);
        // The first char is accepted whatever its width. This guarantees progress: two wide
        // ideographs at width 1 give two rows of one char instead of an endless loop.
        if (i > 0 && column + w > width) {
            j = i;
            break;
        }
        column += w;
        pp = p;
        p = c;
    }
    if (j == row.size())
        return {RowOutcome::Kind::Fits, j};
    // An overflowing blank ends the row at once, without a search; the callers then let the whole
    // run of blanks hang past the width.
    if (is_blank(row[j]))
        return {RowOutcome::Kind::Blank, j};

    // Lowest index where the next row may start. It is at least 1, so the row is not empty and
    // row[at - 1] exists. With 8 leading blanks it is 9, which rules out a break inside the
    // indentation or right after it.
    const std::size_t lowest =
        indent_applies ? static_cast<std::size_t>(std::min<std::uint64_t>(j, indent_chars + 1)) : 1;
    std::size_t at = j;
    while (at > lowest && !can_break_between(row[at - 1], row[at]))
        --at;
    // The walk may have stopped at `lowest` without finding an allowed break, hence the second
    // test. The fallback cuts at the overflow: 25 letters at width 10 give rows starting at 10 and
    // 20.
    std::size_t k = can_break_between(row[at - 1], row[at]) ? at : j;
    // A forced cut can land inside an emoji sequence; back up to its first char so that it moves
    // whole to the next row.
    while (k > lowest && continues_sequence(row, k))
        --k;
    // Still inside a sequence at `lowest`, so it cannot move down. The row then keeps all of it,
    // even beyond the width, and the cut goes after its last char.
    if (continues_sequence(row, k)) {
        while (k < row.size() && continues_sequence(row, k))
            ++k;
        if (k >= row.size())
            return {RowOutcome::Kind::SequenceToEnd, k};
    }
    return {RowOutcome::Kind::Break, k};
}

template <typename Row>
WrapWindowBreak window_break(const Row& window, std::uint64_t start_column, WrapIndentFlag flag,
                             std::uint64_t indent_chars, std::uint64_t width, std::uint64_t tab)
{
    using Kind = WrapWindowBreak::Kind;
    if (window.size() <= 1)
        return {Kind::Undecided, window.size()};
    // The window starts at the row start and carries no hints. Width and tab are raised to 1 here
    // too, since tests and other callers can reach this without the layout step.
    const RowOutcome outcome = find_row_break(window, start_column, flag == WrapIndentFlag::On,
                                              indent_chars, std::max<std::uint64_t>(width, 1),
                                              std::max<std::uint64_t>(tab, 1), nullptr, 0);
    switch (outcome.kind) {
    case RowOutcome::Kind::Fits:
    // More text could still change either result, so neither may be reported as a break.
    case RowOutcome::Kind::SequenceToEnd:
        return {Kind::Undecided, window.size()};
    case RowOutcome::Kind::Blank:
        return {Kind::BreakAfterBlanks, outcome.position};
    case RowOutcome::Kind::Break:
        break;
    }
    return {Kind::Break, outcome.position};
}

// Measures chars from column 0 until one exceeds `width`; true when the whole span fits.
bool fits_in(std::span<const char32_t> chars, std::uint64_t width, std::uint64_t tab,
             HintWidths hints)
{
    HintCursor cursor(hints, 0);
    std::uint64_t column = 0;
    OptChar pp;
    OptChar p;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        column += cursor.at(i);
        column += wrap_char_width(chars[i], column, tab, pp, p, false);
        if (column > width)
            return false;
        pp = p;
        p = chars[i];
    }
    return true;
}

// Leading blanks of a line: their count and their width from column 0.
template <typename Row>
std::pair<std::uint64_t, std::uint64_t> leading_blanks(const Row& row, std::uint64_t tab)
{
    std::uint64_t count = 0;
    std::uint64_t column = 0;
    while (count < row.size() && is_blank(row[count])) {
        // With tab 4, a space and then a tab count as 2 blanks and 4 columns.
        column += row[count] == '\t' ? tab_stop(column, tab) : 1;
        ++count;
    }
    return {count, column};
}

} // namespace

// Chars that allow a break on either side. The ranges also hold closing and opening punctuation
// such as U+3002, so can_break_between has to test the prohibited lists first.
bool is_cjk_break_char(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
           (c >= 0x3041 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

bool can_break_between(char32_t a, char32_t b)
{
    if (is_line_start_prohibited(b) || is_line_end_prohibited(a))
        return false;
    // Keeps joined chars together: ZWJ sequences, variation selectors, keycaps, skin tones, tags
    // and flags. The values tested for b are at or above k_zwj, so one comparison skips the list
    // for ASCII.
    if (b >= k_zwj && (a == k_zwj || b == 0xFE0E || b == 0xFE0F || b == k_zwj || b == 0x20E3 ||
                       (b >= 0x1F3FB && b <= 0x1F3FF) || (b >= 0xE0020 && b <= 0xE007F) ||
                       (is_regional_indicator(a) && is_regional_indicator(b))))
        return false;
    // Inside a run of blanks no break is allowed, only after its last one: in "hello world foo" a
    // row may start at 6.
    if (is_blank(a))
        return !is_blank(b);
    if (is_cjk_break_char(a) || is_cjk_break_char(b))
        return true;
    // Punctuation directly followed by more ASCII punctuation stays together; "aaaa,bbbb" may
    // break at 5, after the comma.
    if (is_break_after_punctuation(a))
        return !is_ascii_punctuation(b);
    return false;
}

void wrap_row_breaks(std::span<const char32_t> chars, WrapIndentFlag indent_flag,
                     std::uint64_t indent_chars, std::uint64_t width, std::uint64_t tab,
                     HintWidths hints, LineWrap& out)
{
    width = std::max<std::uint64_t>(width, 1);
    tab = std::max<std::uint64_t>(tab, 1);
    std::size_t start = 0;
    while (start < chars.size()) {
        const CharRow row{chars.subspan(start)};
        // Each row needs a new cursor: the previous one has read on to the overflow, beyond the
        // break that was then chosen.
        HintCursor cursor(hints, start);
        // Both indents are read from `out`, so the caller must set them before this call.
        const std::uint64_t column = start == 0 ? out.first_row_start : out.continuation_indent;
        const RowOutcome outcome =
            find_row_break(row, column, indent_flag == WrapIndentFlag::On && start == 0,
                           indent_chars, width, tab, hints.empty() ? nullptr : &cursor, start);
        std::size_t next = outcome.position;
        switch (outcome.kind) {
        case RowOutcome::Kind::Fits:
        case RowOutcome::Kind::SequenceToEnd:
            return;
        case RowOutcome::Kind::Blank:
            while (next < row.size() && is_blank(row[next]))
                ++next;
            // Blanks that run to the end of the line open no further row: "abc" and six blanks at
            // width 3 stay one row.
            if (next >= row.size())
                return;
            break;
        case RowOutcome::Kind::Break:
            break;
        }
        start += next;
        out.row_starts.push_back(start);
    }
}

LineWrap wrap_line(std::span<const char32_t> chars, std::uint64_t width, std::uint64_t tab,
                   HintWidths hints)
{
    width = std::max<std::uint64_t>(width, 1);
    tab = std::max<std::uint64_t>(tab, 1);
    LineWrap wrap;
    if (fits_in(chars, width, tab, hints))
        return wrap;
    const auto [count, blanks_width] = leading_blanks(CharRow{chars}, tab);
    // The indentation is repeated on later rows only if it takes at most half the width, which
    // leaves room for text: 8 columns are kept at width 20 and dropped at width 14.
    wrap.continuation_indent = 2 * blanks_width <= width ? blanks_width : 0;
    wrap_row_breaks(chars, WrapIndentFlag::On, count, width, tab, hints, wrap);
    return wrap;
}

WrapWindowBreak wrap_window_chars(std::span<const char32_t> window, std::uint64_t start_column,
                                  WrapIndentFlag indent_flag, std::uint64_t indent_chars,
                                  std::uint64_t width, std::uint64_t tab)
{
    return window_break(CharRow{window}, start_column, indent_flag, indent_chars, width, tab);
}

WrapWindowBreak wrap_window_ascii(std::string_view window, std::uint64_t start_column,
                                  WrapIndentFlag indent_flag, std::uint64_t indent_chars,
                                  std::uint64_t width, std::uint64_t tab)
{
    return window_break(ByteRow{window}, start_column, indent_flag, indent_chars, width, tab);
}

// Only the starts after row 0 are stored. With starts {6, 12} and 15 chars, row 1 is (6, 12), and
// row 2 takes its end from the line length.
std::pair<std::uint64_t, std::uint64_t> wrap_row_range(std::span<const std::uint64_t> row_starts,
                                                       std::uint64_t row, std::uint64_t line_chars)
{
    const std::uint64_t k = row_starts.size();
    const std::uint64_t start = row == 0 ? 0 : row_starts[std::min(row, k) - 1];
    const std::uint64_t end = row < k ? row_starts[row] : line_chars;
    return {start, end};
}

namespace {

// Whether the line fits in `width` columns, measured from column 0 and stopping early.
bool text_fits(std::string_view text, std::uint64_t width, std::uint64_t tab)
{
    std::uint64_t column = 0;
    OptChar pp;
    OptChar p;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        char32_t c = byte;
        // ASCII bytes skip the decoder; for the others utf8_decode moves `pos` past the char.
        if (byte < 0x80)
            ++pos;
        else
            c = utf8_decode(text, pos);
        column += wrap_char_width(c, column, tab, pp, p, false);
        if (column > width)
            return false;
        pp = p;
        p = c;
    }
    return true;
}

bool all_ascii(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char b) { return static_cast<unsigned char>(b) < 0x80; });
}

// Byte length of the first `chars` chars of `text`.
std::size_t bytes_of_chars(std::string_view text, std::uint64_t chars)
{
    return utf8_byte_of_char(text, chars);
}

// Rows of a line without hints, found window by window.
void layout_rows_by_windows(WrapLayoutContext& context, std::uint64_t line, std::string_view text,
                            bool limited)
{
    const std::uint64_t width = std::max<std::uint64_t>(context.wrap_width, 1);
    const std::uint64_t tab = std::max<std::uint64_t>(context.tab_width, 1);
    // Reading bytes as chars works here even for other text, since in UTF-8 a space or tab byte is
    // not part of a longer char.
    const auto [indent_chars, blanks_width] = leading_blanks(ByteRow{text}, tab);
    const std::uint64_t indent = 2 * blanks_width <= width ? blanks_width : 0;

    std::vector<char32_t> window_chars;
    std::vector<std::uint64_t> checkpoints;
    std::uint64_t rows = 1;
    std::uint64_t char_offset = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const bool first = start == 0;
        const std::uint64_t column = first ? 0 : indent;
        const WrapIndentFlag flag = first ? WrapIndentFlag::On : WrapIndentFlag::Off;
        // Enough chars to overflow when each takes one column. Chars of no width or a sequence at
        // the window's end can leave the row undecided, and the window then doubles.
        std::size_t span = static_cast<std::size_t>(width) + 1;
        WrapWindowBreak found;
        std::size_t window_end = 0;
        while (true) {
            window_end = std::min(text.size(), start + span);
            const std::string_view bytes = text.substr(start, window_end - start);
            if (all_ascii(bytes)) {
                found = wrap_window_ascii(bytes, column, flag, indent_chars, width, tab);
            } else {
                // The byte window may end inside a char and holds fewer chars than `span`.
                // Decoding therefore restarts at the row start and runs on through the full text
                // until `span` chars are read.
                window_chars.clear();
                std::size_t pos = start;
                while (pos < text.size() && window_chars.size() < span)
                    window_chars.push_back(utf8_decode(text, pos));
                window_end = pos;
                found = wrap_window_chars(window_chars, column, flag, indent_chars, width, tab);
            }
            if (found.kind != WrapWindowBreak::Kind::Undecided || window_end >= text.size())
                break;
            span *= 2;
        }
        // Undecided with no text left: the rest of the line is its last row.
        if (found.kind == WrapWindowBreak::Kind::Undecided)
            break;
        // The break position counts chars, while `start` and `next` are byte offsets.
        std::size_t next = start + bytes_of_chars(text.substr(start), found.position);
        std::uint64_t row_chars = found.position;
        if (found.kind == WrapWindowBreak::Kind::BreakAfterBlanks) {
            // Skipped in the full text, because the run of blanks may go on past the window.
            while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) {
                ++next;
                ++row_chars;
            }
        }
        char_offset += row_chars;
        if (next >= text.size())
            break;
        ++rows;
        // `rows` already counts the row that starts at char_offset, so its index is rows - 1. The
        // first entry is made when `rows` becomes 129.
        if (!limited && (rows - 1) % k_wrap_checkpoint_rows == 0)
            checkpoints.push_back(char_offset);
        start = next;
    }
    if (rows > 1)
        context.extra_rows.emplace_back(line, rows - 1);
    if (!limited && rows > k_wrap_checkpoint_rows) {
        context.checkpoints.push_back(
            {std::move(checkpoints), line, utf8_char_count(text), indent});
    }
}

} // namespace

void layout_wrap_line_step(WrapLayoutContext& context, std::uint64_t line, std::string_view text)
{
    if (line >= context.line_count)
        return;
    const LongLineView& view = context.long_lines;
    std::optional<std::uint64_t> limit = view.char_limit;
    if (view.lifted_for_all ||
        std::binary_search(view.lifted_lines.begin(), view.lifted_lines.end(), line))
        limit.reset();
    if (limit)
        text = text.substr(0, bytes_of_chars(text, *limit));

    const std::uint64_t tab = std::max<std::uint64_t>(context.tab_width, 1);
    const std::uint64_t tabs =
        static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\t'));
    // Upper bound for the width, found without decoding: each byte counts one column and each tab
    // up to tab - 1 more. For "a\tb" with tab 4 it is 6, while the real width is 5. It relies on
    // no char taking more columns than it has bytes.
    const std::uint64_t bound = text.size() + (tab - 1) * tabs;

    std::vector<std::pair<std::uint64_t, std::uint64_t>> hints;
    if (context.hints_at)
        hints = context.hints_at(line);
    // The windows cannot carry hints, so a hinted line that may overflow is decoded whole. It gets
    // its row count but no checkpoints.
    if (!hints.empty()) {
        std::uint64_t hint_total = 0;
        for (const auto& hint : hints)
            hint_total += hint.second;
        if (context.wrap_width < bound + hint_total) {
            const std::vector<char32_t> chars = utf8_decode_all(text);
            const LineWrap wrap = wrap_line(chars, context.wrap_width, tab, hints);
            if (!wrap.row_starts.empty())
                context.extra_rows.emplace_back(line, wrap.row_starts.size());
        }
        return;
    }
    if (context.wrap_width >= bound)
        return;
    // The bound can be too high, as for ideographs with 3 bytes and 2 columns, so the line is
    // measured before any window is built. Measuring stops at the first overflow.
    if (text_fits(text, std::max<std::uint64_t>(context.wrap_width, 1), tab))
        return;
    layout_rows_by_windows(context, line, text, limit.has_value());
}

bool line_has_wrap_checkpoints(std::span<const WrapCheckpoints> records, std::uint64_t line)
{
    auto it = std::lower_bound(
        records.begin(), records.end(), line,
        [](const WrapCheckpoints& record, std::uint64_t value) { return record.line < value; });
    return it != records.end() && it->line == line;
}

} // namespace quorv::core
