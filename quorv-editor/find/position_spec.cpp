/*
 * Reads line and column positions out of typed text and splits them from the path in front. Small
 * parsers for one number and for a line with a column are combined into ranges, once for the
 * "10:5-12:8" style and once for anchors such as "L10C5-L12". split_path_position accepts finished
 * positions only and tries the notations in a fixed order; parse_goto_query calls it first and
 * then falls back to forms that are still being typed. Nothing is stored, and returned paths are
 * views into the caller's text, which must outlive them.
 */
#include "quorv-editor/find/position_spec.h"

#include "quorv-core/text/utf8.h"

#include <array>
#include <string>

namespace quorv::editor {

namespace {

// Nine digits stay below one thousand million, so the value can be summed up, cast to a signed
// type and negated without overflow.
constexpr std::size_t k_max_number_digits = 9;
// A range with two columns uses three colons and a drive letter one more, as in "C:\a:10:5-12:8".
constexpr std::size_t k_colon_candidates = 4;

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view trim_end(std::string_view text)
{
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    return trim_end(text);
}

// True for empty text as well, so callers that need a digit check for emptiness themselves;
// is_line_anchor uses this to accept an anchor that has only been begun.
bool all_digits(std::string_view text)
{
    for (char c : text) {
        if (!is_digit(c))
            return false;
    }
    return true;
}

/// Not empty after trailing blanks, and not a lone ASCII letter (the drive of "C:\...").
bool acceptable_path(std::string_view path)
{
    path = trim_end(path);
    if (path.empty())
        return false;
    const char c = path.front();
    return !(path.size() == 1 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')));
}

std::string_view drop_anchor_letter(std::string_view text)
{
    if (!text.empty() && (text.front() == 'L' || text.front() == 'l'))
        text.remove_prefix(1);
    return text;
}

/// The accepted anchor typed after the last "#" of a picker query, or none.
std::optional<PathPosition> typed_anchor(std::string_view query)
{
    const std::size_t hash = query.rfind('#');
    if (hash == std::string_view::npos)
        return std::nullopt;
    const std::string_view before = query.substr(0, hash);
    const std::string_view rest = query.substr(hash + 1);
    bool accepted = false;
    if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
        const std::string_view end = rest.substr(dash + 1);
        // The start must be whole while the end may be half typed: "L10-" and "L10-L" pass, "L-5"
        // does not. A second dash is refused.
        accepted = is_line_anchor(rest.substr(0, dash)).complete && is_line_anchor(end).prefix &&
                   end.find('-') == std::string_view::npos;
    } else if (rest.empty()) {
        // "name.ext#": the anchor is about to be typed; "Makefile#" may be a file name.
        const std::size_t slash = before.find_last_of("/\\");
        const std::string_view name =
            slash == std::string_view::npos ? before : before.substr(slash + 1);
        const std::size_t dot = name.rfind('.');
        // The dot must have something on both sides, so "a.cs#" passes while ".name#" and "name.#"
        // do not.
        accepted = dot != std::string_view::npos && dot != 0 && dot + 1 != name.size();
    } else {
        accepted = is_line_anchor(rest).prefix;
    }
    if (!accepted)
        return std::nullopt;
    std::optional<PositionSpec> position;
    const std::size_t last_digit = rest.find_last_of("0123456789");
    if (last_digit != std::string_view::npos)
        position = parse_line_anchor_range(rest.substr(0, last_digit + 1));
    return PathPosition{strip_matching_quotes(before), position};
}

/// A parenthesis being typed after a path ("Foo.cs(", "Foo.cs(12,"), or none.
std::optional<PathPosition> typed_parenthesis(std::string_view query)
{
    const std::size_t open = query.rfind('(');
    if (open == std::string_view::npos)
        return std::nullopt;
    const std::string_view path = strip_matching_quotes(query.substr(0, open));
    std::string_view inner = query.substr(open + 1);
    if (inner.empty())
        return PathPosition{path, std::nullopt};
    // Any other char means that the parenthesis may belong to the file name, so the query is not
    // taken apart here.
    for (char c : inner) {
        if (!is_digit(c) && c != ' ' && c != ',')
            return std::nullopt;
    }
    while (!inner.empty() && (inner.back() == ' ' || inner.back() == ','))
        inner.remove_suffix(1);
    std::optional<PositionSpec> position;
    if (std::optional<LinePosition> start = parse_line_column(inner))
        position = PositionSpec{*start, std::nullopt};
    return PathPosition{path, position};
}

} // namespace

std::optional<std::uint64_t> parse_position_number(std::string_view text)
{
    if (text.empty() || text.size() > k_max_number_digits || !all_digits(text))
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text)
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Lines and columns count from 1, so zero is no position.
    if (value == 0)
        return std::nullopt;
    return value;
}

