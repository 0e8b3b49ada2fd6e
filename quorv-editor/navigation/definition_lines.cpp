/*
 * Decides which lines of a document define a name. definition_candidates reads the rope line by
 * line, drops lines without the name by a plain substring search and hands the rest to
 * definition_line_hit. That function gets the regex match and the checks on the line itself from
 * definition_match_line, then, depending on the mode of the matching pattern, looks at the lines
 * above. The hits that survive are filtered together at the end by the kind of token at their
 * positions.
 */
#include "quorv-editor/navigation/definition_lines.h"

#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/lines.h"
#include "quorv-core/text/unicode_tables.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/document/rope_line_reader.h"
#include "quorv-editor/navigation/token_kinds.h"
#include "quorv-editor/symbols/symbol_patterns.h"
#include "quorv-editor/symbols/text_chars.h"
#include "quorv-syntax/ascii.h"

#include <algorithm>
#include <array>
#include <limits>

namespace quorv::editor {

namespace {

// Words that make the name after them a use: in "return foo(x)" foo is called, not declared. They
// are compared with exact case.
constexpr std::array<std::string_view, 37> k_flow_keywords = {
    "return", "new",    "else",     "throw",     "await",   "yield", "case",   "go",
    "defer",  "puts",   "print",    "echo",      "not",     "and",   "or",     "in",
    "of",     "typeof", "delete",   "raise",     "do",      "then",  "when",   "if",
    "while",  "for",    "switch",   "catch",     "using",   "lock",  "sizeof", "default",
    "export", "try",    "co_await", "co_return", "co_yield"};

// Compared without regard to ASCII case, unlike the flow keywords: the list includes query words
// such as "select" and "from", which are often written in capitals.
constexpr std::array<std::string_view, 41> k_reject_words = {
    "return",  "goto",   "break",  "continue", "throw", "delete", "new",   "else",  "case",
    "default", "import", "export", "package",  "use",   "using",  "await", "yield", "typeof",
    "sizeof",  "echo",   "print",  "puts",     "from",  "into",   "table", "join",  "as",
    "in",      "of",     "and",    "or",       "not",   "do",     "then",  "set",   "where",
    "on",      "when",   "update", "select",   "by"};

// Bounds the backward scan, which for a line outside all braces would otherwise run to the start
// of the text.
constexpr std::uint64_t k_enum_look_back = 4096;

/// The last maximal run of identifier chars in the text.
std::string_view last_word(std::string_view text)
{
    // Both loops step back by whole characters: the first passes over trailing characters that
    // cannot be in an identifier, the second widens the run. "int foo(" gives "foo"; a text
    // without identifier characters gives an empty view.
    std::size_t end = text.size();
    while (end > 0) {
        std::size_t start = end;
        if (is_ident_char(core::utf8_decode_before(text, start)))
            break;
        end = start;
    }
    std::size_t start = end;
    while (start > 0) {
        std::size_t before = start;
        if (!is_ident_char(core::utf8_decode_before(text, before)))
            break;
        start = before;
    }
    return text.substr(start, end - start);
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return syntax::ascii_lower(x) == syntax::ascii_lower(y);
           });
}

bool is_reject_word(std::string_view word)
{
    return std::any_of(
        k_reject_words.begin(), k_reject_words.end(),
        [word](std::string_view reject) { return equals_ignoring_ascii_case(word, reject); });
}

/// The C-style checks: a statement word before the name, or an expression such as a
/// multiplication written with blanks around "*".
bool c_declaration_rejected(std::string_view line, std::size_t name_at)
{
    // Steps back over blanks and pointer or reference marks to the end of the type: for "int *p;"
    // name_at is 5 and g becomes 3.
    std::size_t g = name_at;
    while (g > 0 && (line[g - 1] == ' ' || line[g - 1] == '\t' || line[g - 1] == '&' ||
                     line[g - 1] == '*' || line[g - 1] == '\r' || line[g - 1] == '\n' ||
                     line[g - 1] == '\v' || line[g - 1] == '\f'))
        --g;
    if (is_reject_word(last_word(line.substr(0, g))))
        return true;
    // Skips indentation and other leading characters that are not part of an identifier, so that
    // only what follows is counted as words.
    std::size_t first = 0;
    while (first < g) {
        std::size_t next = first;
        if (is_ident_char(core::utf8_next(line, next)))
            break;
        first = next;
    }
    const std::string_view head = line.substr(first, g - first);
    std::size_t words = 0;
    for (std::size_t at = 0; at < head.size();) {
        while (at < head.size() && (head[at] == ' ' || head[at] == '\t'))
            ++at;
        if (at == head.size())
            break;
        ++words;
        while (at < head.size() && head[at] != ' ' && head[at] != '\t')
            ++at;
    }
    const std::string_view separator = line.substr(g, name_at - g);
    // Only one word before the mark is ambiguous. "a * b;" reads as a product, while "const T *
    // b;" has two words and "T *b;" has a separator of just two characters, so both stay
    // declarations.
    if (words != 1 || separator.size() < 3)
        return false;
    if (separator.substr(0, 3) != " * " && separator.substr(0, 3) != " & ")
        return false;
    // Repeated marks, as in "T * * p;", pass the prefix test but trim to "* *", so they are not
    // rejected.
    const std::string_view trimmed = trim_blank(separator);
    return trimmed == "*" || trimmed == "&";
}

