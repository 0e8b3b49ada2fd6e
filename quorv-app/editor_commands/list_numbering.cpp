/*
 * Puts the numbers of ordered Markdown lists back in sequence after an edit. The change record
 * gives the first changed line; a walk upward from it collects the items to count from, at ever
 * smaller indentation. From each of them a walk downward compares the numbers with a running count
 * and gathers an edit where they differ. Both walks read lines through the same prefix parser, and
 * the text stays untouched until the edits are applied together. The caller makes its change first
 * and passes the document version from before it.
 */
#include "quorv-app/editor_commands/list_numbering.h"

#include "quorv-core/editing/cursors.h"
#include "quorv-core/editing/edit.h"
#include "quorv-core/editing/operation.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-editor/document/change_record.h"
#include "quorv-editor/document/document.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace quorv::app {

namespace {

/// How far above the changed line a list item is looked for, and how many lines are read.
constexpr std::uint64_t k_lines_read = 500;
constexpr std::uint64_t k_lines_examined = 200;

bool is_blank(std::string_view line)
{
    return std::all_of(line.begin(), line.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    });
}

std::string line_text(const core::DocText& text, std::uint64_t line)
{
    const CharIndex start = core::text_line_to_char(text, LineIndex(line));
    return core::text_slice_to_string(text, start,
                                      start + core::text_line_len_chars(text, LineIndex(line)));
}

bool starts_indented(std::string_view line)
{
    return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

/// The lines above `first` (nearest first) that start a numbering at the level of `first`,
/// and whether `first` itself starts one.
std::vector<std::uint64_t> numbering_starts(const core::DocText& text, std::uint64_t first)
{
    const MdLinePrefix at = md_parse_line_prefix(line_text(text, first));
    // An exclusive bound: a changed item accepts items at its own indent or less, while a line
    // that is no item accepts any indent.
    std::uint64_t limit = at.item ? at.indent + 1 : std::numeric_limits<std::uint64_t>::max();
    std::vector<std::uint64_t> starts;
    std::optional<std::uint64_t> first_met_indent;
    const std::uint64_t lowest = first > k_lines_read ? first - k_lines_read : 0;
    std::uint64_t examined = 0;
    for (std::uint64_t line = first; line > lowest && examined < k_lines_examined; ++examined) {
        --line;
        const std::string content = line_text(text, line);
        if (is_blank(content))
            continue;
        const MdLinePrefix prefix = md_parse_line_prefix(content);
        if (prefix.quote_depth != at.quote_depth)
            break;
        if (!prefix.item) {
            if (starts_indented(content))
                continue;
            break;
        }
        if (!first_met_indent)
            first_met_indent = prefix.indent;
        if (prefix.indent >= limit)
            continue;
        // A marker longer than 1 byte is an ordinal. A bullet starts nothing but still lowers the
        // limit, which hides ordinals above it at the same indent.
        if (prefix.marker_length > 1)
            starts.push_back(line);
        // The next start must be shallower. For a changed item at indent 3 below "   1. x" and,
        // above that, "1. a", both are collected, first indent 3, then 0.
        limit = prefix.indent;
        if (prefix.indent == 0)
            break;
    }
    // The changed item counts from its own number when no item was met above it or the nearest one
    // is shallower, as with "   3. x" right below "1. a".
    if (at.number && (!first_met_indent || *first_met_indent < at.indent))
        starts.push_back(first);
    return starts;
}

/// The edits that renumber the items of the level that starts at `start`.
void renumber_from(const core::DocText& text, std::uint64_t start, std::vector<core::Edit>& edits)
{
    const MdLinePrefix head = md_parse_line_prefix(line_text(text, start));
    if (!head.number)
        return;
    // The head keeps its number, so a list that starts at 5 goes on with 6.
    std::uint64_t expected = *head.number;
    const std::uint64_t lines = core::text_len_lines(text);
    for (std::uint64_t line = start + 1; line < lines; ++line) {
        const std::string content = line_text(text, line);
        if (is_blank(content))
            continue;
        const MdLinePrefix prefix = md_parse_line_prefix(content);
        if (prefix.quote_depth != head.quote_depth)
            return;
        if (!prefix.item) {
            if (prefix.indent > head.indent)
                continue;
            return;
        }
        if (prefix.indent > head.indent)
            continue;
        // A shallower item, a bullet or a switch between "." and ")" ends this numbering.
        if (prefix.indent < head.indent || !prefix.number || prefix.delimiter != head.delimiter)
            return;
        ++expected;
        if (*prefix.number == expected)
            continue;
        const std::uint64_t digits = prefix.marker_length - 1;
        const CharIndex line_start = core::text_line_to_char(text, LineIndex(line));
        // The prefix before the digits is ASCII, so its bytes count chars.
        edits.push_back({content.substr(prefix.digits_at, digits), std::to_string(expected),
                         line_start + CharIndex(prefix.digits_at)});
    }
}

} // namespace