std::optional<LinePosition> parse_line_column(std::string_view text)
{
    // Splits at the first separator only. A second one ends up in the column and fails there, so
    // "1:2:3" is refused, as is "10:" with its empty column.
    const std::size_t separator = text.find_first_of(":,");
    if (separator == std::string_view::npos) {
        const std::optional<std::uint64_t> line = parse_position_number(trim(text));
        if (!line)
            return std::nullopt;
        return LinePosition{static_cast<std::int64_t>(*line), std::nullopt};
    }
    const std::optional<std::uint64_t> line =
        parse_position_number(trim(text.substr(0, separator)));
    const std::optional<std::uint64_t> column =
        parse_position_number(trim(text.substr(separator + 1)));
    if (!line || !column)
        return std::nullopt;
    return LinePosition{static_cast<std::int64_t>(*line), column};
}

std::optional<PositionSpec> parse_position_range(std::string_view text)
{
    // Without a dash the substr below takes the whole text, so the same call serves single
    // positions and ranges.
    const std::size_t dash = text.find('-');
    const std::optional<LinePosition> start = parse_line_column(text.substr(0, dash));
    if (!start)
        return std::nullopt;
    if (dash == std::string_view::npos)
        return PositionSpec{*start, std::nullopt};
    std::optional<LinePosition> end = parse_line_column(text.substr(dash + 1));
    if (!end)
        return std::nullopt;
    // "10:5-8": a bare end after a start with a column is an end column on the same line.
    if (start->column && !end->column)
        end = LinePosition{start->line, static_cast<std::uint64_t>(end->line)};
    return PositionSpec{*start, end};
}

std::optional<PositionSpec> goto_parse_position_spec(std::string_view text)
{
    text = trim(text);
    if (!text.empty() && text.front() == ':')
        text.remove_prefix(1);
    // Drops what may be typed ahead of the next number: "10:" reads as 10 and "10:5-" as 10:5.
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == ',' || text.back() == '-' || text.back() == ':'))
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;
    // A leading dash gives a negative line: "-5:3" is line -5, column 3. A range is not possible
    // in this form, since "5-3" is no number.
    if (text.front() == '-') {
        std::optional<LinePosition> start = parse_line_column(text.substr(1));
        if (!start)
            return std::nullopt;
        start->line = -start->line;
        return PositionSpec{*start, std::nullopt};
    }
    return parse_position_range(text);
}

std::optional<LinePosition> parse_line_anchor(std::string_view text)
{
    text = drop_anchor_letter(text);
    // Blanks are not trimmed here, unlike in parse_line_column. "L10C5" loses its L and splits at
    // the C into 10 and 5; without a C the whole rest is the line.
    const std::size_t c = text.find_first_of("Cc");
    const std::optional<std::uint64_t> line = parse_position_number(text.substr(0, c));
    if (!line)
        return std::nullopt;
    if (c == std::string_view::npos)
        return LinePosition{static_cast<std::int64_t>(*line), std::nullopt};
    const std::optional<std::uint64_t> column = parse_position_number(text.substr(c + 1));
    if (!column)
        return std::nullopt;
    return LinePosition{static_cast<std::int64_t>(*line), column};
}

std::optional<PositionSpec> parse_line_anchor_range(std::string_view text)
{
    const std::size_t dash = text.find('-');
    const std::optional<LinePosition> start = parse_line_anchor(text.substr(0, dash));
    if (!start)
        return std::nullopt;
    if (dash == std::string_view::npos)
        return PositionSpec{*start, std::nullopt};
    const std::optional<LinePosition> end = parse_line_anchor(text.substr(dash + 1));
    if (!end)
        return std::nullopt;
    return PositionSpec{*start, end};
}

// Tells whether the text is a complete anchor and whether more typing could make it one: "10C5" is
// both, "L" and "10C" are only a prefix, and "x" is neither. Only the shape is tested, so "0"
// counts as complete although parse_line_anchor refuses it.
LineAnchorShape is_line_anchor(std::string_view text)
{
    text = drop_anchor_letter(text);
    const std::size_t c = text.find_first_of("Cc");
    if (c == std::string_view::npos)
        return LineAnchorShape{!text.empty() && all_digits(text), all_digits(text)};
    const std::string_view line = text.substr(0, c);
    if (line.empty() || !all_digits(line))
        return LineAnchorShape{};
    const std::string_view column = text.substr(c + 1);
    return LineAnchorShape{!column.empty() && all_digits(column), all_digits(column)};
}

