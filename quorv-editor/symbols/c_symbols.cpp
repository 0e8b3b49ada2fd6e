/*
 * Finds the symbol a line of C-family code declares, using what earlier lines left behind and, for
 * class members, a bounded look at the lines that follow. A line without an indent goes through
 * the special rules first; then come the plain line patterns and last the member rule, and the
 * first symbol found wins. CSymbolState links one call to the next, so lines must arrive in
 * document order with one state per read. The signature scan separates member definitions from
 * declarations and can pause at the end of one line and resume on the next.
 */
#include "quorv-editor/symbols/c_symbols.h"

#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/lines.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <array>

namespace quorv::editor {

namespace {

// Whole words that rule a line out when they start it, or when they stand in the return type line
// above a GNU-style name. "struct" and "enum" are not listed, so a return type such as "struct
// node" passes.
constexpr std::array<std::string_view, 14> k_c_keywords = {
    "return",  "else",    "if",   "while", "for",      "switch", "case",
    "default", "typedef", "goto", "break", "continue", "do",     "sizeof"};

constexpr std::uint64_t k_lookahead_lines = 16;
constexpr std::size_t k_lookahead_bytes = 4096;

bool is_c_keyword(std::string_view word)
{
    return std::find(k_c_keywords.begin(), k_c_keywords.end(), word) != k_c_keywords.end();
}

// Compares directly instead of calling std::isspace, which depends on the locale and is undefined
// for negative char values. Bytes of a multi-byte UTF-8 character never match.
bool is_ascii_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && is_ascii_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_ascii_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Visits the words in order until visit returns true, and returns whether it did. Punctuation
// stays attached: "if (x)" gives "if" and "(x)", while "if(x)" is one word.
template <typename Visit>
bool for_each_word(std::string_view text, Visit visit)
{
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && is_ascii_blank(text[at]))
            ++at;
        std::size_t end = at;
        while (end < text.size() && !is_ascii_blank(text[end]))
            ++end;
        if (end > at && visit(text.substr(at, end - at)))
            return true;
        at = end;
    }
    return false;
}

std::string_view first_word(std::string_view text)
{
    std::string_view found;
    for_each_word(text, [&found](std::string_view word) {
        found = word;
        return true;
    });
    return found;
}

/// The run of letters, digits and "_" that begins the line.
std::string_view leading_word(std::string_view line)
{
    std::size_t end = 0;
    while (end < line.size()) {
        // next passes the code point under test and end follows only once it is accepted, so the
        // cut falls between characters. "if(x)" gives "if"; "return_code" stays whole and is no
        // keyword.
        std::size_t next = end;
        const char32_t c = core::utf8_next(line, next);
        if (c != '_' && !core::unicode_is_alphanumeric(c))
            break;
        end = next;
    }
    return line.substr(0, end);
}

/// A symbol from a single group, at level 0.
std::optional<LineSymbol> symbol_from_group(SymbolPattern pattern, std::string_view line,
                                            SymbolKind kind)
{
    const search::CaptureRegex& regex = symbol_pattern(pattern);
    const std::optional<search::CaptureMatch> match = symbol_pattern_match(pattern, line);
    if (!match)
        return std::nullopt;
    std::optional<LineSymbol> symbol = line_symbol_from_captures(regex, *match, line, kind);
    // document_symbols pops containers whose level is not below the symbol's, so level 0 closes
    // them all.
    if (symbol)
        symbol->level = 0;
    return symbol;
}

