/*
 * Measures text in columns of a monospaced grid and maps columns back to chars. Widths depend on
 * what came before: a tab on its column, an emoji part on the two previous chars. So the measuring
 * functions walk from the left, mostly through a `Scan` that carries the column and those two
 * chars and asks `char_width_in_sequence` for anything beyond tabs and printable ASCII.
 * `line_column_span` uses the same walk to turn a column range into char positions, then moves
 * them to grapheme boundaries.
 */
#include "quorv-core/text/width.h"

#include "quorv-core/editing/movement.h"
#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/lines.h"

#include <algorithm>
#include <array>

namespace quorv::core {

namespace {

// Both ends are included.
struct Range {
    char32_t first;
    char32_t last;
};

// `emoji_presentation` searches this by halving, so the rows must stay sorted and must not
// overlap. The array size must match the row count: a larger one would add zero ranges at the end,
// out of order.
constexpr std::array<Range, 75> presentation_ranges = {{
    {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},
    {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},
    {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},
    {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},
    {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},
    {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F1E6, 0x1F1FF}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A},
    {0x1F22F, 0x1F22F}, {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251},
    {0x1F300, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393},
    {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4},
    {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D},
    {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596},
    {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC},
    {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7}, {0x1F6DC, 0x1F6DF}, {0x1F6EB, 0x1F6EC},
    {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB}, {0x1F7F0, 0x1F7F0}, {0x1F90C, 0x1F93A},
    {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF},
}};

constexpr char32_t zwj = 0x200D;
constexpr char32_t vs15 = 0xFE0E;
constexpr char32_t vs16 = 0xFE0F;
constexpr char32_t keycap = 0x20E3;

bool is_skin_tone(char32_t c)
{
    return c >= 0x1F3FB && c <= 0x1F3FF;
}
bool is_tag(char32_t c)
{
    return c >= 0xE0020 && c <= 0xE007F;
}
bool is_regional(char32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}
bool is_control(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}
bool is_keycap_base(char32_t c)
{
    return (c >= '0' && c <= '9') || c == '#' || c == '*';
}

// Width of one char in a scan at `column`, shifting the context.
struct Scan {
    explicit Scan(std::uint64_t tab_width, std::uint64_t start = 0)
        : tab(tab_width)
        , column(start)
    {
    }

    // Must be above zero, since `width_of` divides by it; callers pass it through `safe_tab`.
    std::uint64_t tab;
    std::uint64_t column;
    // The previous char and, in `pp`, the one before it; both are empty at the start of a scan.
    OptChar p;
    OptChar pp;

    // Changes nothing, so a caller can measure a char before deciding to `push` it.
    std::uint64_t width_of(char32_t c) const
    {
        // A tab reaches to the next stop: with stops every 4, it takes 3 columns at column 5 and 4
        // at column 8.
        if (c == '\t')
            return tab - column % tab;
        if (c >= 0x20 && c < 0x7F)
            return 1;
        return char_width_in_sequence(pp, p, c);
    }
    void push(char32_t c)
    {
        // The width must be taken while `p` and `pp` still describe the chars before `c`, and `pp`
        // must take the old `p` before that is replaced.
        column += width_of(c);
        pp = p;
        p = c;
    }
};

std::uint64_t safe_tab(std::uint64_t tab)
{
    return tab == 0 ? 1 : tab;
}

} // namespace

bool emoji_in_pictographic_blocks(char32_t c)
{
    return (c >= 0x2190 && c <= 0x2BFF) || (c >= 0x1F000 && c <= 0x1FAFF);
}

bool emoji_presentation(char32_t c)
{
    if (c < 0x231A)
        return false;
    // Finds the first range that starts after `c`; only the one before it can hold `c`. For 0x23ED
    // that is 0x23E9 to 0x23EC, which ends too early, so the answer is false.
    auto it = std::upper_bound(presentation_ranges.begin(), presentation_ranges.end(), c,
                               [](char32_t v, const Range& r) { return v < r.first; });
    return it != presentation_ranges.begin() && c <= std::prev(it)->last;
}

bool emoji_zwj_joinable(char32_t c)
{
    return is_skin_tone(c) || c == vs16 || c == 0xE007F || emoji_presentation(c);
}

