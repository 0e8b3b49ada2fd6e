/*
 * Turns one-shot text commands into history entries without touching the document. The commands
 * share a shape: pick char ranges from the selection or the whole text, build the new text, return
 * nothing when the command does not apply, and otherwise hand edits and a new selection to
 * entry_from_edits. Positions are char indexes while strings are UTF-8 bytes, so a byte length may
 * be added to an index only where the two are known to agree.
 */
#include "quorv-core/editing/transform/text_case.h"

#include "quorv-core/diff/line_diff.h"
#include "quorv-core/editing/dispatch.h"
#include "quorv-core/editing/edit.h"
#include "quorv-core/editing/movement.h"
#include "quorv-core/editing/operation.h"
#include "quorv-core/text/unicode_tables.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <vector>

namespace quorv::core {

namespace {

bool is_alphanumeric(char32_t c)
{
    return unicode_is_alphabetic(c) || (c >= '0' && c <= '9') ||
           (c >= 178 && unicode_is_numeric(c));
}

std::string title_case(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::optional<char32_t> p;
    std::optional<char32_t> q;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t begin = pos;
        const char32_t c = utf8_decode(text, pos);
        // p is the char before c and q the one before that. After an apostrophe a word starts just
        // when no letter or digit stood before it: in "o'neil" the n sees an apostrophe and then o
        // and stays small, while in " 'quoted" q is a space and the Q is raised. Digits belong to
        // words, so "3rd" keeps its small r.
        const bool starts_word = !p || (*p == '\'' && !(q && is_alphanumeric(*q))) ||
                                 (*p != '\'' && !is_alphanumeric(*p));
        if (starts_word)
            out += unicode_to_upper(text.substr(begin, pos - begin));
        else
            out += unicode_to_lower(text.substr(begin, pos - begin));
        q = p;
        p = c;
    }
    return out;
}

// The text of a line without its ending.
} // namespace

std::string map_case(std::string_view text, CaseVariant variant)
{
    switch (variant) {
    case CaseVariant::Upper:
        return unicode_to_upper(text);
    case CaseVariant::Lower:
        return unicode_to_lower(text);
    case CaseVariant::Title:
        break;
    }
    return title_case(text);
}

std::optional<HistoryEntry> transform_case(const Document& doc, CaseVariant variant)
{
    const SelRange selection = doc.selection;
    CharIndex start = selection.lower();
    CharIndex end = selection.upper();
    if (selection.is_caret()) {
        const CharSpan word = text_word_range_at(doc.text, selection.head);
        start = word.start;
        end = word.end;
    }
    const std::string original = text_slice_to_string(doc.text, start, end);
    if (selection.is_caret()) {
        std::size_t pos = 0;
        bool any = false;
        while (pos < original.size() && !any)
            any = is_alphanumeric(utf8_decode(original, pos));
        if (!any)
            return std::nullopt;
    }
    std::string mapped = map_case(original, variant);
    if (mapped == original)
        return std::nullopt;
    // Measured on the mapped text, since full mapping can change the length: "straße" has 6 chars
    // and "STRASSE" 7. It has to be read before mapped is moved into the edit.
    const CharIndex new_end = start + chars_of(mapped);
    // A caret keeps its index, held back to the end of a word that shrank; a selection keeps its
    // direction, so a head that came first still does.
    SelRange after;
    if (selection.is_caret())
        after = SelRange::caret(std::min(selection.head, new_end));
    else if (selection.head < selection.anchor)
        after = {new_end, start};
    else
        after = {start, new_end};
    std::vector<Edit> edits;
    edits.push_back({original, std::move(mapped), start});
    return entry_from_edits(doc, std::move(edits), after);
}

std::optional<HistoryEntry> transpose_letters(const Document& doc)
{
    if (!doc.selection.is_caret())
        return std::nullopt;
    const CharIndex caret = doc.selection.head;
    const LineCol at = text_char_to_line_col(doc.text, caret);
    CharIndex p = caret;
    // Away from the line end the caret first steps over the grapheme at it: for "ab|cd" p = 3, m =
    // 2 and b = 1, so the letters "b" and "c" swap and the caret ends at 3. At a line end p stays
    // put and the two graphemes before it swap.
    if (at.column < text_line_len_chars(doc.text, at.line))
        p = move_next_grapheme(doc.text, caret);
    const CharIndex m = move_prev_grapheme(doc.text, p);
    const CharIndex b = move_prev_grapheme(doc.text, m);
    // Equal positions mean the text start was reached with fewer than two graphemes before p.
    if (m == b)
        return std::nullopt;
    std::string a_text = text_slice_to_string(doc.text, b, m);
    std::string b_text = text_slice_to_string(doc.text, m, p);
    std::vector<Edit> edits;
    // Equal graphemes need no edit, but the caret still goes to p.
    if (a_text != b_text)
        edits.push_back({a_text + b_text, b_text + a_text, b});
    return entry_from_edits(doc, std::move(edits), SelRange::caret(p));
}