// Overwrites attributes with spaces, byte for byte so that later offsets still fit the line, and
// tries the function pattern on what remains. A line where nothing was blanked is left to the
// rules after this one.
std::optional<LineSymbol> attribute_rule(std::string_view line)
{
    if (!symbol_pattern_may_match(SymbolPattern::CAttribute, line))
        return std::nullopt;
    const search::CaptureRegex& attribute = symbol_pattern(SymbolPattern::CAttribute);
    std::string blanked(line);
    bool changed = false;
    for (std::size_t at = 0; at <= blanked.size();) {
        const std::optional<search::CaptureMatch> match = attribute.match(blanked, at);
        if (!match || !match->group(0))
            break;
        const search::CaptureSpan span = *match->group(0);
        // An empty match would be found again at the same place, so the search moves one byte on
        // to come to an end.
        if (span.end == span.start) {
            at = span.end + 1;
            continue;
        }
        std::fill(blanked.begin() + static_cast<std::ptrdiff_t>(span.start),
                  blanked.begin() + static_cast<std::ptrdiff_t>(span.end), ' ');
        changed = true;
        at = span.end;
    }
    if (!changed)
        return std::nullopt;
    // For "__attribute__((noreturn)) void die(" the 25 attribute characters and the space after
    // them make lead 26; "die" is at column 5 of the rest, so its final column is 31.
    std::size_t lead = 0;
    while (lead < blanked.size() && is_ascii_blank(blanked[lead]))
        ++lead;
    const std::string_view rest = std::string_view(blanked).substr(lead);
    const search::CaptureRegex& function = symbol_pattern(SymbolPattern::CFunction);
    const std::optional<search::CaptureMatch> match = function.match(rest);
    if (!match)
        return std::nullopt;
    std::optional<LineSymbol> symbol =
        line_symbol_from_captures(function, *match, rest, SymbolKind::Function);
    if (!symbol || is_non_name_word(symbol->name))
        return std::nullopt;
    symbol->column += lead; // the blanked prefix is ASCII
    symbol->level = 0;
    return symbol;
}

// Covers a return type on one line and the name on the next, as in "static int" above "compute
// (int a)". The name line alone could be a call, so the line above has to confirm it.
std::optional<LineSymbol> gnu_rule(std::string_view line, const CSymbolState& state)
{
    std::optional<LineSymbol> symbol =
        symbol_from_group(SymbolPattern::CGnuFunctionName, line, SymbolKind::Function);
    if (!symbol || is_non_name_word(symbol->name))
        return std::nullopt;
    const std::string_view previous = state.previous_line;
    if (!symbol_pattern(SymbolPattern::CTypeLine).is_match(previous))
        return std::nullopt;
    // An indented line above is taken for part of a body or list, not for a return type.
    if (!previous.empty() && is_ascii_blank(previous.front()))
        return std::nullopt;
    if (words_contain_any(k_c_keywords, previous))
        return std::nullopt;
    return symbol;
}

std::optional<LineSymbol> global_rule(std::string_view line)
{
    const search::CaptureRegex& regex = symbol_pattern(SymbolPattern::CGlobal);
    const std::optional<search::CaptureMatch> match =
        symbol_pattern_match(SymbolPattern::CGlobal, line);
    if (!match)
        return std::nullopt;
    const std::string_view head = capture_text(regex, *match, line, "head").value_or("");
    // "int *" shrinks to "int", so a blank that is still left means a head of several words, such
    // as "static int".
    std::string_view stem = head;
    while (!stem.empty() && (is_ascii_blank(stem.back()) || stem.back() == '*'))
        stem.remove_suffix(1);
    const bool has_blank = std::any_of(stem.begin(), stem.end(), is_ascii_blank);
    if (!has_blank) {
        // "struct node;" declares a tag and no variable.
        if (stem == "enum" || stem == "union" || stem == "class" || stem == "struct")
            return std::nullopt;
        // In "a * b = c;" a single word with a star spaced on both sides reads as a product. A
        // longer head, as in "static a * b", still counts as a pointer's type.
        if (head.size() >= 3 && head.substr(head.size() - 3) == " * ")
            return std::nullopt;
    }
    std::optional<LineSymbol> symbol =
        line_symbol_from_captures(regex, *match, line, SymbolKind::Variable);
    if (symbol)
        symbol->level = 0;
    return symbol;
}