bool emoji_continues_sequence(OptChar pp, OptChar p, char32_t c)
{
    // U+200D is the lowest char that can continue a sequence, so ASCII leaves here at once, as
    // does a char with nothing before it.
    if (c < zwj || !p)
        return false;
    if (c == vs15 || c == vs16)
        return !unicode_is_white_space(*p) && !is_control(*p) && *p != zwj;
    if (c == zwj)
        return emoji_zwj_joinable(*p);
    // The keycap mark may follow its base directly or with VS16 between them, as in '1', FE0F,
    // 20E3.
    if (c == keycap)
        return is_keycap_base(*p) || (*p == vs16 && pp && is_keycap_base(*pp));
    if (is_skin_tone(c)) {
        return *p == vs16 || emoji_presentation(*p) || (*p >= 0x1F000 && *p <= 0x1FAFF) ||
               (*p >= 0x2190 && *p <= 0x2BFF);
    }
    // Tags chain one after another, and the first must follow U+1F3F4.
    if (is_tag(c))
        return is_tag(*p) || *p == 0x1F3F4;
    // What remains is a char after a joiner: it must be pictographic, and the char before the
    // joiner must be joinable. 1F468, 200D, 1F469 passes, with 1F468 as `pp`.
    return *p == zwj && emoji_in_pictographic_blocks(c) && pp && emoji_zwj_joinable(*pp);
}

unsigned char_width_in_sequence(OptChar pp, OptChar p, char32_t c)
{
    if (!emoji_continues_sequence(pp, p, c))
        return unicode_base_width(c);
    if (c == vs16) {
        // A digit, '#' or '*' stays one column wide here; the keycap mark adds the second, so '1',
        // FE0F, 20E3 takes 1 + 0 + 1 = 2.
        if (*p < 0x80)
            return 0;
        // Widens a one-column char to two. After a joiner the char before took no columns of its
        // own, so nothing is added. An empty `pp` compares unequal to `zwj` and counts as not
        // joined.
        return unicode_base_width(*p) == 1 && pp != zwj ? 1 : 0;
    }
    if (c == keycap)
        return 1;
    // Same rule as for VS16: a one-column base grows to two, a wide or joined one does not.
    if (is_skin_tone(c))
        return unicode_base_width(*p) == 1 && pp != zwj ? 1 : 0;
    return 0;
}

std::uint64_t slice_display_column(const RopeSlice& view, std::uint64_t n, std::uint64_t tab)
{
    Scan scan(safe_tab(tab));
    RopeChars chars = view.chars_at(CharIndex(0));
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::optional<char32_t> c = chars.next();
        // When `n` exceeds the view, the result is the column at its end.
        if (!c)
            break;
        scan.push(*c);
    }
    return scan.column;
}

std::uint64_t slice_char_at_column(const RopeSlice& view, std::uint64_t x, std::uint64_t tab)
{
    Scan scan(safe_tab(tab));
    RopeChars chars = view.chars_at(CharIndex(0));
    std::uint64_t i = 0;
    while (const std::optional<char32_t> c = chars.next()) {
        const std::uint64_t d = scan.column;
        const std::uint64_t w = scan.width_of(*c);
        // `x` is never below `d`, or an earlier char would have returned, so `x - d` cannot wrap.
        // Zero-width chars never match. In a tab 4 columns wide, offsets 0 to 2 give the boundary
        // before it and 3 the one after; a two-column char always gives the one before.
        if (x < d + w)
            return x - d > w / 2 ? i + 1 : i;
        scan.push(*c);
        ++i;
    }
    return view.len_chars().value();
}

std::uint64_t slice_display_column_with_hints(const RopeSlice& view, std::uint64_t n,
                                              std::uint64_t tab, HintWidths hints)
{
    Scan scan(safe_tab(tab));
    RopeChars chars = view.chars_at(CharIndex(0));
    std::size_t next_hint = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::optional<char32_t> c = chars.next();
        if (!c)
            break;
        // One pass suffices because the hints are sorted by index.
        while (next_hint < hints.size() && hints[next_hint].first < i)
            ++next_hint;
        // The hint goes in before its char, so a tab there is measured from the shifted column. A
        // hint at index `n` is not reached and adds nothing.
        if (next_hint < hints.size() && hints[next_hint].first == i)
            scan.column += hints[next_hint].second;
        scan.push(*c);
    }
    return scan.column;
}

