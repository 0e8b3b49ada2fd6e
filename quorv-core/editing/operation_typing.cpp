/*
 * Turns typed text and the delete keys into history entries; the document is taken const and stays
 * as it is. A single typed char may step over an existing closer, wrap the selection or insert a
 * pair, with plain replacement as the fallback, and longer text is replaced plainly. Language
 * settings choose which chars take part, and AutoPairOptions can switch groups of them off at a
 * caret. Deletion asks the same questions about neighbouring chars as insertion, so both agree on
 * what an empty pair of quotes is.
 */
#include "quorv-core/editing/movement.h"
#include "quorv-core/editing/operation.h"
#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/lines.h"

#include <algorithm>
#include <array>

namespace quorv::core {

namespace {

struct Pair {
    char32_t open;
    char32_t close;
};

constexpr std::array<Pair, 7> typographic_pairs = {{
    {0x2018, 0x2019}, // ‘ ’
    {0x201C, 0x201D}, // “ ”
    {0x300A, 0x300B}, // 《 》
    {0x300C, 0x300D}, // 「 」
    {0x300E, 0x300F}, // 『 』
    {0x3010, 0x3011}, // 【 】
    {0xFF08, 0xFF09}, // （ ）
}};

bool is_quote(char32_t c)
{
    return c == '"' || c == '\'' || c == '`';
}
bool is_bracket(char32_t c)
{
    return c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}';
}
std::optional<char32_t> typographic_closer(char32_t c)
{
    for (const Pair& pair : typographic_pairs) {
        if (pair.open == c)
            return pair.close;
    }
    return std::nullopt;
}
bool is_typographic_closer(char32_t c)
{
    return std::any_of(typographic_pairs.begin(), typographic_pairs.end(),
                       [&](const Pair& pair) { return pair.close == c; });
}
bool is_typographic(char32_t c)
{
    return typographic_closer(c) || is_typographic_closer(c);
}

bool option_on(std::optional<bool> option)
{
    return option.value_or(true);
}

bool is_ascii_alnum(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A char after which a quote does not open a string: a letter, digit, "_" or the quote itself.
bool blocks_quote_pair(char32_t prev, char32_t quote)
{
    // The comparison with the quote itself keeps a third quote in a row from opening another pair.
    // Chars from 0x80 up go to the Unicode test, so é blocks a quote just as e does.
    return is_ascii_alnum(prev) || prev == '_' || prev == quote ||
           (prev >= 0x80 && unicode_is_alphanumeric(prev));
}

std::string text_of(char32_t c)
{
    std::string out;
    utf8_push(out, c);
    return out;
}

// Writes open, the selected text and close as one replacement. At a caret the inner text is empty,
// so the same code inserts a pair with the caret between. The new selection runs forward even if
// the old one ran backward: 8 to 4 becomes 5 to 9.
HistoryEntry wrap(const Document& doc, char32_t open, char32_t close)
{
    const CharIndex a = doc.selection.anchor;
    const CharIndex h = doc.selection.head;
    const CharIndex s = std::min(a, h);
    const std::string inner = text_slice_to_string(doc.text, s, std::max(a, h));
    HistoryEntry entry =
        entry_replace_range(doc, a, h, text_of(open) + inner + text_of(close), EntryKind::Other);
    entry.after_primary = {s + CharIndex(1), s + CharIndex(1) + chars_of(inner)};
    return entry;
}

// Records a caret move with no edits. The caller must have seen that the char after the caret is
// the one typed.
HistoryEntry type_over(const Document& doc)
{
    HistoryEntry entry;
    entry.before_primary = doc.selection;
    entry.after_primary = SelRange::caret(doc.selection.head + CharIndex(1));
    entry.time = doc_now(doc);
    entry.kind = EntryKind::Other;
    return entry;
}

bool quote_is_string_delimiter(const EditLanguage& language, char32_t q)
{
    return q == '"' || (q == '\'' && language.single_quote_strings) ||
           (q == '`' && language.backtick_strings);
}

} // namespace

// Tells whether a closer may be put in front of c; an empty c is the end of the text. The ASCII
// quotes are not in the list, which is why op_insert_text handles a bracket before a closing quote
// separately.
bool char_allows_auto_close(std::optional<char32_t> c)
{
    if (!c)
        return true;
    if (unicode_is_white_space(*c))
        return true;
    switch (*c) {
    case ')':
    case ',':
    case ':':
    case ';':
    case ']':
    case '}':
    // The list holds the closer of each row in typographic_pairs, along with ideographic and
    // fullwidth punctuation. A pair added there needs its closer here, or nothing will pair in
    // front of it.
    case 0x2019:
    case 0x201D:
    case 0x3001:
    case 0x3002:
    case 0x300B:
    case 0x300D:
    case 0x300F:
    case 0x3011:
    case 0xFF01:
    case 0xFF09:
    case 0xFF0C:
    case 0xFF1A:
    case 0xFF1B:
    case 0xFF1F:
        return true;
    default:
        return false;
    }
}

// Gives the char before pos, or nothing at the start of the text and after a string prefix;
// callers read both as a place where a quote may open. With prefix f, "(f" gives nothing, but in
// "(elf" the l before the f rules the prefix out and f is returned.
std::optional<char32_t> auto_pair_prev_char(const DocText& text, CharIndex pos,
                                            const EditLanguage& language)
{
    if (pos.value() == 0)
        return std::nullopt;
    const std::optional<char32_t> ch = text_char_at(text, pos - CharIndex(1));
    if (!ch || !is_ascii_alnum(*ch) || language.string_prefixes.empty())
        return ch;
    for (const std::string& prefix : language.string_prefixes) {
        const std::uint64_t len = chars_of(prefix).value();
        if (len > pos.value())
            continue;
        if (pos.value() > len) {
            const std::optional<char32_t> m = text_char_at(text, pos - CharIndex(len + 1));
            // A word char before the prefix makes it the tail of a longer word. From 0x80 up
            // anything but white space counts as such; 0x85 is the first white space in that
            // range.
            if (m && (lang_is_word_char(language, *m) || (*m >= 0x80 && *m <= 0x84) ||
                      (*m >= 0x85 && !unicode_is_white_space(*m))))
                continue;
        }
        const std::string before = text_slice_to_string(text, pos - CharIndex(len), pos);
        const bool same = std::equal(before.begin(), before.end(), prefix.begin(), prefix.end(),
                                     [](char a, char b) {
                                         auto lower = [](char c) {
                                             return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
                                         };
                                         return lower(a) == lower(b);
                                     });
        if (same)
            return std::nullopt;
    }
    return ch;
}

bool string_in_progress_at(const Document& doc, CharIndex caret, char32_t quote)
{
    const LineCol at = text_char_to_line_col(doc.text, caret);
    const CharIndex start = text_line_to_char(doc.text, at.line);
    const std::string line =
        text_slice_to_string(doc.text, start, start + text_line_len_chars(doc.text, at.line));
    if (line.size() > 10'000)
        return false;
    // The highlighter may have no answer; the count below then decides, and it handles double
    // quotes alone.
    if (doc.highlighter && quote_is_string_delimiter(doc.language, quote)) {
        if (const std::optional<bool> answer =
                doc.highlighter->quote_closes_string(doc.text, caret, quote))
            return *answer;
    }
    if (quote != '"')
        return false;
    // Count the unescaped double quotes before the caret on its line.
    std::size_t pos = 0;
    std::uint64_t index = 0;
    std::uint64_t quotes = 0;
    bool escaped = false;
    while (pos < line.size() && index < at.column.value()) {
        const char32_t c = utf8_next(line, pos);
        ++index;
        if (escaped) {
            escaped = false;
            continue;
        }
        if (c == '\\')
            escaped = true;
        else if (c == '"')
            ++quotes;
    }
    // In f("a the count before the caret is 1, so a string is open. In "a\"b the escaped quote is
    // skipped and the count is 1 as well.
    return quotes % 2 == 1;
}

std::optional<HistoryEntry> op_insert_text(const Document& doc, std::string_view text,
                                           AutoPairOptions pairs)
{
    const CharIndex a = doc.selection.anchor;
    const CharIndex h = doc.selection.head;
    const CharIndex s = std::min(a, h);
    const bool single = chars_of(text).value() == 1;
    // A char typed over a selection starts a typing run: the chars typed after it undo with it.
    const EntryKind kind = single ? EntryKind::Typing : EntryKind::Other;
    auto plain = [&] {
        return entry_replace_range(doc, a, h, text, kind);
    };
    if (!single)
        return plain();
    std::size_t pos = 0;
    const char32_t c = utf8_next(text, pos);
    // The char after the caret costs a look-up (a read in a large text); most typed chars
    // never ask for it, and typing at many cursors would pay it at every one.
    std::optional<std::optional<char32_t>> next_char;
    // The outer optional says whether the look-up was made and the inner one is empty at the end
    // of the text, so that result is kept as well.
    const auto n = [&] {
        if (!next_char)
            next_char = text_char_at(doc.text, h);
        return *next_char;
    };
    const EditLanguage& language = doc.language;
    std::optional<char32_t> p;
    if (is_quote(c))
        p = auto_pair_prev_char(doc.text, s, language);

    // The settings are asked at a caret, so a selection is wrapped even when they are off. Off
    // also means no stepping over: a ) typed before a ) is then inserted.
    if (a == h) {
        const std::optional<bool> gate = is_bracket(c)       ? pairs.brackets
                                         : is_quote(c)       ? pairs.quotes
                                         : is_typographic(c) ? pairs.typographic
                                                             : std::optional<bool>(true);
        if (!option_on(gate))
            return plain();
    }
    auto pair_rule = [&](char32_t close) -> HistoryEntry {
        if (a != h)
            return wrap(doc, c, close);
        const std::optional<char32_t> after = n();
        // A quote after the caret normally stops a bracket from pairing. If that quote closes a
        // string, as in f("a|") with the caret at the bar, the bracket is paired inside the
        // string.
        if (char_allows_auto_close(after) ||
            ((c == '(' || c == '[' || c == '{') && after && is_quote(*after) &&
             string_in_progress_at(doc, h, *after)))
            return wrap(doc, c, close);
        return plain();
    };
    auto surround_rule = [&]() -> HistoryEntry {
        if (a != h && std::find(language.surround.begin(), language.surround.end(), c) !=
                          language.surround.end())
            return wrap(doc, c, c);
        return plain();
    };
    auto quote_rule = [&]() -> HistoryEntry {
        if (a != h)
            return wrap(doc, c, c);
        if (!p)
            return pair_rule(c);
        if (blocks_quote_pair(*p, c))
            return plain();
        return pair_rule(c);
    };

    if (is_quote(c) || c == ')' || c == ']' || c == '}') {
        // Stepping over comes before the language checks and the look at the previous char, so
        // typing the closing quote of an empty pair moves past it instead of adding a third.
        if (a == h && n() == c)
            return type_over(doc);
        if (c == '"')
            return quote_rule();
        if (c == '\'')
            return language.single_quote_strings ? quote_rule() : plain();
        if (c == '`')
            return language.backtick_strings ? quote_rule() : plain();
        return surround_rule();
    }
    if (c == '(' || c == '[' || c == '{')
        return pair_rule(c == '(' ? ')' : c == '[' ? ']' : '}');
    if (const std::optional<char32_t> close = typographic_closer(c))
        return language.prose_pairs ? pair_rule(*close) : surround_rule();
    if (is_typographic_closer(c)) {
        if (language.prose_pairs && a == h && n() == c)
            return type_over(doc);
        return surround_rule();
    }
    return surround_rule();
}

bool caret_in_empty_pair(const Document& doc, CharIndex anchor, CharIndex head,
                         AutoPairOptions pairs)
{
    if (anchor != head || head.value() == 0)
        return false;
    const std::optional<char32_t> m = text_char_at(doc.text, head - CharIndex(1));
    const std::optional<char32_t> o = text_char_at(doc.text, head);
    if (!m || !o)
        return false;
    if ((is_bracket(*m) && !option_on(pairs.brackets)) ||
        (is_quote(*m) && !option_on(pairs.quotes)) ||
        (is_typographic(*m) && !option_on(pairs.typographic)))
        return false;
    if ((*m == '(' && *o == ')') || (*m == '[' && *o == ']') || (*m == '{' && *o == '}'))
        return true;
    // Opening and closing ASCII quotes look alike, so the chars around the pair decide, by the
    // tests quote_rule uses: the one before must not block and the one after must allow closing.
    // In a"" with the caret between the quotes, the a blocks and backspace removes one quote.
    auto fresh = [&](char32_t quote) {
        const CharIndex q = head - CharIndex(1);
        const std::optional<char32_t> b = auto_pair_prev_char(doc.text, q, doc.language);
        if (b && blocks_quote_pair(*b, quote))
            return false;
        return char_allows_auto_close(text_char_at(doc.text, q + CharIndex(2)));
    };
    if (*m == '"' && *o == '"')
        return fresh('"');
    if (*m == '\'' && *o == '\'')
        return doc.language.single_quote_strings && fresh('\'');
    if (*m == '`' && *o == '`')
        return doc.language.backtick_strings && fresh('`');
    if (doc.language.prose_pairs) {
        const std::optional<char32_t> close = typographic_closer(*m);
        return close && *close == *o;
    }
    return false;
}

// The cases are tried in order: empty pair, selection, word, indentation, then one grapheme. A
// word delete skips the pair test, so in ab() with the caret inside the brackets it leaves the
// closing one.
std::optional<HistoryEntry> op_delete_left(const Document& doc, bool word,
                                           const TransformContext& context, AutoPairOptions pairs)
{
    const CharIndex a = doc.selection.anchor;
    const CharIndex h = doc.selection.head;
    if (!word && caret_in_empty_pair(doc, a, h, pairs))
        return entry_delete_range(doc, a, h, h - CharIndex(1), h + CharIndex(1));
    if (a != h)
        return entry_delete_range(doc, a, h, std::min(a, h), std::max(a, h));
    if (word)
        return entry_delete_range(doc, a, h, move_word_left(doc.text, h), h);
    const LineCol at = text_char_to_line_col(doc.text, h);
    const std::uint64_t c = at.column.value();
    if (c >= 1) {
        const CharIndex line_start = text_line_to_char(doc.text, at.line);
        const std::string before = text_slice_to_string(doc.text, line_start, h);
        if (before.find_first_not_of(' ') == std::string::npos) {
            // At least 1, since an empty indent unit would otherwise make the modulo below divide
            // by zero.
            const std::uint64_t w =
                context.indent_unit == "\t"
                    ? 1
                    : std::max<std::uint64_t>(1, chars_of(context.indent_unit).value());
            // Goes back to the previous indent stop. With w = 4, column 6 gives 5 - 5 % 4 = 4, and
            // column 4 gives 3 - 3 = 0: the subtracted 1 keeps a caret on a stop from staying
            // there.
            return entry_delete_range(doc, a, h, line_start + CharIndex((c - 1) - (c - 1) % w), h);
        }
    }
    return entry_delete_range(doc, a, h, move_prev_grapheme(doc.text, h), h);
}

std::optional<HistoryEntry> op_delete_right(const Document& doc, bool word)
{
    const CharIndex a = doc.selection.anchor;
    const CharIndex h = doc.selection.head;
    if (a != h)
        return entry_delete_range(doc, a, h, std::min(a, h), std::max(a, h));
    // At the end of the text the grapheme step does not move, so the range handed on is empty.
    const CharIndex to = word ? move_word_right(doc.text, h) : move_next_grapheme(doc.text, h);
    return entry_delete_range(doc, a, h, h, to);
}

} // namespace quorv::core