std::optional<HistoryEntry> sort_lines(const Document& doc, SortOrder order)
{
    const DocText& text = doc.text;
    auto [first, last] = selected_lines(text, doc.selection.anchor, doc.selection.head);
    if (first == last) {
        first = LineIndex(0);
        last = LineIndex(text_len_lines(text) - 1);
        // A document that ends in a line break has an empty last line; leaving it out keeps it
        // from being sorted in among the others.
        if (last > first && text_line_len_chars(text, last) == CharIndex(0))
            --last;
    }
    if (last <= first)
        return std::nullopt;
    const CharIndex start = text_line_to_char(text, first);
    const CharIndex end = text_line_to_char(text, last) + text_line_len_chars(text, last);
    const std::string block = text_slice_to_string(text, start, end);

    std::vector<std::string_view> contents;
    std::vector<std::string_view> breaks;
    // Contents and breaks go to parallel lists so that just the contents are reordered:
    // "c\r\nb\na" becomes "a\r\nb\nc".
    for (std::string_view piece : split_text_lines(block)) {
        std::size_t content = piece.size();
        while (content > 0 && (piece[content - 1] == '\n' || piece[content - 1] == '\r'))
            --content;
        contents.push_back(piece.substr(0, content));
        breaks.push_back(piece.substr(content));
    }
    // The last line may be empty (and then split into nothing).
    while (contents.size() < last.value() - first.value() + 1) {
        contents.emplace_back();
        breaks.emplace_back();
    }

    // The line is a view into block, which must outlive the sorted list.
    struct Keyed {
        std::string key;
        std::string_view line;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(contents.size());
    for (std::string_view line : contents)
        keyed.push_back({unicode_to_lower(line), line});
    // Lines that differ just in case compare with the larger bytes first, which puts "b" before
    // "B"; without this tie-break their order would depend on the input.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.key != b.key)
            return a.key < b.key;
        return a.line > b.line;
    });
    if (order == SortOrder::Descending)
        std::reverse(keyed.begin(), keyed.end());
    bool moved = false;
    for (std::size_t i = 0; i < keyed.size(); ++i)
        moved = moved || keyed[i].line != contents[i];
    if (!moved)
        return std::nullopt;

    std::string sorted;
    sorted.reserve(block.size());
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        sorted += keyed[i].line;
        sorted += breaks[i];
    }
    // A position keeps its line number and column, not its text, and the column is cut to the line
    // now there: column 3 of "abc" becomes 1 when "z" takes its place. Positions outside the block
    // stay valid because reordering leaves its total length unchanged.
    const auto map_position = [&](CharIndex pos) {
        const LineCol lc = text_char_to_line_col(text, pos);
        if (lc.line < first || lc.line > last)
            return pos;
        const std::size_t index = lc.line.value() - first.value();
        CharIndex line_start = start;
        for (std::size_t i = 0; i < index; ++i)
            line_start += chars_of(keyed[i].line) + chars_of(breaks[i]);
        return line_start + std::min(lc.column, chars_of(keyed[index].line));
    };
    const SelRange after{map_position(doc.selection.anchor), map_position(doc.selection.head)};
    std::vector<Edit> edits;
    edits.push_back({block, std::move(sorted), start});
    return entry_from_edits(doc, std::move(edits), after);
}

std::optional<HistoryEntry> trim_trailing_whitespace(const Document& doc)
{
    const DocText& text = doc.text;
    std::vector<Edit> edits;
    std::uint64_t removed = 0;
    const std::size_t lines = text_len_lines(text);
    for (std::size_t i = 0; i < lines; ++i) {
        const std::string content = text_line_to_string(text, LineIndex(i));
        std::size_t keep = content.size();
        while (keep > 0 && (content[keep - 1] == ' ' || content[keep - 1] == '\t'))
            --keep;
        if (keep == content.size())
            continue;
        // Spaces and tabs are one byte each, so bytes and chars agree in the trimmed tail.
        const CharIndex line_start = text_line_to_char(text, LineIndex(i));
        const CharIndex at = line_start + chars_of(std::string_view(content).substr(0, keep));
        // Edits apply one after another, so each start is lowered by the chars taken out before
        // it: after 3 were removed, a tail at 9 is addressed as 6.
        edits.push_back({content.substr(keep), std::string(), at - CharIndex(removed)});
        removed += content.size() - keep;
    }
    if (edits.empty())
        return std::nullopt;
    // Has to run before the edits are moved away in the return.
    const SelRange after = rebase_selection_over_edits(doc.selection, edits);
    return entry_from_edits(doc, std::move(edits), after);
}

} // namespace quorv::core
