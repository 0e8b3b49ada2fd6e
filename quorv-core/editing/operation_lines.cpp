/*
 * Turns line-based editor actions into history entries: outdenting, deleting, moving, copying,
 * inserting and joining lines, and deleting to either end of a line. The document is taken as
 * const and is not changed here; each operation works out its edits and the selection that should
 * follow, and returns them as an entry. The dispatcher at the end picks the operation by action
 * kind. An empty result means there is nothing to do, such as moving the first line up. Positions
 * are counted in characters, while offsets inside a line's string are bytes.
 */
#include "quorv-core/editing/movement.h"
#include "quorv-core/editing/operation.h"
#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/lines.h"

#include <algorithm>

namespace quorv::core {

namespace {

CharIndex line_start(const DocText& text, LineIndex line)
{
    return text_line_to_char(text, line);
}

// The position before the line ending, so the span from here to the start of the next line is
// exactly that ending.
CharIndex line_end(const DocText& text, LineIndex line)
{
    return text_line_to_char(text, line) + text_line_len_chars(text, line);
}

// Packs a change into a single edit that carries the replaced text, copied from the document,
// along with the new text.
HistoryEntry replace_entry(const Document& doc, CharIndex from, CharIndex to, std::string text,
                           SelRange after)
{
    return entry_from_edits(
        doc, {Edit{text_slice_to_string(doc.text, from, to), std::move(text), from}}, after);
}

// Returns a byte offset that falls on a character boundary, or the full size when the text is
// entirely white space.
std::size_t trim_start(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        if (!unicode_is_white_space(utf8_next(text, next)))
            break;
        pos = next;
    }
    return pos;
}

std::string trim_end(std::string text)
{
    std::size_t end = text.size();
    while (end > 0) {
        std::size_t start = end - 1;
        // Steps back over UTF-8 continuation bytes to the lead byte, so that a white space
        // character of several bytes is decoded and removed whole.
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        std::size_t probe = start;
        if (!unicode_is_white_space(utf8_next(text, probe)))
            break;
        end = start;
    }
    text.resize(end);
    return text;
}

// Removes one level of indentation per line: a single leading tab, or up to one unit's width of
// spaces. With a width of 4, a line starting with two spaces and a tab loses the two spaces and
// keeps the tab.
std::optional<HistoryEntry> outdent(const Document& doc, const TransformContext& context)
{
    const auto [first, last] = selected_lines(doc.text, doc.selection.anchor, doc.selection.head);
    // At least 1, so an empty indent unit still lets a leading space be removed.
    const std::uint64_t w = std::max<std::uint64_t>(1, chars_of(context.indent_unit).value());
    std::vector<Edit> edits;
    CharIndex shift(0);
    std::uint64_t removed_from_last = 0;
    for (std::uint64_t line = first.value(); line <= last.value(); ++line) {
        const std::string text = text_line_to_string(doc.text, LineIndex(line));
        std::size_t count = 0;
        if (!text.empty() && text[0] == ' ') {
            while (count < text.size() && count < w && text[count] == ' ')
                ++count;
        } else if (!text.empty() && text[0] == '\t') {
            count = 1;
        }
        if (count == 0)
            continue;
        // Starts are given in the text as the earlier edits leave it. With two lines each indented
        // by two spaces, the first holding one letter, the second line starts at 4 but its edit
        // starts at 4 - 2 = 2.
        edits.push_back(
            Edit{text.substr(0, count), "", line_start(doc.text, LineIndex(line)) - shift});
        // Spaces and tabs are one byte each, so the byte count is also the character count.
        shift += CharIndex(count);
        if (line == last.value())
            removed_from_last = count;
    }
    if (edits.empty())
        return std::nullopt;
    SelRange after = rebase_selection_over_edits(doc.selection, edits);
    const CharIndex e = doc.selection.upper();
    const LineCol e_at = text_char_to_line_col(doc.text, e);
    if (last > first && removed_from_last > 0 && e_at.line == last && e_at.column.value() >= 1 &&
        e_at.column.value() <= removed_from_last) {
        // The end kept inside the removed indentation moves to the line's first non-blank char.
        const CharIndex new_start =
            line_start(doc.text, last) - shift + CharIndex(removed_from_last);
        const std::string rest = text_line_to_string(doc.text, last).substr(removed_from_last);
        // For a line of blanks the search finds nothing, and the minimum puts the target at the
        // end of the line.
        const std::size_t blanks = std::min(rest.find_first_not_of(" \t"), rest.size());
        // The upper end can be the anchor or the head, so the matching one is moved and the
        // selection keeps its direction.
        const CharIndex target = new_start + CharIndex(blanks);
        (doc.selection.anchor == e ? after.anchor : after.head) = target;
    }
    return entry_from_edits(doc, std::move(edits), after);
}

// Removes whole lines and keeps the caret near its column, taken from the head. A line below moves
// up to take the place; at the end of the document the ending before the block goes instead, so no
// blank line is left behind. When every line is selected, the document becomes empty.
std::optional<HistoryEntry> delete_line(const Document& doc)
{
    const DocText& text = doc.text;
    const auto [first, last] = selected_lines(text, doc.selection.anchor, doc.selection.head);
    const std::uint64_t c = text_char_to_line_col(text, doc.selection.head).column.value();
    const std::size_t lines = text_len_lines(text);
    CharIndex from;
    CharIndex to;
    CharIndex caret;
    if (last.value() + 1 < lines) {
        const LineIndex next(last.value() + 1);
        from = line_start(text, first);
        to = line_start(text, next);
        // The next line will start at this position, so its length limits the column: column 3
        // above a line of one character gives column 1.
        caret = from + std::min(CharIndex(c), text_line_len_chars(text, next));
    } else if (first.value() > 0) {
        const LineIndex prev(first.value() - 1);
        from = line_end(text, prev);
        to = text_len_chars(text);
        caret = line_start(text, prev) + std::min(CharIndex(c), text_line_len_chars(text, prev));
    } else {
        from = CharIndex(0);
        to = text_len_chars(text);
        caret = CharIndex(0);
    }
    std::optional<HistoryEntry> entry =
        entry_delete_range(doc, doc.selection.anchor, doc.selection.head, from, to);
    if (entry)
        entry->after_primary = SelRange::caret(caret);
    return entry;
}

// Swaps the block with its neighbour by rewriting both as one edit. The line ending between them
// stays in the middle, so a last line without an ending works: moving a below b turns a, newline,
// b into b, newline, a and shifts the selection by 2.
std::optional<HistoryEntry> move_lines(const Document& doc, bool down)
{
    const DocText& text = doc.text;
    const auto [first, last] = selected_lines(text, doc.selection.anchor, doc.selection.head);
    const std::string block =
        text_slice_to_string(text, line_start(text, first), line_end(text, last));
    const CharIndex length = text_len_chars(text);
    // The swap only reorders characters, so the old length is still the right upper bound for the
    // moved selection.
    auto clamp = [&](CharIndex p) {
        return std::min(p, length);
    };
    if (down) {
        if (last.value() + 1 >= text_len_lines(text))
            return std::nullopt;
        const LineIndex next(last.value() + 1);
        const std::string n = text_line_to_string(text, next);
        const std::string ending =
            text_slice_to_string(text, line_end(text, last), line_start(text, next));
        const CharIndex by = chars_of(n) + chars_of(ending);
        return replace_entry(doc, line_start(text, first), line_end(text, next), n + ending + block,
                             {clamp(doc.selection.anchor + by), clamp(doc.selection.head + by)});
    }
    if (first.value() == 0)
        return std::nullopt;
    const LineIndex prev(first.value() - 1);
    const std::string p = text_line_to_string(text, prev);
    const std::string ending =
        text_slice_to_string(text, line_end(text, prev), line_start(text, first));
    const CharIndex by = chars_of(p) + chars_of(ending);
    return replace_entry(doc, line_start(text, prev), line_end(text, last), block + ending + p,
                         {clamp(doc.selection.anchor - by), clamp(doc.selection.head - by)});
}

// Copying down puts the line ending before the block, which also suits a last line that has none,
// and shifts the selection onto the new copy. Copying up inserts in front and leaves the positions
// alone, so they now fall in the upper copy.
std::optional<HistoryEntry> copy_lines(const Document& doc, bool down,
                                       const TransformContext& context)
{
    const DocText& text = doc.text;
    const auto [first, last] = selected_lines(text, doc.selection.anchor, doc.selection.head);
    const std::string block =
        text_slice_to_string(text, line_start(text, first), line_end(text, last));
    if (down) {
        const CharIndex by = chars_of(context.line_ending) + chars_of(block);
        const CharIndex at = line_end(text, last);
        return entry_from_edits(doc, {Edit{"", context.line_ending + block, at}},
                                {doc.selection.anchor + by, doc.selection.head + by});
    }
    return entry_from_edits(doc, {Edit{"", block + context.line_ending, line_start(text, first)}},
                            doc.selection);
}

std::optional<HistoryEntry> insert_line(const Document& doc, bool below,
                                        const TransformContext& context)
{
    const DocText& text = doc.text;
    const auto [first, last] = selected_lines(text, doc.selection.anchor, doc.selection.head);
    if (below) {
        const CharIndex at = line_end(text, last);
        HistoryEntry entry = insert_newline(doc, at, at, context);
        // The newline was requested at the line end, not at the user's selection, so the real
        // selection is stored as the state before the edit.
        entry.before_primary = doc.selection;
        return entry;
    }
    const std::string line = text_line_to_string(text, first);
    // A line of nothing but blanks gives no match, and the minimum then takes the whole line as
    // indentation.
    const std::string indent = line.substr(0, std::min(line.find_first_not_of(" \t"), line.size()));
    const CharIndex start = line_start(text, first);
    HistoryEntry entry =
        entry_replace_range(doc, start, start, indent + context.line_ending, EntryKind::Other);
    entry.before_primary = doc.selection;
    // The caret goes after the copied indentation, on the new line and before its ending.
    entry.after_primary = SelRange::caret(start + chars_of(indent));
    return entry;
}

// Joins the selected lines, or a single line with the one below it, using one space at each join.
// White space around a join is dropped, while the end of the last non-blank line keeps its own.
std::optional<HistoryEntry> join_lines(const Document& doc)
{
    const DocText& text = doc.text;
    const auto [first, final_line] = selected_lines(text, doc.selection.anchor, doc.selection.head);
    const LineIndex last = final_line == first ? LineIndex(first.value() + 1) : final_line;
    if (last.value() >= text_len_lines(text))
        return std::nullopt;
    std::string joined = trim_end(text_line_to_string(text, first));
    const CharIndex first_stripped = chars_of(joined);
    std::optional<CharIndex> join_point;
    for (std::uint64_t line = first.value() + 1; line <= last.value(); ++line) {
        const std::string raw = text_line_to_string(text, LineIndex(line));
        const std::string_view stripped = std::string_view(raw).substr(trim_start(raw));
        // Blank lines add neither text nor a space, so a gap between two lines still becomes a
        // single space.
        if (stripped.empty())
            continue;
        joined = trim_end(std::move(joined));
        // Measured before the space is added, so a caret lands right after the earlier text. It
        // stays unset when nothing was appended, and the trimmed end of the first line is used
        // instead.
        join_point = chars_of(joined);
        // A blank first line gets no separator, so the joined text does not begin with a space.
        if (!joined.empty())
            joined += ' ';
        joined += stripped;
    }
    const CharIndex start = line_start(text, first);
    SelRange after;
    if (doc.selection.is_caret()) {
        after = SelRange::caret(start + join_point.value_or(first_stripped));
    } else {
        // The start is pulled back if it lay in the white space trimmed from the first line.
        after = {std::min(doc.selection.lower(), start + first_stripped), start + chars_of(joined)};
    }
    return replace_entry(doc, start, line_end(text, last), joined, after);
}

} // namespace