bool first_char_is_blank_char(std::string_view line)
{
    if (line.empty())
        return false;
    std::size_t at = 0;
    return is_blank_char(core::utf8_next(line, at));
}

std::string lower(std::string_view text)
{
    return core::unicode_to_lower(text);
}

} // namespace

void rope_line_text(const core::Rope& text, std::uint64_t line, std::string& out)
{
    out.clear();
    core::string_push_slice_capped(out, text.line(LineIndex(line)),
                                   std::numeric_limits<std::size_t>::max());
    // Takes off both characters of a CR LF ending.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
}

bool text_ends_with_type_char(std::string_view text)
{
    if (text.empty())
        return false;
    // Decodes backwards from the end, since the last character may take several bytes.
    std::size_t at = text.size();
    const char32_t last = core::utf8_decode_before(text, at);
    return is_ident_char(last) || last == '&' || last == '*' || last == '>';
}

bool last_word_is_flow_keyword(std::string_view text)
{
    // With the marks and blanks gone, "return *" ends in its keyword. last_word passes over other
    // punctuation too, so "return (" also counts.
    while (!text.empty() && (text.back() == '&' || text.back() == '*' ||
                             is_blank_char(static_cast<unsigned char>(text.back()))))
        text.remove_suffix(1);
    const std::string_view word = last_word(text);
    return std::find(k_flow_keywords.begin(), k_flow_keywords.end(), word) != k_flow_keywords.end();
}

std::optional<DefinitionHit> definition_match_line(const DefinitionQuery& query,
                                                   std::string_view line)
{
    // A "$" in the patterns has to meet the end of the code, not a line ending.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    const std::optional<search::CaptureMatch> match = query.regex.match(line);
    if (!match)
        return std::nullopt;
    // The patterns are alternatives of one expression, so the group that is set tells which of
    // them matched. A failed check ends the search with no hit; the remaining patterns are not
    // tried on this line.
    for (const DefinitionQueryPattern& pattern : query.patterns) {
        const std::optional<search::CaptureSpan>& span = match->group(pattern.group);
        if (!span)
            continue;
        const std::size_t f = span->start;
        if (pattern.mode == DefinitionMode::NoFlowKeyword &&
            last_word_is_flow_keyword(line.substr(0, f)))
            return std::nullopt;
        if (pattern.mode == DefinitionMode::CDeclaration && c_declaration_rejected(line, f))
            return std::nullopt;
        // The span counts bytes and the column counts chars: after "é " the name starts at byte 3
        // but in column 2.
        return DefinitionHit{char_column(line, f), pattern.kind, first_char_is_blank_char(line),
                             pattern.mode};
    }
    return std::nullopt;
}

bool prev_line_is_decl_prefix(const core::Rope& text, std::uint64_t line)
{
    if (line == 0)
        return false;
    std::string previous;
    rope_line_text(text, line - 1, previous);
    std::string_view view = previous;
    if (const std::size_t comment = view.find("//"); comment != std::string_view::npos)
        view = view.substr(0, comment);
    view = trim_blank(view);
    if (view.size() >= 2 && view.substr(view.size() - 2) == "*/") {
        const std::size_t open = view.rfind("/*", view.size() - 2);
        if (open != std::string_view::npos)
            view = trim_blank(view.substr(0, open));
    }
    if (view.empty() || view.front() == '#')
        return false;
    // Any of these characters means a finished statement, a body or an initialiser, not a type
    // waiting for its name.
    if (view.find_first_of(";{}=") != std::string_view::npos)
        return false;
    // "static int" passes, "foo(a," fails on its comma, and "return" fails as a flow keyword
    // although it ends in an identifier character.
    return text_ends_with_type_char(view) && !last_word_is_flow_keyword(view);
}