std::optional<LineSymbol> special_rules(std::string_view line, const CSymbolState& state)
{
    if (std::optional<LineSymbol> symbol =
            symbol_from_group(SymbolPattern::CTypedefFunctionPointer, line, SymbolKind::Type))
        return symbol;
    if (std::optional<LineSymbol> symbol =
            symbol_from_group(SymbolPattern::CTypedef, line, SymbolKind::Type))
        return symbol;
    // inside_typedef still describes the lines before this one, because keep_line clears it only
    // after the rules have run. So "} point_t;" is a type after "typedef struct {", and "}
    // origin;" a variable after "struct {".
    if (std::optional<LineSymbol> symbol =
            symbol_from_group(SymbolPattern::CBraceName, line,
                              state.inside_typedef ? SymbolKind::Type : SymbolKind::Variable))
        return symbol;
    // Stops statements such as "return x;", and also a typedef that neither typedef rule matched,
    // before the function and global rules can take them.
    if (is_c_keyword(leading_word(line)))
        return std::nullopt;
    if (std::optional<LineSymbol> symbol = attribute_rule(line))
        return symbol;
    if (std::optional<LineSymbol> symbol = gnu_rule(line, state))
        return symbol;
    return global_rule(line);
}

void keep_line(std::string_view line, CSymbolState& state)
{
    if (trim(line).empty())
        return;
    // A typedef with its ";" on the same line is already complete and opens nothing.
    if (line.substr(0, 7) == "typedef" && line.find(';') == std::string_view::npos)
        state.inside_typedef = true;
    if (line.front() == '}')
        state.inside_typedef = false;
    state.previous_line.assign(line);
}

std::string line_without_ending(const core::Rope& text, std::uint64_t line)
{
    std::string out;
    // One byte above the limit is enough for the caller to see that the limit is passed, without
    // copying the rest of a huge line.
    core::string_push_slice_capped(out, text.line(LineIndex(line)), k_lookahead_bytes + 1);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

std::optional<LineSymbol> member_rule(std::string_view line,
                                      std::span<const SymbolContainer> containers,
                                      const core::Rope& text, std::uint64_t line_index)
{
    const std::uint64_t indent = indent_width(line);
    const SymbolContainer* parent = nullptr;
    // Siblings and their contents may still be on the stack, so the search goes outwards to the
    // first smaller level. With a type at 0 and a method at 4, a line indented by 4 gets the type;
    // one indented by 8 gets the method and is refused.
    for (auto it = containers.rbegin(); it != containers.rend(); ++it) {
        if (it->level < indent) {
            parent = &*it;
            break;
        }
    }
    if (parent == nullptr ||
        (parent->kind != SymbolKind::Type && parent->kind != SymbolKind::Module))
        return std::nullopt;
    const std::string_view class_name =
        parent->kind == SymbolKind::Type ? std::string_view(parent->name) : std::string_view();

    const search::CaptureRegex& regex = symbol_pattern(SymbolPattern::CMember);
    const std::optional<search::CaptureMatch> match =
        symbol_pattern_match(SymbolPattern::CMember, line);
    if (!match)
        return std::nullopt;
    std::optional<LineSymbol> symbol =
        line_symbol_from_captures(regex, *match, line, SymbolKind::Function);
    if (!symbol || is_non_name_word(symbol->name))
        return std::nullopt;
    const std::string_view word = first_word(line);
    if (is_non_name_word(word) || is_c_keyword(word))
        return std::nullopt;
    std::string_view bare = symbol->name;
    while (!bare.empty() && bare.front() == '~')
        bare.remove_prefix(1);
    // With nothing before the name, only a constructor or destructor of the enclosing type
    // qualifies; otherwise the line looks like a call. For a module class_name is empty, so this
    // form is refused there.
    const bool has_head = capture_text(regex, *match, line, "head").has_value();
    if (!has_head && (class_name.empty() || bare != class_name))
        return std::nullopt;

    // A fresh scan starts at depth 1, so its text has to begin just after the opening parenthesis.
    SignatureScan scan;
    SignatureAnswer answer = c_signature_scan(scan, line.substr(match->group(0)->end));
    std::size_t taken = line.size();
    const std::uint64_t lines = text.len_lines();
    for (std::uint64_t next = line_index + 1;
         answer == SignatureAnswer::Undecided && next < lines &&
         next <= line_index + k_lookahead_lines;
         ++next) {
        const std::string more = line_without_ending(text, next);
        if (taken + more.size() > k_lookahead_bytes)
            break;
        taken += more.size();
        answer = c_signature_scan(scan, more);
    }
    // A scan still undecided at a limit or at the end of the text counts as no definition.
    if (answer != SignatureAnswer::Definition)
        return std::nullopt;
    return symbol;
}

} // namespace

