/*
 * Turns comments on or off over the selected lines and returns the change as a history entry,
 * leaving the text itself untouched. toggle_comment picks the lines and the syntax; the line
 * variant treats each non-blank line separately, the block variant puts one pair around them or
 * takes it away. Both look at the present text to decide between adding and removing. They build
 * their edits in ascending order, each position already allowing for the edits before it, and hand
 * them to finish, which carries the selection over.
 */
#include "quorv-core/editing/transform/comment.h"

#include "quorv-core/editing/edit.h"
#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>

namespace quorv::core {

namespace {

std::size_t indentation(std::string_view line)
{
    std::size_t n = 0;
    while (n < line.size() && (line[n] == ' ' || line[n] == '\t'))
        ++n;
    return n;
}

bool is_blank_line(std::string_view line)
{
    return indentation(line) == line.size();
}

// Steps back one code point at a time, since white space outside ASCII takes several bytes. The
// decoder moves pos to the start of the char it read, and end follows only if that char is white
// space.
std::string_view trim_trailing_white_space(std::string_view text)
{
    std::size_t end = text.size();
    while (end > 0) {
        std::size_t pos = end;
        if (!unicode_is_white_space(utf8_decode_before(text, pos)))
            break;
        end = pos;
    }
    return text.substr(0, end);
}

std::optional<HistoryEntry> finish(std::vector<Edit> edits, CharIndex anchor, CharIndex head,
                                   MonoTime now)
{
    if (edits.empty())
        return std::nullopt;
    HistoryEntry entry;
    entry.before_primary = {anchor, head};
    // Has to come before the next statement, which moves the edits away.
    entry.after_primary = rebase_selection_over_edits({anchor, head}, edits);
    entry.edits = std::move(edits);
    entry.time = now;
    entry.kind = EntryKind::Other;
    return entry;
}

std::optional<HistoryEntry> toggle_line_comments(const DocText& text, LineIndex first,
                                                 LineIndex last, std::string_view token,
                                                 CharIndex anchor, CharIndex head, MonoTime now)
{
    struct Line {
        CharIndex start;
        std::string text;
        std::size_t indent;
    };
    std::vector<Line> lines;
    // Blank lines drop out here, so they get no token, do not pull the common column to 0 and do
    // not stand in the way of a removal.
    for (LineIndex line : non_blank_lines(text, first, last)) {
        std::string content = text_line_to_string(text, line);
        const std::size_t indent = indentation(content);
        lines.push_back({text_line_to_char(text, line), std::move(content), indent});
    }
    if (lines.empty())
        return std::nullopt;
    const std::string_view trimmed = trim_trailing_white_space(token);
    // One uncommented line is enough to comment them all: "// a" and "b" become "// // a" and "//
    // b", and toggling again brings back the mixed state. Comparing with the trimmed token lets
    // "//b" count as commented.
    const bool remove = std::all_of(lines.begin(), lines.end(), [&](const Line& line) {
        return std::string_view(line.text).substr(line.indent).starts_with(trimmed);
    });
    std::vector<Edit> edits;
    if (remove) {
        CharIndex removed(0);
        for (const Line& line : lines) {
            const std::string_view rest = std::string_view(line.text).substr(line.indent);
            // Takes the token's space along where there is one: with "// " as token, "// a" loses
            // 3 chars and "//b" loses 2.
            const std::string_view taken = rest.starts_with(token) ? token : trimmed;
            // In "// a\n//b" the second line starts at 5, but the first removal took 3 chars, so
            // its edit is placed at 2.
            edits.push_back(
                {std::string(taken), std::string(), line.start + CharIndex(line.indent) - removed});
            removed += chars_of(taken);
        }
    } else {
        // Indentation is spaces and tabs only, so its bytes are its chars.
        std::size_t column = SIZE_MAX;
        // The smallest indentation keeps the tokens in one column: lines indented by 4 and 6
        // become "    // a" and "    //   b". There is at least one line, so SIZE_MAX does not
        // survive the loop.
        for (const Line& line : lines)
            column = std::min(column, line.indent);
        CharIndex inserted(0);
        for (const Line& line : lines) {
            edits.push_back(
                {std::string(), std::string(token), line.start + CharIndex(column) + inserted});
            inserted += chars_of(token);
        }
    }
    return finish(std::move(edits), anchor, head, now);
}

std::optional<HistoryEntry> toggle_block_comment(const DocText& text, LineIndex first,
                                                 LineIndex last,
                                                 const std::pair<std::string, std::string>& pair,
                                                 CharIndex anchor, CharIndex head, MonoTime now)
{
    if (last < first)
        return std::nullopt;
    const std::vector<LineIndex> lines = non_blank_lines(text, first, last);
    if (lines.empty())
        return std::nullopt;
    const LineIndex top = lines.front();
    const LineIndex bottom = lines.back();
    const std::string top_text = text_line_to_string(text, top);
    // The pair goes inside the outer white space: s is the first char after the indentation of the
    // first non-blank line, e the end of the last one without its trailing blanks.
    const CharIndex s = text_line_to_char(text, top) + CharIndex(indentation(top_text));
    const std::string bottom_text = text_line_to_string(text, bottom);
    const CharIndex e =
        text_line_to_char(text, bottom) + chars_of(trim_trailing_white_space(bottom_text));
    const std::string t = text_slice_to_string(text, s, e);
    const auto& [open, close] = pair;
    std::vector<Edit> edits;
    if (t.starts_with(open) && t.ends_with(close) &&
        chars_of(t) >= chars_of(open) + chars_of(close)) {
        const std::string_view inner =
            std::string_view(t).substr(open.size(), t.size() - open.size() - close.size());
        const bool spaced = inner.size() >= 2 && inner.front() == ' ' && inner.back() == ' ';
        const std::string first_text = spaced ? open + " " : open;
        const std::string second_text = spaced ? " " + close : close;
        edits.push_back({first_text, std::string(), s});
        edits.push_back(
            {second_text, std::string(), e - chars_of(second_text) - chars_of(first_text)});
    } else {
        edits.push_back({std::string(), open + " ", s});
        edits.push_back({std::string(), " " + close, e + chars_of(open) + CharIndex(1)});
    }
    return finish(std::move(edits), anchor, head, now);
}

} // namespace

std::string comment_token_spaced(std::string_view token)
{
    // Compares the whole token, so "// " does not match and passing a token through twice adds no
    // second space.
    for (std::string_view known : {"//", "--", "::", "#", ";", "%"}) {
        if (token == known)
            return std::string(token) + " ";
    }
    return std::string(token);
}

// Both bounds are inclusive; a last before first gives an empty list.
std::vector<LineIndex> non_blank_lines(const DocText& text, LineIndex first, LineIndex last)
{
    std::vector<LineIndex> lines;
    for (LineIndex line = first; line <= last; ++line) {
        if (!is_blank_line(text_line_to_string(text, line)))
            lines.push_back(line);
    }
    return lines;
}

std::optional<HistoryEntry> toggle_comment(const DocText& text, CharIndex anchor, CharIndex head,
                                           const TransformContext& context, MonoTime now)
{
    const auto [first, last] = selected_lines(text, anchor, head);
    // anchor and head are passed on unsorted, so the entry keeps the direction of the selection.
    if (context.line_token)
        return toggle_line_comments(text, first, last, *context.line_token, anchor, head, now);
    if (context.block_pair)
        return toggle_block_comment(text, first, last, *context.block_pair, anchor, head, now);
    return std::nullopt;
}

} // namespace quorv::core
