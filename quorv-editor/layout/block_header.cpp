/*
 * Finds the line that carries the header of a block from indentation and bracket matching. Lines
 * are compared by display column, not by char count, so tabs and spaces can be mixed.
 * block_start_at_line puts a caller's block finder on top and uses the header search to decide
 * whether a lone brace on the next line belongs to the line asked about.
 */
#include "quorv-editor/layout/block_header.h"

#include "quorv-core/text/indent.h"
#include "quorv-core/text/large_text.h"
#include "quorv-core/text/lines.h"
#include "quorv-core/text/text_line.h"

#include <string>
#include <string_view>

namespace quorv::editor {

namespace {

/// Most bytes of a line read when only its start matters.
constexpr std::uint64_t line_head_bytes = 40'008;
constexpr std::uint64_t header_walk_lines = 64;
constexpr std::uint64_t bracket_match_budget = 100'000;

// The line's text without its ending; a large text's line cut to its head.
std::string line_head(const core::DocText& text, LineIndex line)
{
    if (const core::LargeText* large = text.find_large())
        return *core::large_line_prefix(*large, line, line_head_bytes).find_owned();
    const CharIndex start = core::text_line_to_char(text, line);
    return core::text_slice_to_string(text, start, start + core::text_line_len_chars(text, line));
}

// The result points into the argument, so the string behind it must outlive the view.
std::string_view trim(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

// Returns `line` itself when there is no header. With "void f(int a,", then "       int b)", then
// "{" at column 0, the first line up has indent 7 and is passed over; the second has indent 0 and
// is the header.
LineIndex header_above_brace(const core::DocText& text, LineIndex line, std::uint64_t column,
                             std::uint64_t tab_width)
{
    for (std::uint64_t up = 1; up <= header_walk_lines && up <= line.value(); ++up) {
        const LineIndex above(line.value() - up);
        const std::string content = line_head(text, above);
        const std::string_view trimmed = trim(content);
        if (trimmed.empty())
            return line;
        // Tested on the nearest line only: one that ends this way finishes a statement or opens a
        // block of its own, so the brace has no header.
        if (up == 1 && (trimmed.ends_with('}') || trimmed.ends_with(';') || trimmed.ends_with('{')))
            return line;
        const std::uint64_t indent = core::leading_blanks_width(content, tab_width);
        if (indent == column)
            return above;
        // A shallower line is the header only right above the brace; further up it means that the
        // walk found no line at the brace's column.
        if (indent < column)
            return up == 1 ? above : line;
    }
    return line;
}

} // namespace

std::uint64_t line_indent_column(const core::DocText& text, LineIndex line, std::uint64_t tab_width)
{
    return core::leading_blanks_width(line_head(text, line), tab_width);
}

LineIndex block_header_line(const core::DocText& text, LineIndex line, std::uint64_t tab_width)
{
    const std::string content = line_head(text, line);
    const std::string_view trimmed = trim(content);
    const std::uint64_t column = core::leading_blanks_width(content, tab_width);
    if (trimmed == "{")
        return header_above_brace(text, line, column, tab_width);
    if (trimmed.starts_with(']') || trimmed.starts_with(')')) {
        const std::uint64_t blanks =
            core::slice_leading_blank_count(core::RopeSlice::borrowed(content));
        const CharIndex after = core::text_line_to_char(text, line) + CharIndex(blanks + 1);
        const std::optional<core::BracketMatch> match =
            core::text_bracket_match(text, after, bracket_match_budget);
        if (match && match->bracket + CharIndex(1) == after) {
            const LineIndex partner = core::text_char_to_line(text, match->match);
            if (line_indent_column(text, partner, tab_width) == column)
                return partner;
        }
    }
    return line;
}

std::optional<LineIndex> block_start_at_line(const core::DocText& text, LineIndex line,
                                             std::uint64_t tab_width, const LineFlag& flag,
                                             const BlockFinder& find_block)
{
    if (find_block(line, flag))
        return block_header_line(text, line, tab_width);
    const LineIndex next(line.value() + 1);
    if (next.value() >= core::text_len_lines(text))
        return std::nullopt;
    // The header test ties the brace to this line: for "a;" above "{" the brace's header is its
    // own line, so "a;" starts no block.
    if (trim(line_head(text, next)) == "{" && block_header_line(text, next, tab_width) == line &&
        find_block(next, flag))
        return line;
    return std::nullopt;
}

} // namespace quorv::editor
