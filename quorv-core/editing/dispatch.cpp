/*
 * Turns an editor action into a change of the document. `doc_apply_action` hands the action to
 * `cursors_apply_motion`, while `action_apply_single` does the work for the primary: vertical
 * moves first, then caret motions, expansion, shrinking and history steps, and what remains
 * becomes a history entry that is applied as a transaction. `doc_caret_motion` computes a new
 * range without storing it. Expansion gathers candidate ranges from words, strings, brackets and
 * lines, takes the smallest that encloses the selection, and keeps its steps in `doc.expand_stack`
 * so that shrinking can retrace them.
 */
#include "quorv-core/editing/dispatch.h"

#include "quorv-core/editing/movement.h"
#include "quorv-core/editing/multi_cursor.h"
#include "quorv-core/editing/rows.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/editing/vertical.h"
#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/lines.h"
#include "quorv-core/text/width.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace quorv::core {

namespace {

// `bracket_candidates` spends this allowance over its whole outward walk; a jump to a bracket
// passes it in full to a single search.
constexpr std::uint64_t bracket_budget = 1'000'000;

// Stops before the line ending; `doc_line_char_span` gives the end that includes it.
CharIndex line_end_of(const DocText& text, LineIndex line)
{
    return text_line_to_char(text, line) + text_line_len_chars(text, line);
}

// ASCII is settled by plain comparisons; the Unicode lookup runs for 0x80 and above.
bool is_word_like(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           (c >= 0x80 && unicode_is_alphanumeric(c));
}

// A half-open range of char offsets: `end` is the offset just after the last char.
struct Candidate {
    CharIndex start;
    CharIndex end;
};

// Scans the line from its start, because whether a quote opens or closes depends on the quotes
// before it. With the caret at 12 in `    x = f("ab cd");` the quotes sit at 10 and 16, which adds
// 11 to 16 for the content and 10 to 17 with the quotes. A string still open at the line's end
// adds nothing.
void string_candidates(const DocText& text, CharIndex start, CharIndex end,
                       std::vector<Candidate>& out)
{
    const LineIndex line = text_char_to_line(text, start);
    if (text_char_to_line(text, end) != line)
        return;
    const CharIndex line_start = text_line_to_char(text, line);
    const std::string line_text = text_slice_to_string(text, line_start, line_end_of(text, line));
    // Decoded to code points so that an index is also a char offset from the line's start; byte
    // positions would drift after the first non-ASCII char.
    std::vector<char32_t> chars;
    for (std::size_t pos = 0; pos < line_text.size();)
        chars.push_back(utf8_next(line_text, pos));
    std::optional<char32_t> quote;
    std::size_t open = 0;
    const std::uint64_t s = (start - line_start).value();
    const std::uint64_t e = (end - line_start).value();
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (quote) {
            if (c == '\\') {
                // Skips the char after a backslash, so an escaped quote does not close the string.
                ++i;
            } else if (c == *quote) {
                // The quotes count as part of the string, so a selection that reaches them still
                // matches; `expand_selection` later drops a candidate that would not grow it.
                if (open <= s && i + 1 >= e) {
                    out.push_back({line_start + CharIndex(open + 1), line_start + CharIndex(i)});
                    out.push_back({line_start + CharIndex(open), line_start + CharIndex(i + 1)});
                }
                quote.reset();
            }
            continue;
        }
        // An apostrophe after a word char, as in `don't`, does not open a string; the other two
        // quotes do so regardless of what precedes them.
        const bool after_word = i > 0 && is_word_like(chars[i - 1]);
        if (c == '"' || c == '`' || (c == '\'' && !after_word)) {
            quote = c;
            open = i;
        }
    }
}