// A line without a marker still returns its quote depth and indent, by which renumber_from tells
// an item's continuation text from the end of the list.
MdLinePrefix md_parse_line_prefix(std::string_view line)
{
    MdLinePrefix out;
    std::size_t i = 0;
    for (;;) {
        // Spaces are skipped on trial: if no ">" follows, i stays put and they count as
        // indentation.
        std::size_t j = i;
        while (j < line.size() && j - i < 3 && line[j] == ' ')
            ++j;
        if (j < line.size() && line[j] == '>') {
            ++out.quote_depth;
            i = j + 1;
            if (i < line.size() && line[i] == ' ')
                ++i;
            continue;
        }
        break;
    }
    std::uint64_t indent = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
        // A tab runs to the next multiple of 4, so a space and a tab make 1 + 3 = 4 columns.
        indent += line[i] == '\t' ? 4 - indent % 4 : 1;
        ++i;
    }
    out.indent = indent;
    auto ends_marker = [&](std::size_t at) {
        return at >= line.size() || line[at] == ' ' || line[at] == '\t';
    };
    if (i < line.size() && (line[i] == '-' || line[i] == '*' || line[i] == '+') &&
        ends_marker(i + 1)) {
        out.item = true;
        out.marker_length = 1;
        return out;
    }
    std::size_t d = i;
    std::uint64_t number = 0;
    // Stops after 9 digits; a tenth then stands where the delimiter is expected, and the line is
    // no item.
    while (d < line.size() && d - i < 9 && line[d] >= '0' && line[d] <= '9')
        number = number * 10 + static_cast<std::uint64_t>(line[d++] - '0');
    if (d > i && d < line.size() && (line[d] == '.' || line[d] == ')') && ends_marker(d + 1)) {
        out.item = true;
        out.marker_length = d - i + 1;
        out.digits_at = i;
        out.number = number;
        out.delimiter = line[d];
    }
    return out;
}

void md_renumber_ordered_lists(editor::Document& doc, std::uint64_t version_before)
{
    if (doc.text.is_large() || core::cursors_live(doc))
        return;
    const core::DocText& text = doc.text;
    const std::uint64_t first =
        editor::doc_first_change_since(doc.change_ring, version_before, doc.version).first;
    if (first >= core::text_len_lines(text))
        return;
    std::vector<core::Edit> edits;
    for (const std::uint64_t start : numbering_starts(text, first))
        renumber_from(text, start, edits);
    if (edits.empty())
        return;
    // From last to first, a replacement that alters the digit count, as 9 to 10, does not shift
    // the edits after it in the list. Sorting also puts equal edits side by side, as std::unique
    // needs.
    std::sort(edits.begin(), edits.end(),
              [](const core::Edit& a, const core::Edit& b) { return a.start > b.start; });
    edits.erase(std::unique(edits.begin(), edits.end()), edits.end());
    // Computed while the edits are still here; the next statement moves them away.
    const core::SelRange after = core::rebase_selection_over_edits(doc.selection, edits);
    core::doc_apply_transaction(doc, core::entry_from_edits(doc, std::move(edits), after),
                                core::ForceMerge::Yes);
}

} // namespace quorv::app