std::string_view strip_matching_quotes(std::string_view text)
{
    text = trim(text);
    for (char quote : {'"', '\'', '`'}) {
        // The length check keeps a lone quote from serving as both the opening and the closing
        // one. Only one pair is removed.
        if (text.size() > 1 && text.front() == quote && text.back() == quote)
            return text.substr(1, text.size() - 2);
    }
    return text;
}

std::optional<PathPosition> split_path_position(std::string_view text)
{
    if (text.ends_with(')')) {
        const std::size_t open = text.rfind('(');
        if (open != std::string_view::npos && acceptable_path(text.substr(0, open))) {
            // A parenthesis after a usable path decides alone: "Foo.cs(x)" names no position.
            const std::optional<LinePosition> start =
                parse_line_column(text.substr(open + 1, text.size() - open - 2));
            if (!start)
                return std::nullopt;
            return PathPosition{trim_end(text.substr(0, open)), PositionSpec{*start, std::nullopt}};
        }
    }
    if (const std::size_t hash = text.rfind('#'); hash != std::string_view::npos) {
        if (acceptable_path(text.substr(0, hash))) {
            if (std::optional<PositionSpec> spec = parse_line_anchor_range(text.substr(hash + 1)))
                return PathPosition{text.substr(0, hash), spec};
        }
    }
    // Stack traces: "in /src/Foo.cs:line 42".
    const std::string lower = core::ascii_lower(text);
    // Lowering ASCII letters keeps every byte in its place, so an offset found in `lower` is valid
    // in `text`.
    if (const std::size_t at = lower.rfind(":line "); at != std::string::npos) {
        const std::optional<std::uint64_t> line =
            parse_position_number(trim(text.substr(at + std::string_view(":line ").size())));
        if (line && acceptable_path(text.substr(0, at)))
            return PathPosition{
                text.substr(0, at),
                PositionSpec{LinePosition{static_cast<std::int64_t>(*line), std::nullopt},
                             std::nullopt}};
    }
    // One of the last four colons, the leftmost that works: "a:10:4" is "a" at 10:4.
    std::array<std::size_t, k_colon_candidates> colons{};
    std::size_t count = 0;
    // Collects from the right. Each search starts one char left of the colon found last, and the
    // test for end > 0 keeps end - 1 from wrapping around.
    for (std::size_t end = text.size(); count < k_colon_candidates && end > 0;) {
        const std::size_t colon = text.rfind(':', end - 1);
        if (colon == std::string_view::npos)
            break;
        colons[count++] = colon;
        end = colon;
    }
    for (std::size_t k = count; k-- > 0;) {
        const std::string_view path = text.substr(0, colons[k]);
        if (!acceptable_path(path))
            continue;
        if (std::optional<PositionSpec> spec = parse_position_range(text.substr(colons[k] + 1)))
            return PathPosition{path, spec};
    }
    return std::nullopt;
}

PathPosition parse_goto_query(std::string_view query)
{
    const std::string_view q = trim(query);
    // Finished positions come first, because the fallbacks below also accept incomplete ones.
    // Quotes are removed after the split, so a quoted path may be followed by a position.
    if (std::optional<PathPosition> split = split_path_position(q))
        return PathPosition{strip_matching_quotes(split->path), split->position};
    if (std::optional<PathPosition> anchor = typed_anchor(q))
        return *anchor;
    if (std::optional<PathPosition> parenthesis = typed_parenthesis(q))
        return *parenthesis;
    std::string_view left = q;
    while (!left.empty() && (left.back() == ',' || left.back() == '-' || left.back() == ':'))
        left.remove_suffix(1);
    // Nothing was cut off, so splitting again would fail as before.
    if (left.size() == q.size())
        return PathPosition{strip_matching_quotes(q), std::nullopt};
    if (std::optional<PathPosition> split = split_path_position(left))
        return PathPosition{strip_matching_quotes(split->path), split->position};
    return PathPosition{strip_matching_quotes(left), std::nullopt};
}

std::optional<std::string_view> strip_diff_prefix(std::string_view text)
{
    // Something must remain after the two prefix chars. None means there was no prefix, so a
    // caller can tell this from a shortened path.
    if (text.size() <= 2)
        return std::nullopt;
    if ((text[0] == 'a' || text[0] == 'b') && (text[1] == '/' || text[1] == '\\'))
        return text.substr(2);
    return std::nullopt;
}

} // namespace quorv::editor