// Walks outward from the selection's start, one opening bracket at a time, until a pair reaches
// the selection's end. In `(a [b] c)` with `b] c` selected, the square pair closes too early, so
// the walk goes on from its opener to the round pair.
void bracket_candidates(const DocText& text, CharIndex start, CharIndex end,
                        std::vector<Candidate>& out)
{
    std::uint64_t budget = bracket_budget;
    CharIndex from = start;
    while (budget > 0) {
        const std::optional<CharIndex> opener = text_enclosing_open_bracket(text, from);
        if (!opener)
            return;
        const std::optional<BracketMatch> match =
            text_bracket_match(text, *opener + CharIndex(1), budget);
        if (!match)
            return;
        const CharIndex a = std::min(match->bracket, match->match);
        const CharIndex b = std::max(match->bracket, match->match);
        // Charges the pair's width, stopping at 0 because the unsigned subtraction would wrap. The
        // test below still runs, so a pair that uses up the budget is accepted if it encloses the
        // selection.
        budget = b.value() - a.value() >= budget ? 0 : budget - (b.value() - a.value());
        if (a == *opener && b >= end) {
            out.push_back({a + CharIndex(1), b});
            out.push_back({a, b + CharIndex(1)});
            return;
        }
        if (opener->value() == 0)
            return;
        from = *opener;
    }
}

void expand_selection(Document& doc)
{
    const CharIndex anchor = doc.selection.anchor;
    const CharIndex head = doc.selection.head;
    // The recorded steps hold only while the selection is still the result of the last one; once
    // it was changed by other means, shrinking must not jump back to them.
    if (!doc.expand_stack.empty()) {
        const ExpandStep& top = doc.expand_stack.back();
        if (top.start != anchor || top.end != head)
            doc.expand_stack.clear();
    }
    const CharIndex start = std::min(anchor, head);
    const CharIndex end = std::max(anchor, head);
    const DocText& text = doc.text;
    std::vector<Candidate> candidates;
    if (anchor == head) {
        // The run at a caret may be blanks or punctuation; it is offered only when it holds a word
        // char.
        const CharSpan word = text_word_range_at(text, anchor);
        const std::string word_text = text_slice_to_string(text, word.start, word.end);
        bool has_word_char = false;
        for (std::size_t pos = 0; pos < word_text.size() && !has_word_char;)
            has_word_char = is_word_like(utf8_next(word_text, pos));
        if (has_word_char)
            candidates.push_back({word.start, word.end});
    }
    string_candidates(text, start, end, candidates);
    bracket_candidates(text, start, end, candidates);
    const LineIndex l1 = text_char_to_line(text, start);
    const LineIndex l2 = text_char_to_line(text, end);
    const CharIndex l1_start = text_line_to_char(text, l1);
    const TextLine first_line = text_line(text, l1);
    const CharIndex first_non_blank =
        l1_start +
        std::min(CharIndex(slice_leading_blank_count(text_line_as_rope_slice(first_line))),
                 text_line_len_chars(text, l1));
    // The fallbacks widen step by step: the touched lines without the first one's indentation, the
    // same lines from column 0, those with the last line's ending, and the whole text.
    candidates.push_back({first_non_blank, line_end_of(text, l2)});
    candidates.push_back({l1_start, line_end_of(text, l2)});
    candidates.push_back({l1_start, doc_line_char_span(text, l2).end});
    candidates.push_back({CharIndex(0), text_len_chars(text)});

    std::optional<Candidate> chosen;
    for (const Candidate& c : candidates) {
        // An equal range is refused, so an expansion has to grow the selection. For a caret at 2
        // on the empty line of `a\n\nb`, the two text candidates are 2 to 2 and drop out, leaving
        // 2 to 3 with the ending.
        const bool contains =
            c.start <= start && c.end >= end && !(c.start == start && c.end == end);
        if (!contains)
            continue;
        if (!chosen || (c.end - c.start) < (chosen->end - chosen->start))
            chosen = c;
    }
    // Nothing is larger when the whole text is selected; the stack stays as it is, so shrinking
    // still works from here.
    if (!chosen)
        return;
    // Records the range to go back to, with its direction, and the one being set, which later
    // calls compare with the selection.
    doc.expand_stack.push_back({anchor, head, chosen->start, chosen->end});
    doc.selection = {chosen->start, chosen->end};
}