// Dispatches on the action kind and returns nothing for kinds it does not handle. The direction
// also decides whether an inserted line goes below or above.
std::optional<HistoryEntry> op_line_operation(const Document& doc, const EditorAction& action,
                                              const TransformContext& context)
{
    const CharIndex a = doc.selection.anchor;
    const CharIndex h = doc.selection.head;
    const bool down = action.direction == LineDirection::Down;
    switch (action.kind) {
    case ActionKind::DeleteAllLeft: {
        if (a != h)
            return entry_delete_range(doc, a, h, std::min(a, h), std::max(a, h));
        CharIndex from = text_line_to_char(doc.text, text_char_to_line(doc.text, h));
        // Nothing lies to the left on this line, so the step back crosses into the previous line
        // and removes its ending.
        if (from == h)
            from = move_prev_grapheme(doc.text, h);
        return entry_delete_range(doc, a, h, from, h);
    }
    case ActionKind::DeleteAllRight: {
        if (a != h)
            return entry_delete_range(doc, a, h, std::min(a, h), std::max(a, h));
        CharIndex to = line_end(doc.text, text_char_to_line(doc.text, h));
        // At the end of the line the deletion takes the next grapheme, which pulls up the
        // following line.
        if (h >= to)
            to = move_next_grapheme(doc.text, h);
        return entry_delete_range(doc, a, h, h, to);
    }
    case ActionKind::OutdentLines:
        return outdent(doc, context);
    case ActionKind::DeleteLine:
        return delete_line(doc);
    case ActionKind::MoveLines:
        return move_lines(doc, down);
    case ActionKind::CopyLines:
        return copy_lines(doc, down, context);
    case ActionKind::InsertLine:
        return insert_line(doc, down, context);
    case ActionKind::JoinLines:
        return join_lines(doc);
    default:
        return std::nullopt;
    }
}

} // namespace quorv::core