bool line_in_enum_body(const core::Rope& text, std::uint64_t line)
{
    if (line == 0)
        return false;
    const std::uint64_t lowest = line > k_enum_look_back ? line - k_enum_look_back : 0;
    // Closing braces met on the way up whose opening brace is still to come. Lines are read from
    // right to left, so a "{" met at depth 0 is the one that encloses the line.
    std::uint64_t depth = 0;
    std::string current;
    for (std::uint64_t index = line; index-- > lowest;) {
        rope_line_text(text, index, current);
        std::string_view view = current;
        if (const std::size_t comment = view.find("//"); comment != std::string_view::npos)
            view = view.substr(0, comment);
        for (std::size_t at = view.size(); at-- > 0;) {
            if (view[at] == '}') {
                ++depth;
            } else if (view[at] == '{') {
                if (depth > 0) {
                    --depth;
                    continue;
                }
                std::string header(trim_blank(view.substr(0, at)));
                // A brace alone on its line takes its header from the line above, as when "enum
                // Color" is followed by "{".
                if (header.empty() && index > 0) {
                    std::string above;
                    rope_line_text(text, index - 1, above);
                    header = std::string(trim_blank(above));
                }
                // Tries the words from last to first: "enum class Color : int" is checked as int,
                // Color, class, enum.
                std::string_view rest = header;
                while (!rest.empty()) {
                    const std::string_view word = last_word(rest);
                    if (word.empty())
                        break;
                    if (word == "enum")
                        return true;
                    // The word is a view into rest, so the pointer difference is its offset, and
                    // each round leaves only the text before it.
                    rest = rest.substr(0, static_cast<std::size_t>(word.data() - rest.data()));
                }
                // The nearest enclosing brace decides; an enum further out does not count.
                return false;
            }
        }
    }
    return false;
}

std::optional<DefinitionHit> definition_line_hit(const DefinitionQuery& query,
                                                 const core::Rope& text, std::uint64_t line,
                                                 std::string_view line_text,
                                                 std::string_view language_id)
{
    std::optional<DefinitionHit> hit = definition_match_line(query, line_text);
    if (!hit)
        return std::nullopt;
    switch (hit->mode) {
    case DefinitionMode::CColumnZero:
        if (language_id == "c" || language_id == "objective-c") {
            // In C and Objective-C, "main() {" counts only at the start of a line whose
            // predecessor could be its return type. Other languages keep the hit as it is,
            // indented or not.
            if (hit->indented || !prev_line_is_decl_prefix(text, line))
                return std::nullopt;
            hit->indented = false;
        }
        return hit;
    case DefinitionMode::CAfterPrefix:
        // "foo(a, b)" at the start of a line could equally be a call, so the line above has to
        // supply the type.
        if (!is_c_family(language_id) || !prev_line_is_decl_prefix(text, line))
            return std::nullopt;
        return hit;
    case DefinitionMode::EnumBody:
        // A line such as "Red," fits this pattern wherever it stands; only the surrounding enum
        // makes it a definition.
        if (!line_in_enum_body(text, line))
            return std::nullopt;
        return hit;
    default:
        // An indented "Red = 1," can match as an assignment, but inside an enum it introduces the
        // enumerator, so its kind is changed.
        if (hit->kind == DefinitionKind::Assignment && hit->indented &&
            line_in_enum_body(text, line)) {
            hit->kind = DefinitionKind::Definition;
            hit->indented = true;
        }
        return hit;
    }
}

std::vector<DefinitionCandidate> definition_candidates(const DefinitionQuery& query,
                                                       const core::Rope& text,
                                                       const syntax::LanguageDef& language)
{
    const std::string name = query.case_insensitive ? lower(query.name) : query.name;
    std::vector<DefinitionCandidate> candidates;
    std::string line;
    RopeLineReader lines(text);
    for (std::uint64_t index = 0; lines.next(line); ++index) {
        // Saves running the regex on lines that cannot match. The lowered copy serves this test
        // alone: lowering can change lengths, so the column is taken from the original line.
        const bool holds = query.case_insensitive ? lower(line).find(name) != std::string::npos
                                                  : line.find(name) != std::string::npos;
        if (!holds)
            continue;
        if (std::optional<DefinitionHit> hit =
                definition_line_hit(query, text, index, line, language.id))
            candidates.push_back({index, hit->column, hit->kind, hit->indented});
    }
    // Spares a document without hits the token lookup.
    if (candidates.empty())
        return candidates;
    std::vector<TextPosition> positions;
    positions.reserve(candidates.size());
    for (const DefinitionCandidate& c : candidates)
        positions.push_back({c.line, c.column});
    // One lookup serves all the hits. Positions are in candidate order, and the loop below relies
    // on kinds[k] belonging to candidates[k].
    const std::vector<std::uint8_t> kinds = token_kinds_at(text, language.id, positions);
    std::vector<DefinitionCandidate> kept;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (kinds[k] != 4 && kinds[k] != 7)
            kept.push_back(candidates[k]);
    }
    return kept;
}

bool file_in_language_family(std::string_view language_id, std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::string name;
    // File names may hold bytes that are not valid UTF-8, so the language is looked up by a
    // repaired copy.
    core::utf8_decode_lossy(file, name);
    const syntax::LanguageDef& language = syntax::syntax_language_by_name(name);
    return syntax::syntax_languages_related(language.id, language_id);
}

} // namespace quorv::editor