void shrink_selection(Document& doc)
{
    if (doc.expand_stack.empty())
        return;
    const ExpandStep step = doc.expand_stack.back();
    doc.expand_stack.pop_back();
    // A step is taken back only if the selection is still what it produced; otherwise the older
    // steps belong to a broken chain and go as well.
    if (step.start == doc.selection.anchor && step.end == doc.selection.head)
        doc.selection = {step.anchor, step.head};
    else
        doc.expand_stack.clear();
}

/// The soft-wrapped row of its line that holds the caret; none when the line is not wrapped.
std::optional<WrapRowSpan> caret_wrap_row(const Document& doc, LineIndex line, CharIndex start,
                                          CharIndex caret)
{
    if (!doc.fold_layout.wrap || wrap_find_line(doc.fold_layout, line.value()) == nullptr)
        return std::nullopt;
    const std::uint64_t column = (caret - start).value();
    return wrap_row_span(doc, line.value(), wrap_row_of_column(doc, line.value(), column));
}

} // namespace

// A caret just after a word belongs to that word: in `ab cd` position 2 gives 0 to 2 and position
// 3 gives 3 to 5. The class of the chosen char decides the run, so between two blanks the answer
// is the run of blanks. An empty line gives an empty range at `pos`.
CharSpan text_word_range_at(const DocText& text, CharIndex pos)
{
    const LineCol at = text_char_to_line_col(text, pos);
    const CharIndex start = text_line_to_char(text, at.line);
    const std::string line = text_slice_to_string(text, start, line_end_of(text, at.line));
    std::vector<char32_t> chars;
    for (std::size_t p = 0; p < line.size();)
        chars.push_back(utf8_next(line, p));
    if (chars.empty())
        return {pos, pos};
    std::size_t i = std::min<std::size_t>(at.column.value(), chars.size());
    const bool before_is_word = i > 0 && char_word_class(chars[i - 1]) == CharClass::Word;
    // Steps back one char at the line's end, where there is no char to classify, and where a word
    // has just ended.
    if (i == chars.size() ||
        (before_is_word && (char_word_class(chars[i]) == CharClass::Space ||
                            char_word_class(chars[i]) == CharClass::Punctuation))) {
        if (i == 0)
            return {pos, pos};
        --i;
    }
    const CharClass cls = char_word_class(chars[i]);
    std::size_t lo = i;
    std::size_t hi = i + 1;
    while (lo > 0 && char_word_class(chars[lo - 1]) == cls)
        --lo;
    while (hi < chars.size() && char_word_class(chars[hi]) == cls)
        ++hi;
    return {start + CharIndex(lo), start + CharIndex(hi)};
}

SelRange doc_caret_motion(const Document& doc, const EditorAction& action)
{
    const DocText& text = doc.text;
    const SelRange sel = doc.selection;
    const CharIndex length = text_len_chars(text);
    const bool horizontal = action.kind == ActionKind::Left || action.kind == ActionKind::Right;
    const bool word = horizontal && action.step == StepUnit::Word;
    const bool extend = action.select == Select::Extend;
    // Extending keeps the anchor and moves the head; otherwise both land on the new place.
    auto moved = [&](CharIndex head) {
        return SelRange{extend ? sel.anchor : head, head};
    };
    switch (action.kind) {
    case ActionKind::Left:
        // Without extending, a selection collapses to the edge on that side and goes no further,
        // even for a word step: 2 to 5 becomes a caret at 2, or at 5 for Right.
        if (!extend && !sel.is_caret())
            return SelRange::caret(sel.lower());
        return moved(word ? move_word_left(text, sel.head) : move_prev_grapheme(text, sel.head));
    case ActionKind::Right:
        if (!extend && !sel.is_caret())
            return SelRange::caret(sel.upper());
        return moved(word ? move_word_right(text, sel.head) : move_next_grapheme(text, sel.head));
    // Unlike Home, this ignores soft wrapping and indentation.
    case ActionKind::LineStart:
        return moved(text_line_to_char(text, text_char_to_line(text, sel.head)));
    case ActionKind::Home: {
        const LineIndex line = text_char_to_line(text, sel.head);
        const CharIndex start = text_line_to_char(text, line);
        // On a continuation row of a soft-wrapped line Home goes to that row's start first.
        if (const std::optional<WrapRowSpan> row = caret_wrap_row(doc, line, start, sel.head);
            row && row->start > 0 && start + CharIndex(row->start) != sel.head)
            return moved(start + CharIndex(row->start));
        const TextLine line_value = text_line(text, line);
        const CharIndex first =
            start +
            std::min(CharIndex(slice_leading_blank_count(text_line_as_rope_slice(line_value))),
                     text_line_len_chars(text, line));
        // Toggles: from the first non-blank to column 0, from elsewhere to the first non-blank.
        return moved(sel.head == first ? start : first);
    }
    case ActionKind::End: {
        // Before the last row of a soft-wrapped line End goes to the end of the caret's row.
        const LineIndex line = text_char_to_line(text, sel.head);
        const CharIndex start = text_line_to_char(text, line);
        if (const std::optional<WrapRowSpan> row = caret_wrap_row(doc, line, start, sel.head);
            row && !row->last)
            return moved(start + CharIndex(row->end));
        return moved(line_end_of(text, line));
    }
    case ActionKind::LineEnd:
        return moved(line_end_of(text, text_char_to_line(text, sel.head)));
    case ActionKind::DocumentStart:
        return moved(CharIndex(0));
    case ActionKind::DocumentEnd:
        return moved(length);
    case ActionKind::SelectAll:
        return {CharIndex(0), length};
    case ActionKind::JumpToBracket: {
        const std::optional<BracketMatch> match =
            text_bracket_match(text, sel.head, bracket_budget);
        // Without a match the selection is kept as it is, not collapsed to a caret.
        return match ? moved(match->match) : sel;
    }
    default:
        return sel;
    }
}

