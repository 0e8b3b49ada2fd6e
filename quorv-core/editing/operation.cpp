/*
 * Computes the change that one editor action makes at the primary selection and returns it as a
 * HistoryEntry, leaving the document untouched. edit_op_transform is the entry point: it turns
 * away motions, undo and redo, gathers indentation, line ending and comment tokens in a
 * TransformContext, and then picks the operation by kind. For a few kinds the language found at
 * the selection first replaces the comment tokens. Enter, indenting and Tab are worked out here,
 * while the other operations are handed on with the same document and, where needed, the context.
 * The entry builders record removed text, selection before and after, and time, which undo relies
 * on.
 */
#include "quorv-core/editing/operation.h"

#include "quorv-core/editing/movement.h"
#include "quorv-core/editing/operation_language.h"
#include "quorv-core/editing/transform/comment.h"
#include "quorv-core/editing/transform/json.h"
#include "quorv-core/editing/transform/paste.h"
#include "quorv-core/editing/transform/text_case.h"
#include "quorv-core/editing/transform/unicode_escape.h"
#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/lines.h"
#include "quorv-core/text/unicode_tables.h"
#include "quorv-core/text/width.h"

#include <algorithm>

namespace quorv::core {

namespace {

bool is_blank(char32_t c)
{
    // Only space and tab count as indentation; other Unicode white space ends the run that
    // insert_newline copies.
    return c == ' ' || c == '\t';
}

// Gives one element per code point, so an index into the result can be compared with a char
// column. In "é(" the bracket is at index 1, though it is at byte 2.
std::vector<char32_t> decode(std::string_view text)
{
    std::vector<char32_t> out;
    std::size_t pos = 0;
    // utf8_next moves pos past the code point it reads, which is what ends the loop.
    while (pos < text.size())
        out.push_back(utf8_next(text, pos));
    return out;
}

std::string encode(std::span<const char32_t> chars)
{
    std::string out;
    for (char32_t c : chars)
        utf8_push(out, c);
    return out;
}

bool is_opener(char32_t c)
{
    return c == '(' || c == '[' || c == '{';
}

char32_t closer_of(char32_t c)
{
    // Anything other than '(' and '[' yields '}', so ask is_opener first, as insert_newline does.
    return c == '(' ? ')' : c == '[' ? ']' : '}';
}

// HTML elements that have no closing tag, so a new line after one must not go deeper. Keep the
// names in lower case: they are compared with a lower-cased name.
constexpr std::string_view void_elements[] = {"area",  "base",   "br",    "col",  "embed",
                                              "hr",    "img",    "input", "link", "meta",
                                              "param", "source", "track", "wbr"};

bool is_tag_name_char(char32_t c)
{
    // Dots, colons and dashes belong to the name, so "svg:rect" is read as one name. The Unicode
    // lookup is reached only from 0x80 up.
    return c == '-' || c == '.' || c == ':' || c == '_' || (c >= '0' && c <= '9') ||
           (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= 0x80 && unicode_is_alphanumeric(c));
}

char32_t ascii_lower(char32_t c)
{
    // Changes A to Z only; other letters must match exactly in a closing tag.
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

// Whether the text before the caret ends in an opening tag that is not closed later on the line.
bool opening_tag_deepens(std::span<const char32_t> before, std::span<const char32_t> after)
{
    // `before` ends with '>'.
    std::size_t lt = before.size() - 1;
    // Stops with lt just behind the nearest '<'. For "  <div>" it goes from 6 down to 3, and the
    // tag is the 7 - 1 - 3 = 3 chars "div". `before` must not be empty, or the size minus one
    // would wrap.
    while (lt > 0 && before[lt - 1] != '<')
        --lt;
    // There is no '<' on the line, so the '>' is a plain char, as in "a >".
    if (lt == 0)
        return false;
    const std::span<const char32_t> tag = before.subspan(lt, before.size() - 1 - lt);
    // Turns away "<>" and self-closing tags such as "<x/>".
    if (tag.empty() || tag.back() == '/')
        return false;
    // A tag must start with a letter, which excludes "</div>", "<!-- -->" and "<?xml ?>".
    const char32_t first = tag.front();
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') ||
          (first >= 0x80 && unicode_is_alphabetic(first))))
        return false;
    std::vector<char32_t> name;
    for (char32_t c : tag) {
        // The name ends at the first other char, so the tag `div class="a"` gives "div".
        if (!is_tag_name_char(c))
            break;
        name.push_back(ascii_lower(c));
    }
    const std::string name_text = encode(name);
    if (std::find(std::begin(void_elements), std::end(void_elements), name_text) !=
        std::end(void_elements))
        return false;
    // Search the rest of the line for "</" + name, letters compared lower-cased.
    for (std::size_t i = 0; i + 2 + name.size() <= after.size(); ++i) {
        // The loop bound leaves room for "</" and the whole name, so the index i + 2 + k below
        // stays inside `after`.
        if (after[i] != '<' || after[i + 1] != '/')
            continue;
        bool match = true;
        for (std::size_t k = 0; k < name.size() && match; ++k)
            match = ascii_lower(after[i + 2 + k]) == name[k];
        // The element is closed on the same line, as with the caret in "<b>|</b>", so the new line
        // keeps its depth.
        if (match)
            return false;
    }
    return true;
}

// Open bracket depth of the line before the caret, outside strings and line comments.
bool unclosed_bracket_before(std::span<const char32_t> before, const std::vector<char32_t>& token,
                             bool single_quote)
{
    // One count serves the three kinds of bracket. A closer with nothing open is ignored, so ")
    // f(" ends at 1 and not at 0.
    std::int64_t depth = 0;
    std::optional<char32_t> in_string;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const char32_t c = before[i];
        if (in_string) {
            // A backslash also skips the next char, so an escaped quote does not end the string.
            if (c == '\\')
                ++i;
            else if (c == *in_string)
                in_string.reset();
            continue;
        }
        // The rest of the line is a comment: "f(x) // (" ends with depth 0. The check for an empty
        // token is needed because an empty range equals anything and would stop the scan at the
        // first char.
        if (!token.empty() && i + token.size() <= before.size() &&
            std::equal(token.begin(), token.end(), before.begin() + static_cast<std::ptrdiff_t>(i)))
            break;
        // Without the flag an apostrophe is plain text; otherwise the one in "don't (" would open
        // a string and hide the bracket.
        if (c == '"' || c == '`' || (c == '\'' && single_quote))
            in_string = c;
        else if (c == '(' || c == '[' || c == '{')
            ++depth;
        else if ((c == ')' || c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return depth > 0;
}

} // namespace

std::string normalize_line_endings(std::string_view text, std::string_view ending)
{
    // Nothing to convert, so the text is copied in one go.
    if (ending == "\n" && text.find('\r') == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "\r\n" is taken as one ending; read as two chars it would give two line breaks. With
        // "\r\n" as the ending, "a\r\nb\rc\n" becomes "a\r\nb\r\nc\r\n". Working on bytes is fine
        // in UTF-8, where neither value occurs inside a longer sequence.
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += ending;
        } else if (text[i] == '\n') {
            out += ending;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

void transform_context_set_comments(TransformContext& context, const EditLanguage& language)
{
    // Cleared first because edit_op_transform calls this a second time for an embedded language;
    // one without block comments must not keep the pair of the document's language.
    context.block_pair.reset();
    context.line_token.reset();
    if (!language.block_comments.empty())
        context.block_pair = language.block_comments.front();
    if (!language.line_comments.empty())
        context.line_token = comment_token_spaced(language.line_comments.front());
}

TransformContext transform_context(const Document& doc, std::uint64_t tab_width)
{
    TransformContext context;
    transform_context_set_comments(context, doc.language);
    const IndentUnit unit = doc_indent_unit(doc);
    context.indent_unit = unit.spaces ? std::string(unit.width, ' ') : std::string("\t");
    context.line_ending = doc.line_ending == LineEnding::CrLf ? "\r\n"
                          : doc.line_ending == LineEnding::Cr ? "\r"
                                                              : "\n";
    context.indent_after = doc.language.indent_after;
    // Zero becomes 1, so operations given this context never see a tab width of zero.
    context.tab_width = tab_width == 0 ? 1 : tab_width;
    context.markup = doc.language.markup;
    context.single_quote_strings = doc.language.single_quote_strings;
    return context;
}

HistoryEntry entry_replace_range(const Document& doc, CharIndex anchor, CharIndex head,
                                 std::string_view text, EntryKind kind)
{
    // The selection may run backwards. With anchor 5, head 2 and the text "ab", chars 2 to 5 are
    // replaced and the caret lands at 4.
    const CharIndex start = std::min(anchor, head);
    const CharIndex end = std::max(anchor, head);
    HistoryEntry entry;
    entry.edits.push_back(
        Edit{start == end ? std::string() : text_slice_to_string(doc.text, start, end),
             std::string(text), start});
    // Keeps the direction of the selection, so undo can restore a backward one as it was.
    entry.before_primary = {anchor, head};
    // Counts chars, not bytes: "é" moves the caret by 1.
    entry.after_primary = SelRange::caret(start + chars_of(text));
    entry.time = doc_now(doc);
    entry.kind = kind;
    return entry;
}

HistoryEntry entry_from_edits(const Document& doc, std::vector<Edit> edits, SelRange after)
{
    HistoryEntry entry;
    entry.edits = std::move(edits);
    // Takes the selection from the document, unlike the two builders that receive anchor and head,
    // so use it only when the edits were computed from doc.selection.
    entry.before_primary = doc.selection;
    entry.after_primary = after;
    entry.time = doc_now(doc);
    entry.kind = EntryKind::Other;
    return entry;
}

std::optional<HistoryEntry> entry_delete_range(const Document& doc, CharIndex anchor,
                                               CharIndex head, CharIndex from, CharIndex to)
{
    // Reached for instance when there is nothing beside the caret to delete; no entry means no
    // undo step for it.
    if (from >= to)
        return std::nullopt;
    HistoryEntry entry;
    entry.edits.push_back(Edit{text_slice_to_string(doc.text, from, to), "", from});
    // The selection and the deleted range are separate: for a caret at 5 that deletes 4 to 5, undo
    // puts the caret back at 5, while the edit leaves it at 4.
    entry.before_primary = {anchor, head};
    entry.after_primary = SelRange::caret(from);
    entry.time = doc_now(doc);
    entry.kind = EntryKind::Other;
    return entry;
}

std::pair<LineIndex, LineIndex> selected_lines(const DocText& text, CharIndex anchor,
                                               CharIndex head)
{
    const LineCol lower = text_char_to_line_col(text, std::min(anchor, head));
    const LineCol upper = text_char_to_line_col(text, std::max(anchor, head));
    LineIndex last = upper.line;
    if (upper.line > lower.line && upper.column.value() == 0)
        last = LineIndex(last.value() - 1);
    return {lower.line, last};
}

HistoryEntry insert_newline(const Document& doc, CharIndex anchor, CharIndex head,
                            const TransformContext& context)
{
    const CharIndex start = std::min(anchor, head);
    const CharIndex end = std::max(anchor, head);
    const LineCol at = text_char_to_line_col(doc.text, start);
    const std::vector<char32_t> line = decode(text_line_to_string(doc.text, at.line));
    // The minimum keeps the column within the decoded line, since first() must not be asked for
    // more than the span holds.
    const std::span<const char32_t> before = std::span<const char32_t>(line).first(
        std::min<std::size_t>(at.column.value(), line.size()));
    // Only blanks left of the caret are copied. With the caret at column 2 of "    x", two are
    // copied and the two behind the caret move down, so x stays at column 4.
    std::string base;
    for (char32_t c : before) {
        if (!is_blank(c))
            break;
        utf8_push(base, c);
    }
    std::optional<char32_t> char_before;
    // Trailing white space is skipped, so "{  " still counts as ending in '{'. The condition tests
    // i before lowering it, which keeps the unsigned index from wrapping at 0.
    for (std::size_t i = before.size(); i-- > 0;) {
        if (!unicode_is_white_space(before[i])) {
            char_before = before[i];
            break;
        }
    }
    // The char after the selection's end, on its line (its ending included).
    const LineCol end_at = text_char_to_line_col(doc.text, end);
    const CharSpan end_line = doc_line_char_span(doc.text, end_at.line);
    const std::vector<char32_t> after =
        decode(text_slice_to_string(doc.text, std::max(end, end_line.start), end_line.end));
    std::optional<char32_t> char_after;
    for (char32_t c : after) {
        // The line ending is white space too, so at the end of a line char_after stays unset and
        // no split happens.
        if (!unicode_is_white_space(c)) {
            char_after = c;
            break;
        }
    }
    bool deeper = false;
    // The tests run in order and add one indent unit at most. After "f(a," the last char may not
    // be in indent_after, but the open bracket still indents. That second test is skipped for a
    // language without indent_after. The comment token loses its trailing blanks before the
    // search, so that "// " also finds "//x"; a token of blanks only becomes empty and is ignored.
    if (char_before && std::find(context.indent_after.begin(), context.indent_after.end(),
                                 *char_before) != context.indent_after.end()) {
        deeper = true;
    } else if (!context.indent_after.empty() &&
               unclosed_bracket_before(
                   before,
                   decode(context.line_token
                              ? std::string_view(*context.line_token)
                                    .substr(0, context.line_token->find_last_not_of(" \t") + 1)
                              : std::string_view()),
                   context.single_quote_strings)) {
        deeper = true;
    } else if (char_before == U'>' && context.markup) {
        // Drops white space after the '>', since opening_tag_deepens expects its text to end
        // there. char_before is '>', so one is found.
        std::size_t cut = before.size();
        while (cut > 0 && before[cut - 1] != '>')
            --cut;
        deeper = opening_tag_deepens(before.first(cut), after);
    }
    // With "{|}" the closer moves to a line of its own. This does not depend on `deeper`, so the
    // caret line may have the same indentation as the closer.
    const bool split = char_before && char_after && is_opener(*char_before) &&
                       closer_of(*char_before) == *char_after;
    std::string text = context.line_ending + base;
    if (deeper)
        text += context.indent_unit;
    // Taken before the closer's line is added, so the caret ends on the middle line. For "    {|}"
    // with "\n", a unit of four spaces and '{' in indent_after, the caret moves by 1 + 4 + 4 = 9
    // chars.
    const CharIndex caret = start + chars_of(text);
    if (split)
        text += context.line_ending + base;
    HistoryEntry entry = entry_replace_range(doc, anchor, head, text, EntryKind::Other);
    // entry_replace_range puts the caret behind the whole text, which after a split would be in
    // front of the closer.
    entry.after_primary = SelRange::caret(caret);
    return entry;
}

std::optional<HistoryEntry> indent_lines(const Document& doc, CharIndex anchor, CharIndex head,
                                         std::string_view unit)
{
    const auto [first, last] = selected_lines(doc.text, anchor, head);
    HistoryEntry entry;
    const CharIndex unit_chars = chars_of(unit);
    // Chars added so far. An edit's position counts the edits before it: for the lines "a" and "b"
    // and a unit of four spaces, the edits are at 0 and 2 + 4 = 6. They must therefore be applied
    // in this order.
    CharIndex shift(0);
    for (std::uint64_t line = first.value(); line <= last.value(); ++line) {
        // Blank lines are left alone and so gain no trailing white space.
        if (text_is_blank_line(text_line_to_string(doc.text, LineIndex(line))))
            continue;
        entry.edits.push_back(
            Edit{"", std::string(unit), text_line_to_char(doc.text, LineIndex(line)) + shift});
        shift += unit_chars;
    }
    entry.before_primary = {anchor, head};
    // Needs the finished edit list; the selection stays on its text instead of becoming a caret.
    entry.after_primary = rebase_selection_over_edits(entry.before_primary, entry.edits);
    entry.time = doc_now(doc);
    entry.kind = EntryKind::Other;
    return entry;
}

namespace {

// Upper limit, inclusive, up to which reformat_json allows treating the whole document at once.
constexpr std::uint64_t json_whole_document_bytes = 16 * 1024 * 1024;

// These kinds work with comment tokens or enablement, which can differ inside an embedded
// language. Other kinds skip the lookup and get the tokens of the document's language, so add a
// new kind here if it reads them.
bool uses_effective_language(ActionKind kind)
{
    return kind == ActionKind::Newline || kind == ActionKind::ToggleComment ||
           kind == ActionKind::InsertLineBreak || kind == ActionKind::InsertLine;
}

// The escape commands: the selection, or for a caret the whole text when the command asks.
std::optional<HistoryEntry> convert_escapes(const Document& doc, const EditorAction& action)
{
    const SelRange selection = doc.selection;
    // A selection is converted whatever the scope says; the scope only decides whether a caret
    // means nothing or the whole text.
    if (selection.is_caret() && action.scope == EscapeScope::Selection)
        return std::nullopt;
    const CharIndex start = selection.is_caret() ? CharIndex(0) : selection.lower();
    const CharIndex end = selection.is_caret() ? text_len_chars(doc.text) : selection.upper();
    const std::string range = text_slice_to_string(doc.text, start, end);
    // `start` goes along because `range` is a copy that begins at 0, while edits need document
    // offsets. The clock is dereferenced, so doc.clock must be set.
    return action.kind == ActionKind::UnescapeUnicode
               ? unescape_unicode(range, start, selection, *doc.clock)
               : escape_unicode(range, start, selection, *doc.clock);
}

std::optional<HistoryEntry> reformat_json(const Document& doc, const EditorAction& action,
                                          const TransformContext& context)
{
    JsonReformatRequest request;
    request.layout = action.layout;
    request.indent_unit = context.indent_unit;
    request.line_ending = context.line_ending;
    // Null when the text is not held as a rope; the whole-document mode is then off whatever the
    // size.
    const Rope* rope = doc.text.find_rope();
    request.whole_document =
        rope != nullptr && rope->len_bytes().value() <= json_whole_document_bytes
            ? JsonWholeDocument::Yes
            : JsonWholeDocument::No;
    JsonReformatResult result = json_reformat_range(doc.text, doc.selection.anchor,
                                                    doc.selection.head, request, *doc.clock);
    if (!result)
        return std::nullopt;
    return std::move(*result);
}

std::optional<HistoryEntry> toggle_comment_at(const Document& doc, const EffectiveLanguage& pre,
                                              const TransformContext& context)
{
    if (!pre.enabled)
        return std::nullopt;
    std::optional<HistoryEntry> entry =
        toggle_comment(doc.text, pre.working.anchor, pre.working.head, context, doc_now(doc));
    // The toggle ran on pre.working, which may differ from the user's selection. The entry must
    // hold the real one, or undo would select something else, so it is put back and carried over
    // the edits.
    if (entry && pre.working != doc.selection) {
        entry->before_primary = doc.selection;
        entry->after_primary = rebase_selection_over_edits(doc.selection, entry->edits);
    }
    return entry;
}

} // namespace

bool action_is_motion(ActionKind kind)
{
    switch (kind) {
    case ActionKind::Left:
    case ActionKind::Right:
    case ActionKind::Up:
    case ActionKind::Down:
    case ActionKind::PageUp:
    case ActionKind::PageDown:
    case ActionKind::Home:
    case ActionKind::End:
    case ActionKind::LineStart:
    case ActionKind::LineEnd:
    case ActionKind::DocumentStart:
    case ActionKind::DocumentEnd:
    case ActionKind::SelectAll:
    case ActionKind::JumpToBracket:
    case ActionKind::ExpandSelection:
    case ActionKind::ShrinkSelection:
        return true;
    // A kind not listed counts as no motion, and action_is_text_edit then takes it for an edit. A
    // new motion must be added above.
    default:
        return false;
    }
}

bool action_is_text_edit(ActionKind kind)
{
    return !action_is_motion(kind) && kind != ActionKind::Undo && kind != ActionKind::Redo;
}

std::optional<HistoryEntry> edit_op_transform(const Document& doc, const EditorAction& action,
                                              std::uint64_t tab_width, AutoPairOptions pairs)
{
    const CharIndex anchor = doc.selection.anchor;
    const CharIndex head = doc.selection.head;
    if (!action_is_text_edit(action.kind))
        return std::nullopt;
    TransformContext context = transform_context(doc, tab_width);
    EffectiveLanguage pre;
    // Set for kinds that skip the language lookup, so `pre` holds the selection in either case.
    pre.working = doc.selection;
    if (uses_effective_language(action.kind)) {
        pre = effective_language_at_selection(doc, anchor, head);
        // Only the comment tokens change; indentation and line ending remain those of the
        // document.
        if (pre.embedded)
            transform_context_set_comments(context, *pre.embedded);
    }
    switch (action.kind) {
    case ActionKind::InsertText:
        // Incoming text gets the document's line ending first, so typing or pasting does not mix
        // endings.
        return op_insert_text(doc, normalize_line_endings(action.text, context.line_ending), pairs);
    case ActionKind::PasteText:
        return paste_text(doc, normalize_line_endings(action.text, context.line_ending));
    case ActionKind::PasteLines:
        return paste_lines(doc, normalize_line_endings(action.text, context.line_ending));
    case ActionKind::DropText:
        return drop_text(doc, action.drop, action.target);
    case ActionKind::ToggleComment:
        return toggle_comment_at(doc, pre, context);
    case ActionKind::TransformCase:
        switch (action.case_variant) {
        case CaseVariant::Upper:
        case CaseVariant::Lower:
        case CaseVariant::Title:
            return transform_case(doc, action.case_variant);
        }
        // Reached only for a value outside the three variants; without a default above, a compiler
        // can warn when a new variant is not handled.
        return std::nullopt;
    case ActionKind::TransposeLetters:
        return transpose_letters(doc);
    case ActionKind::SortLines:
        return sort_lines(doc, action.order);
    case ActionKind::TrimTrailingWhitespace:
        return trim_trailing_whitespace(doc);
    case ActionKind::UnescapeUnicode:
    case ActionKind::EscapeUnicode:
        return convert_escapes(doc, action);
    case ActionKind::ReformatJson:
        return reformat_json(doc, action, context);
    case ActionKind::Newline:
        return insert_newline(doc, anchor, head, context);
    case ActionKind::InsertLineBreak: {
        HistoryEntry entry = insert_newline(doc, anchor, head, context);
        // Same edit as Enter, but the caret stays in front of the break: "ab|cd" becomes "ab|"
        // with "cd" on the next line.
        entry.after_primary = SelRange::caret(std::min(anchor, head));
        return entry;
    }
    case ActionKind::DeleteLeft:
        return op_delete_left(doc, action.step == StepUnit::Word, context, pairs);
    case ActionKind::DeleteRight:
        return op_delete_right(doc, action.step == StepUnit::Word);
    case ActionKind::Tab: {
        // Any selection, even within one line, indents its lines instead of being replaced.
        if (anchor != head)
            return indent_lines(doc, anchor, head, context.indent_unit);
        if (context.indent_unit == "\t")
            return entry_replace_range(doc, anchor, head, "\t", EntryKind::Other);
        const std::uint64_t w = std::max<std::uint64_t>(1, chars_of(context.indent_unit).value());
        const LineCol at = text_char_to_line_col(doc.text, head);
        const TextLine line = text_line(doc.text, at.line);
        // Uses the display column, as a tab earlier on the line takes several columns but is one
        // char.
        const std::uint64_t column = slice_display_column(text_line_as_rope_slice(line),
                                                          at.column.value(), context.tab_width);
        // Fills up to the next multiple of w. With w = 4, column 5 gets 4 - 1 = 3 spaces and
        // column 4 gets a full 4, so at least one space is inserted.
        return entry_replace_range(doc, anchor, head, std::string(w - column % w, ' '),
                                   EntryKind::Other);
    }
    case ActionKind::IndentLines:
        return indent_lines(doc, anchor, head, context.indent_unit);
    case ActionKind::DeleteAllLeft:
    case ActionKind::DeleteAllRight:
    case ActionKind::OutdentLines:
    case ActionKind::DeleteLine:
    case ActionKind::MoveLines:
    case ActionKind::CopyLines:
    case ActionKind::InsertLine:
    case ActionKind::JoinLines:
        return op_line_operation(doc, action, context);
    // The named kinds that pass the check at the top have a case above, so this answers only for
    // values outside the enum's list.
    default:
        return std::nullopt;
    }
}

} // namespace quorv::core