std::uint64_t chars_display_width(std::span<const char32_t> chars, std::uint64_t tab)
{
    Scan scan(safe_tab(tab));
    for (char32_t c : chars)
        scan.push(c);
    return scan.column;
}

std::vector<std::uint64_t> chars_column_offsets(std::span<const char32_t> chars, std::uint64_t tab)
{
    std::vector<std::uint64_t> out;
    out.reserve(chars.size() + 1);
    // With printable ASCII alone each char takes one column, so the offsets are the indices. Empty
    // input also comes through here and gives a single 0.
    if (std::all_of(chars.begin(), chars.end(), [](char32_t c) { return c >= 0x20 && c < 0x7F; })) {
        for (std::uint64_t i = 0; i <= chars.size(); ++i)
            out.push_back(i);
        return out;
    }
    Scan scan(safe_tab(tab));
    for (char32_t c : chars) {
        out.push_back(scan.column);
        scan.push(c);
    }
    out.push_back(scan.column);
    return out;
}

std::uint64_t cluster_display_width(std::string_view text, std::uint64_t column, std::uint64_t tab)
{
    if (text.empty())
        return 0;
    tab = safe_tab(tab);
    std::size_t pos = 0;
    // The first char is measured without context; the start column matters only if it is a tab.
    Scan first(tab, column);
    const char32_t c0 = utf8_next(text, pos);
    std::uint64_t total = first.width_of(c0);
    OptChar pp;
    OptChar p = c0;
    while (pos < text.size()) {
        std::size_t next = pos;
        const char32_t c = utf8_next(text, next);
        // `emoji_continues_sequence` does not join two regional indicators, so the pair is handled
        // here, and only while the cluster is one column wide.
        if (is_regional(*p) && is_regional(c) && total == 1) {
            total += unicode_base_width(c);
        } else if (emoji_continues_sequence(pp, p, c)) {
            total += c == '\t' ? tab - (column + total) % tab : char_width_in_sequence(pp, p, c);
        } else {
            break;
        }
        pp = p;
        p = c;
        pos = next;
    }
    return total;
}

void line_column_span(const DocText& text, LineIndex line, std::uint64_t start_column,
                      std::uint64_t end_column, bool to_line_end, std::uint64_t tab,
                      std::vector<LineColumnSpan>& out)
{
    const TextLine text_line_value = quorv::core::text_line(text, line);
    // Only the line's text counts; its ending takes no columns.
    const RopeSlice view = text_line_as_rope_slice(text_line_value)
                               .slice(CharIndex(0), text_line_len_chars(text, line));
    Scan scan(safe_tab(tab));
    RopeChars chars = view.chars_at(CharIndex(0));
    std::optional<std::uint64_t> start;
    std::uint64_t scanned = 0;
    while (const std::optional<char32_t> c = chars.next()) {
        // A char that begins before `start_column` is left out, even if it reaches across it.
        if (!start && scan.column >= start_column)
            start = scanned;
        // A char beginning exactly at `end_column` still belongs to the span: in "abcdef", columns
        // 1 to 3 give chars 1 up to 4, that is "bcd".
        if (scan.column > end_column && !to_line_end)
            break;
        scan.push(*c);
        ++scanned;
    }
    // The start column lies past the line's last char.
    const bool short_line = !start.has_value();
    // Without a start both ends take the scan's stopping point, which makes the span empty. An
    // empty line has no char to set a start, so it counts as short even for column 0.
    const std::uint64_t s = start.value_or(scanned);
    const std::uint64_t e = std::max(scanned, s);
    const CharIndex line_start = text_line_to_char(text, line);
    // Steps one grapheme back and then forward: landing on `q` again means it is a boundary.
    // Otherwise it lies inside a grapheme and moves back to that one's start, so neither end
    // splits a cluster.
    auto snap = [&](std::uint64_t index) {
        const CharIndex q = line_start + CharIndex(index);
        const CharIndex b = move_prev_grapheme(text, q);
        return move_next_grapheme(text, b) == q ? q : b;
    };
    // Appends without clearing, so calls for several lines can share one vector.
    out.push_back({line, snap(s), snap(e), short_line});
}

} // namespace quorv::core