void doc_apply_action(Document& doc, EditorAction action, std::uint64_t count,
                      std::uint64_t tab_width, AutoPairOptions pairs)
{
    cursors_apply_motion(doc, action, count, tab_width, pairs);
}

void action_apply_single(Document& doc, const EditorAction& action, std::uint64_t count,
                         std::uint64_t tab_width, AutoPairOptions pairs)
{
    const std::uint64_t tab = tab_width == 0 ? 1 : tab_width;
    switch (action.kind) {
    case ActionKind::Up:
    case ActionKind::Down:
    case ActionKind::PageUp:
    case ActionKind::PageDown: {
        // `count` matters for pages alone: 0 is taken as 1, and Up or Down moves one row whatever
        // it holds. The value is signed because moving up negates it.
        const auto pages = static_cast<std::int64_t>(count == 0 ? 1 : count);
        const std::int64_t delta = action.kind == ActionKind::Up       ? -1
                                   : action.kind == ActionKind::Down   ? 1
                                   : action.kind == ActionKind::PageUp ? -pages
                                                                       : pages;
        // Returns before the reset below, since a run of vertical moves has to keep its goal
        // column while it passes shorter lines.
        doc_vertical_move(doc, delta, action.select == Select::Extend, tab);
        return;
    }
    default:
        break;
    }
    doc.motion_column.reset();
    switch (action.kind) {
    case ActionKind::Left:
    case ActionKind::Right:
    case ActionKind::Home:
    case ActionKind::End:
    case ActionKind::LineStart:
    case ActionKind::LineEnd:
    case ActionKind::DocumentStart:
    case ActionKind::DocumentEnd:
    case ActionKind::SelectAll:
    case ActionKind::JumpToBracket: {
        const SelRange next = doc_caret_motion(doc, action);
        doc_set_primary_selection(doc, next.anchor, next.head);
        return;
    }
    case ActionKind::ExpandSelection:
        expand_selection(doc);
        return;
    case ActionKind::ShrinkSelection:
        shrink_selection(doc);
        return;
    case ActionKind::Undo:
        doc_undo(doc);
        return;
    case ActionKind::Redo:
        doc_redo(doc);
        return;
    default:
        break;
    }
    // An absent entry means there is nothing to apply, so no transaction is made.
    std::optional<HistoryEntry> entry = edit_op_transform(doc, action, tab, pairs);
    if (entry)
        doc_apply_transaction(doc, std::move(*entry), ForceMerge::No);
}

} // namespace quorv::core
