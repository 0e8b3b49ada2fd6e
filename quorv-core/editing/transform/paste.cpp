/*
 * Builds the history entries for pastes and drops; the document comes in by const reference and is
 * not changed here. A paste offers its text to the re-indenter together with what stands before
 * the selection on its line, and uses the text as given when that declines. Whole-line pastes and
 * drops write their edits themselves, with starts counted in chars and, for a move, in the text
 * left by the removal.
 */
#include "quorv-core/editing/transform/paste.h"

#include "quorv-core/diff/line_diff.h"
#include "quorv-core/editing/edit.h"
#include "quorv-core/editing/operation.h"

#include <algorithm>
#include <string>
#include <vector>

namespace quorv::core {

namespace {

std::size_t leading_blanks(std::string_view text)
{
    std::size_t n = 0;
    while (n < text.size() && (text[n] == ' ' || text[n] == '\t'))
        ++n;
    return n;
}

bool is_blank_piece(std::string_view piece)
{
    const std::size_t n = leading_blanks(piece);
    return n == piece.size() || piece[n] == '\n' || piece[n] == '\r';
}

// The re-indented text, or nothing when re-indentation does not apply.
std::optional<std::string> reindent(std::string_view text, std::string_view prefix)
{
    // The prefix has to be non-empty and purely spaces and tabs, so a caret at column 0 or behind
    // a word takes the text as it is.
    if (prefix.empty() || leading_blanks(prefix) != prefix.size())
        return std::nullopt;
    if (text.find_first_of("\r\n") == std::string_view::npos)
        return std::nullopt;
    const std::vector<std::string_view> pieces = split_text_lines(text);
    if (pieces.empty() || (pieces[0][0] != ' ' && pieces[0][0] != '\t'))
        return std::nullopt;
    std::optional<std::string_view> common;
    for (std::string_view piece : pieces) {
        if (is_blank_piece(piece))
            continue;
        const std::string_view blanks = piece.substr(0, leading_blanks(piece));
        if (!common) {
            common = blanks;
            continue;
        }
        // The four-iterator form stops at the shorter range, so a line indented less than the ones
        // before it just shortens the common part. A tab and a space do not match.
        const auto mismatch =
            std::mismatch(common->begin(), common->end(), blanks.begin(), blanks.end());
        common = common->substr(0, static_cast<std::size_t>(mismatch.first - common->begin()));
    }
    if (!common)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() + pieces.size() * prefix.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string_view piece = pieces[i];
        // Blank lines took no part in the common indentation and keep just their line break.
        if (is_blank_piece(piece)) {
            out += piece.substr(leading_blanks(piece));
        } else if (piece.starts_with(*common)) {
            // The first piece lands behind the prefix already in the document. With a tab as
            // prefix, "    if a:\n        b\n" has four spaces in common and becomes "if a:\n", a
            // tab, then "    b\n".
            if (i > 0)
                out += prefix;
            out += piece.substr(common->size());
        } else {
            out += piece;
        }
    }
    return out;
}

} // namespace

HistoryEntry paste_text(const Document& doc, std::string_view text)
{
    const SelRange selection = doc.selection;
    const LineCol at = text_char_to_line_col(doc.text, selection.lower());
    const CharIndex line_start = text_line_to_char(doc.text, at.line);
    const std::string prefix = text_slice_to_string(doc.text, line_start, line_start + at.column);
    if (auto reindented = reindent(text, prefix))
        return entry_replace_range(doc, selection.anchor, selection.head, *reindented,
                                   EntryKind::Other);
    return entry_replace_range(doc, selection.anchor, selection.head, text, EntryKind::Other);
}

HistoryEntry paste_lines(const Document& doc, std::string_view text)
{
    const SelRange selection = doc.selection;
    const LineIndex line = text_char_to_line(doc.text, selection.head);
    HistoryEntry entry;
    entry.edits.push_back({std::string(), std::string(text), text_line_to_char(doc.text, line)});
    entry.before_primary = selection;
    // The insertion lies at or before the head, so the head moves by its length: 2 chars put in at
    // line start 4 take a head at 5 to 7.
    entry.after_primary = SelRange::caret(selection.head + chars_of(text));
    entry.time = doc_now(doc);
    entry.kind = EntryKind::Other;
    return entry;
}

std::optional<HistoryEntry> drop_text(const Document& doc, DropMode mode, CharIndex target)
{
    const SelRange selection = doc.selection;
    const CharIndex s = selection.lower();
    const CharIndex e = selection.upper();
    if (selection.is_caret() || target > text_len_chars(doc.text))
        return std::nullopt;
    if (mode == DropMode::Move && s <= target && target <= e)
        return std::nullopt;
    if (mode == DropMode::Copy && s < target && target < e)
        return std::nullopt;
    const std::string moved = text_slice_to_string(doc.text, s, e);
    const CharIndex length = chars_of(moved);
    HistoryEntry entry;
    CharIndex at = target;
    if (mode == DropMode::Move) {
        // The removal comes first, so a target behind the selection shifts left: with "ab"
        // selected in "ab cd" and target 5, the insertion goes to 5 - 2 = 3. A target before the
        // selection keeps its index.
        entry.edits.push_back({moved, std::string(), s});
        if (target > e)
            at = target - length;
    }
    entry.edits.push_back({std::string(), moved, at});
    entry.before_primary = selection;
    entry.after_primary = {at, at + length};
    entry.time = doc_now(doc);
    entry.kind = EntryKind::Other;
    return entry;
}

} // namespace quorv::core