SignatureAnswer c_signature_scan(SignatureScan& scan, std::string_view text)
{
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        const char next = at + 1 < text.size() ? text[at + 1] : '\0';
        if (scan.in_comment) {
            if (c == '*' && next == '/') {
                scan.in_comment = false;
                ++at;
            }
            continue;
        }
        // Brackets and ";" in quotes must not count. A backslash takes the next character with it,
        // so an escaped quote does not end the text.
        if (c == '"' || c == '\'') {
            for (++at; at < text.size() && text[at] != c; ++at) {
                if (text[at] == '\\')
                    ++at;
            }
            continue;
        }
        if (c == '(') {
            ++scan.depth;
            continue;
        }
        if (c == ')') {
            // This ")" closes something opened before the signature, so the name stood inside a
            // larger expression.
            if (scan.depth == 0)
                return SignatureAnswer::NotDefinition;
            --scan.depth;
            continue;
        }
        if (c == '/' && next == '/')
            return SignatureAnswer::Undecided;
        if (c == '/' && next == '*') {
            scan.in_comment = true;
            ++at;
            continue;
        }
        // Commas, default values and braces among the parameters say nothing about a body.
        if (scan.depth > 0)
            continue;
        switch (c) {
        case '!':
        case '%':
        case '+':
        case ',':
        case '.':
        case '/':
        case ';':
        case '=':
        case '?':
        case '^':
        case '|':
        case '}':
            return SignatureAnswer::NotDefinition;
        case '-':
            if (next != '>')
                return SignatureAnswer::NotDefinition;
            ++at;
            break;
        // A single ":" starts a constructor's initialiser list, which only a definition has. Both
        // colons of "::" are passed together, so the second is not taken for a single one.
        case ':':
            if (next != ':')
                return SignatureAnswer::Definition;
            ++at;
            break;
        case '{':
            return SignatureAnswer::Definition;
        default:
            break;
        }
    }
    return SignatureAnswer::Undecided;
}

bool words_contain_any(std::span<const std::string_view> words, std::string_view text)
{
    return for_each_word(text, [words](std::string_view word) {
        return std::find(words.begin(), words.end(), word) != words.end();
    });
}

std::optional<LineSymbol> c_line_symbol(std::string_view line, std::string_view language_id,
                                        CSymbolState& state,
                                        std::span<const SymbolContainer> containers,
                                        const core::Rope& text, std::uint64_t line_index)
{
    std::optional<LineSymbol> symbol;
    if (line.empty() || !is_ascii_blank(line.front()))
        symbol = special_rules(line, state);
    // Runs after the special rules, which need the state of earlier lines, and before the returns
    // below, so that a line that yields a symbol is recorded too.
    keep_line(line, state);
    if (symbol)
        return symbol;
    if (std::optional<LineSymbol> plain = match_line_symbol(line, language_id))
        return plain;
    return member_rule(line, containers, text, line_index);
}

} // namespace quorv::editor
