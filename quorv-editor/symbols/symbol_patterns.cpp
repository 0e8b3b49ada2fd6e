/*
 * Finds the symbol that a single source line declares, using regular expressions chosen by
 * language id. match_line_symbol sends the line either to a matcher for its language or to
 * generic_symbol, which tries several patterns in order. Each attempt passes a cheap substring
 * test before the regex runs, and the captured groups then become a LineSymbol with name, column,
 * indent and kind. The patterns live in one table, shared by all callers and compiled on first
 * use. Lines are judged alone, so nothing here knows what came before or after them.
 */
#include "quorv-editor/symbols/symbol_patterns.h"

#include "quorv-core/assert.h"
#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/symbols/text_chars.h"
#include "quorv-syntax/ascii.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace quorv::editor {

namespace {

// The texts keep their placeholders so that a reader compares them with the expanded form
// the tests compile.
constexpr std::array<std::string_view, symbol_pattern_count> k_pattern_texts = {
    R"re(^\s*(?:export\s+)?(?:const|let|var)\s+(?P<name>IDENT)\s*(?::[^=]+)?=\s*(?:async\s+)?(?:function\b|\([^()]*\)\s*(?::[^=]+)?=>|IDENT\s*=>))re",
    R"re(^\s*ANNOTATIONS(?:(?:pub(?:\s*\([^)]*\))?|export|default|declare|abstract|final|sealed|open|data|inline|value|private|public|protected|internal|static|async|unsafe|extern(?:\s+"[^"]*")?|const|override|suspend|partial|enum|annotation|companion|mut|redef|foreign)\s+)*(?P<kw>fn|def|func|function\*?|fun|class|struct|enum|trait|interface|type|union|mod|module|namespace|protocol|extension|object|record|macro_rules!)\s+(?:<[^>]*>\s*)?(?:IDENT\.)*(?P<name>IDENT))re",
    R"re(^\s+(?:\[\[[^\]]*\]\]\s*)*(?P<head>[A-Za-z_][\w:<>,*&\s]*[\s*&])?(?P<name>~?IDENT)\s*\()re",
    R"re(^[A-Za-z_][\w\s*&]*$)re",
    R"re(^(?P<head>(?:[A-Za-z_]\w*[\s*&]+)+)(?P<name>[A-Za-z_]\w*)\s*(?:\[[^\]]*\]\s*)*[;,=])re",
    R"re(^(?P<name>[A-Za-z_]\w*)\s*\([^;]*$)re",
    R"re(^(?P<head>[A-Za-z_][\w:<>,*&\s]*[\s*&])(?P<name>[A-Za-z_~][\w:~]*)\s*\([^;]*$)re",
    R"re(__attribute__\s*\(\((?:[^()]|\([^()]*\))*\)\))re",
    R"re(^\}\s*(?P<name>[A-Za-z_]\w*)\s*(?:\[[^\]]*\]\s*)*[,;=])re",
    R"re(^typedef\b[^;(]*[\s*](?P<name>[A-Za-z_]\w*)\s*(?:\[[^\]]*\]\s*)*;)re",
    R"re(^typedef\b[^;]*\(\s*\*\s*(?P<name>[A-Za-z_]\w*)\s*\)\s*\()re",
    R"re(^\s*#\s*define\s+(?P<name>IDENT))re",
    R"re(^(?P<name>IDENT)\s*(?::[^=]*)?=(?:[^=]|$))re",
    R"re(^(?:export\s+)?(?:pub(?:\s*\([^)]*\))?\s+)?(?:const|static|let|var|val)\s+(?:mut\s+)?(?P<name>IDENT))re",
    R"re(^\s+ANNOTATIONS(?:(?:public|private|protected|static|async|override|abstract|final|synchronized|virtual|internal|open|readonly|get|set)\s+)*(?:[\w<>\[\],.?*&:]+\s+)?(?P<name>IDENT)\s*(?:<[^>]*>)?\s*\([^;()"'`]*\)\s*(?::\s*[^{;=]+)?(?:throws\s+[\w., ]+)?(?:const\s*)?\{\s*$)re",
    R"re(^\s*(?:unsafe\s+)?impl\b\s*(?:<[^{]*?>)?\s*(?P<name>[^{;<\s][^{;]*?)\s*(?:\bwhere\b.*|\{.*)?$)re",
    R"re(^func\s*\(\s*(?:IDENT\s+)?\*?\s*(?P<recv>IDENT)(?:\[[^\]]*\])?\s*\)\s*(?P<name>IDENT))re",
    R"re(^\s*(?:function\s+(?P<name>[\w.:-]+)|(?P<bare>[\w.:-]+)\s*\(\)))re",
    R"re(^(?P<name>[\w./%$(){}-]+)\s*::?(?:[^=]|$))re",
    R"re((?i)^\s*create\s+(?:or\s+replace\s+)?(?:temp(?:orary)?\s+)?(?P<kw>table|view|function|procedure|index|trigger|type|schema|sequence)\s+(?:if\s+not\s+exists\s+)?(?P<name>[\w."`\[\]]+))re",
    R"re(^(?P<name>[\w.-]+|"[^"]+"|'[^']+')\s*:(?:\s|$))re",
    R"re(^\s*\[\[?\s*(?P<name>[^\]]+?)\s*\]\]?)re",
    R"re(^(?P<hashes>#{1,6})\s+(?P<name>.*?)\s*#*\s*$)re",
    "(?x) ^\\s*(?:using\\s+)?(?P<name>IDENT)\\s*:\n"
    "        (?: :\\s* (?:\n"
    "            (?P<ty>struct|enum_flags|enum|union|interface)\\b\n"
    "          | (?P<module>\\#import\\b)\n"
    "          | (?P<proc>\\(\\s*(?:\\)|$|(?:using\\s+)?IDENT(?:\\s*,\\s*IDENT)*\\s*:))\n"
    "        ))?",
};

// Matches any number of annotations, none included, each followed by blanks, such as `@a.b(1) `.
// The argument list may not contain further parentheses. The text holds IDENT itself, which fixes
// the order of replacement in expand_symbol_pattern.
constexpr std::string_view k_annotations = R"re((?:@IDENT(?:\.IDENT)*(?:\([^()]*\))?\s+)*)re";
// An identifier: a word char or "$" that is no decimal digit, then word chars and "$". The
// engine has no class difference, so the first class is written as a set of its own.
constexpr std::string_view k_ident = R"re((?:[^\W\d]|\$)[\w$]*)re";

// Words that can stand before a parenthesis just as a function name does. The Method pattern reads
// `    if (x) {` as a method called "if", and this list lets the callers turn such a match down.
constexpr std::array<std::string_view, 20> k_non_name_words = {
    "if",    "for",  "while", "switch", "catch",    "with",         "return",
    "else",  "do",   "try",   "new",    "function", "synchronized", "foreach",
    "using", "lock", "fixed", "when",   "sizeof",   "typeof"};

// The search goes on behind the inserted text, so a replacement that contained `from` would not be
// expanded again and could not loop forever.
void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The patterns are filled in once under `once` and only read afterwards, so jobs on several
// threads can share them without a lock.
struct CompiledTable {
    std::once_flag once;
    std::array<std::optional<search::CaptureRegex>, symbol_pattern_count> patterns;
};

CompiledTable& compiled_table()
{
    static CompiledTable table;
    return table;
}

bool has_prefix(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

std::string_view trim_start(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' ||
                                text[at] == '\r' || text[at] == '\v' || text[at] == '\f'))
        ++at;
    return text.substr(at);
}

/// Runs the pattern and builds the symbol from its `name` group.
std::optional<LineSymbol> simple_symbol(SymbolPattern pattern, std::string_view line,
                                        SymbolKind kind)
{
    // Asking for the regex compiles the whole table if this is the first use, even when the
    // substring test then rejects the line.
    const search::CaptureRegex& regex = symbol_pattern(pattern);
    const std::optional<search::CaptureMatch> match = symbol_pattern_match(pattern, line);
    if (!match)
        return std::nullopt;
    return line_symbol_from_captures(regex, *match, line, kind);
}

// The optional group after the second colon decides the kind: `Vec :: struct` sets "ty", `main ::
// ()` sets "proc" and `M :: #import` sets "module". With none of them the line is a plain
// variable, and it counts only without indent, so `x: int` inside a body is dropped while an
// indented procedure or type is kept. `N :: (1 + 2)` stays a variable, because "proc" wants an
// empty list, a line end or parameter names with a colon behind the parenthesis.
std::optional<LineSymbol> jai_symbol(std::string_view line)
{
    const search::CaptureRegex& regex = symbol_pattern(SymbolPattern::JaiDeclaration);
    const std::optional<search::CaptureMatch> match =
        symbol_pattern_match(SymbolPattern::JaiDeclaration, line);
    if (!match)
        return std::nullopt;
    SymbolKind kind = SymbolKind::Variable;
    if (capture_text(regex, *match, line, "ty"))
        kind = SymbolKind::Type;
    else if (capture_text(regex, *match, line, "proc"))
        kind = SymbolKind::Function;
    else if (capture_text(regex, *match, line, "module"))
        kind = SymbolKind::Module;
    else if (indent_width(line) > 0)
        return std::nullopt;
    return line_symbol_from_captures(regex, *match, line, kind);
}

std::optional<LineSymbol> sql_symbol(std::string_view line)
{
    const search::CaptureRegex& regex = symbol_pattern(SymbolPattern::SqlCreate);
    const std::optional<search::CaptureMatch> match =
        symbol_pattern_match(SymbolPattern::SqlCreate, line);
    if (!match)
        return std::nullopt;
    // The pattern ignores case, so the keyword is lowered before it is compared: `CREATE FUNCTION
    // f` gives "function". Tables, views, indexes and the other keywords end up as types.
    std::string kw(capture_text(regex, *match, line, "kw").value_or(""));
    std::transform(kw.begin(), kw.end(), kw.begin(), syntax::ascii_lower);
    const bool callable = kw == "trigger" || kw == "function" || kw == "procedure";
    return line_symbol_from_captures(regex, *match, line,
                                     callable ? SymbolKind::Function : SymbolKind::Type);
}

// The pattern has two forms with a group each: `function build` fills "name", `build()` fills
// "bare".
std::optional<LineSymbol> shell_symbol(std::string_view line)
{
    const search::CaptureRegex& regex = symbol_pattern(SymbolPattern::ShellFunction);
    const std::optional<search::CaptureMatch> match =
        symbol_pattern_match(SymbolPattern::ShellFunction, line);
    if (!match)
        return std::nullopt;
    if (std::optional<LineSymbol> named =
            line_symbol_from_captures(regex, *match, line, SymbolKind::Function))
        return named;
    // line_symbol_from_captures reads only the "name" group, so the symbol for the `build()` form
    // is put together here with the same column and indent rules.
    const std::optional<std::size_t> bare = regex.group_number("bare");
    if (!bare || !match->group(*bare))
        return std::nullopt;
    const search::CaptureSpan span = *match->group(*bare);
    return LineSymbol{std::string(line.substr(span.start, span.end - span.start)),
                      char_column(line, span.start), indent_width(line), SymbolKind::Function,
                      std::nullopt};
}

// The number of leading hashes becomes the level, and closing hashes are left out of the name: `##
// Notes ##` gives "Notes" at level 2. A line of hashes and blanks alone matches with an empty name
// and is dropped.
std::optional<LineSymbol> markdown_symbol(std::string_view line)
{
    const search::CaptureRegex& regex = symbol_pattern(SymbolPattern::MarkdownHeading);
    const std::optional<search::CaptureMatch> match =
        symbol_pattern_match(SymbolPattern::MarkdownHeading, line);
    if (!match)
        return std::nullopt;
    std::optional<LineSymbol> symbol =
        line_symbol_from_captures(regex, *match, line, SymbolKind::Heading);
    if (!symbol || symbol->name.empty())
        return std::nullopt;
    symbol->level = capture_text(regex, *match, line, "hashes").value_or("").size();
    return symbol;
}

// The receiver's type goes into `detail`, without its star or type parameters: `func (s *Server)
// Run()` gives the name "Run" and the detail "Server". A function without a receiver does not
// match here and is left to generic_symbol.
std::optional<LineSymbol> go_symbol(std::string_view line)
{
    const search::CaptureRegex& regex = symbol_pattern(SymbolPattern::GoMethod);
    const std::optional<search::CaptureMatch> match =
        symbol_pattern_match(SymbolPattern::GoMethod, line);
    if (!match)
        return std::nullopt;
    std::optional<LineSymbol> symbol =
        line_symbol_from_captures(regex, *match, line, SymbolKind::Method);
    if (symbol)
        symbol->detail = std::string(capture_text(regex, *match, line, "recv").value_or(""));
    return symbol;
}

// The name is the whole header between the generic parameters and the `where` or brace: `impl<T>
// Show for Vec<T> where T: Copy {` gives "Show for Vec<T>".
std::optional<LineSymbol> rust_impl_symbol(std::string_view line)
{
    std::optional<LineSymbol> symbol =
        simple_symbol(SymbolPattern::RustImpl, line, SymbolKind::Module);
    if (symbol) {
        const std::size_t kept = symbol->name.find_last_not_of(" \t\n\r\v\f");
        symbol->name.resize(kept == std::string::npos ? 0 : kept + 1);
    }
    return symbol;
}

// In these languages generic_symbol also tries the Method pattern, which needs no keyword, only an
// indented name with a parameter list and a brace at the end of the line.
bool is_method_language(std::string_view id)
{
    static constexpr std::array<std::string_view, 10> k_ids = {
        "javascript", "typescript", "arkts",  "vue",   "wxml",
        "wxs",        "java",       "groovy", "scala", "kotlin"};
    return is_c_family(id) || std::find(k_ids.begin(), k_ids.end(), id) != k_ids.end();
}

// Without this list such lines would reach generic_symbol, where the plain text `type your name`
// matches as a type called "your".
bool never_has_symbols(std::string_view id)
{
    static constexpr std::array<std::string_view, 13> k_ids = {
        "xml",  "svg",  "css",  "text",   "json",   "html",      "scss",
        "sass", "less", "wxss", "dotenv", "ignore", "dockerfile"};
    return std::find(k_ids.begin(), k_ids.end(), id) != k_ids.end();
}

std::string_view first_word_of(std::string_view text)
{
    text = trim_start(text);
    std::size_t end = 0;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n' &&
           text[end] != '\r' && text[end] != '\v' && text[end] != '\f')
        ++end;
    return text.substr(0, end);
}

// Handles lines where a keyword introduces the name. The keyword picks the kind, and for the C
// family the text behind the name can veto the match.
std::optional<LineSymbol> declaration_symbol(std::string_view line, std::string_view id)
{
    const search::CaptureRegex& regex = symbol_pattern(SymbolPattern::Declaration);
    const std::optional<search::CaptureMatch> match =
        symbol_pattern_match(SymbolPattern::Declaration, line);
    if (!match)
        return std::nullopt;
    const std::string_view kw = capture_text(regex, *match, line, "kw").value_or("");
    // In C these keywords also begin uses of a type. `struct point p;` leaves "p;" behind the name
    // and is rejected, as is the forward declaration `struct point;`. An empty rest is accepted,
    // since the brace may stand on the next line. The rejection also lets `struct point make(int
    // a) {` go on to c_function_symbol, which reports "make".
    if (is_c_family(id) && (kw == "enum" || kw == "union" || kw == "struct")) {
        const std::optional<std::size_t> name = regex.group_number("name");
        if (name && match->group(*name)) {
            const std::string_view rest = trim_start(line.substr(match->group(*name)->end));
            // The line uses the type (a declaration of a variable) rather than defining it.
            if (!rest.empty() && !has_prefix(rest, ":") && !has_prefix(rest, "{") &&
                !has_prefix(rest, "//"))
                return std::nullopt;
        }
    }
    // Function is what remains for `fn`, `def`, `func`, `fun`, `function`, `function*` and
    // `macro_rules!`. A keyword added to the Declaration pattern becomes a function too unless it
    // is listed below.
    SymbolKind kind = SymbolKind::Function;
    if (kw == "mod" || kw == "module" || kw == "namespace" || kw == "extension")
        kind = SymbolKind::Module;
    else if (kw == "enum" || kw == "type" || kw == "class" || kw == "trait" || kw == "union" ||
             kw == "struct" || kw == "object" || kw == "record" || kw == "protocol" ||
             kw == "interface")
        kind = SymbolKind::Type;
    return line_symbol_from_captures(regex, *match, line, kind);
}

// Accepts an unindented line with a return type, a name and an open parenthesis, and with no
// semicolon, which keeps prototypes out. Qualified names stay whole: `void Foo::bar(int a)` gives
// "Foo::bar".
std::optional<LineSymbol> c_function_symbol(std::string_view line)
{
    const search::CaptureRegex& regex = symbol_pattern(SymbolPattern::CFunction);
    const std::optional<search::CaptureMatch> match =
        symbol_pattern_match(SymbolPattern::CFunction, line);
    if (!match)
        return std::nullopt;
    static constexpr std::array<std::string_view, 9> k_heads = {
        "if", "for", "while", "else", "case", "goto", "return", "switch", "typedef"};
    // The head is whatever stands before the name, so `return foo(x)` split over two lines would
    // look like a function `foo` returning "return". The first word of the head exposes such
    // statements.
    const std::string_view head =
        first_word_of(capture_text(regex, *match, line, "head").value_or(""));
    if (std::find(k_heads.begin(), k_heads.end(), head) != k_heads.end())
        return std::nullopt;
    std::optional<LineSymbol> symbol =
        line_symbol_from_captures(regex, *match, line, SymbolKind::Function);
    // Catches a keyword in the place of the name when the head looks harmless, as in `LIKELY if
    // (x) {`.
    if (symbol && is_non_name_word(symbol->name))
        return std::nullopt;
    return symbol;
}

// Tries patterns from the most specific to the loosest, and the first hit wins. The order matters
// because Variable also fits lines meant for the earlier ones: it would read `const fn f()` as a
// variable called "fn", and `const f = (x) => x` as a variable instead of a function.
std::optional<LineSymbol> generic_symbol(std::string_view line, std::string_view id)
{
    if (std::optional<LineSymbol> symbol = declaration_symbol(line, id))
        return symbol;
    if (std::optional<LineSymbol> symbol =
            simple_symbol(SymbolPattern::ArrowFunction, line, SymbolKind::Function))
        return symbol;
    if (is_method_language(id)) {
        std::optional<LineSymbol> symbol =
            simple_symbol(SymbolPattern::Method, line, SymbolKind::Function);
        // A rejected name does not end the search; the line still goes through the patterns below.
        if (symbol && !is_non_name_word(symbol->name))
            return symbol;
    }
    // The C family ends in this branch. The Variable pattern takes the word after `static` or
    // `const` as the name, so it would report `static int count;` as "int".
    if (is_c_family(id)) {
        if (std::optional<LineSymbol> symbol = c_function_symbol(line))
            return symbol;
        return simple_symbol(SymbolPattern::CDefine, line, SymbolKind::Variable);
    }
    if (std::optional<LineSymbol> symbol =
            simple_symbol(SymbolPattern::Variable, line, SymbolKind::Variable))
        return symbol;
    // The pattern allows no indent, so assignments inside a body are skipped. `x: int = 3` gives
    // "x", while `x == 1` fails because the first equals sign may not be followed by another.
    if (id == "python")
        return simple_symbol(SymbolPattern::PythonAssignment, line, SymbolKind::Variable);
    return std::nullopt;
}

} // namespace

// The enum value is the index into the table, so the texts must stand in the order of the
// enumerators. The compiled patterns use the same index.
std::string_view symbol_pattern_text(SymbolPattern pattern)
{
    return k_pattern_texts[static_cast<std::size_t>(pattern)];
}

std::string expand_symbol_pattern(std::string_view text)
{
    std::string expanded(text);
    // Annotations come first because their replacement brings in new IDENT placeholders, which the
    // second pass then expands.
    replace_all(expanded, "ANNOTATIONS", k_annotations);
    // One of the texts is in (?x) mode, where blanks and "#" are not taken literally, so the
    // identifier pattern must contain neither.
    replace_all(expanded, "IDENT", k_ident);
    return expanded;
}

// The first call compiles every pattern, and callers that arrive meanwhile wait in call_once. The
// returned reference stays valid because the table is a function-local static whose entries are
// not replaced later.
const search::CaptureRegex& symbol_pattern(SymbolPattern pattern)
{
    CompiledTable& table = compiled_table();
    std::call_once(table.once, [&table] {
        for (std::size_t k = 0; k < symbol_pattern_count; ++k) {
            Result<search::CaptureRegex> compiled =
                search::CaptureRegex::compile(expand_symbol_pattern(k_pattern_texts[k]));
            QUORV_ASSERT(compiled.ok(), "a built-in symbol pattern does not compile");
            table.patterns[k] = std::move(compiled.value());
        }
    });
    return *table.patterns[static_cast<std::size_t>(pattern)];
}

// Answers false only if the regex cannot match, by looking for text that every match must contain.
// A wrong true costs one regex run, but a wrong false silently loses symbols, so a change to a
// pattern has to be checked against its case here.
bool symbol_pattern_may_match(SymbolPattern pattern, std::string_view line)
{
    const auto has = [line](std::string_view part) {
        return line.find(part) != std::string_view::npos;
    };
    switch (pattern) {
    case SymbolPattern::CTypedef:
    case SymbolPattern::CTypedefFunctionPointer:
        return has_prefix(line, "typedef");
    case SymbolPattern::CBraceName:
        return has_prefix(line, "}");
    case SymbolPattern::CAttribute:
        return has("__attribute__");
    // Neither the part before the parenthesis nor the part after it may contain a semicolon in
    // these patterns, so one anywhere in the line rules out a match.
    case SymbolPattern::CFunction:
    case SymbolPattern::CGnuFunctionName:
        return has("(") && !has(";");
    case SymbolPattern::CMember:
    case SymbolPattern::GoMethod:
        return has("(");
    case SymbolPattern::Method:
        return has("(") && has("{");
    case SymbolPattern::CGlobal:
        return line.find_first_of(";,=") != std::string_view::npos;
    case SymbolPattern::ArrowFunction:
    case SymbolPattern::PythonAssignment:
        return has("=");
    case SymbolPattern::CDefine:
        return has("define");
    case SymbolPattern::RustImpl:
        return has("impl");
    case SymbolPattern::MakeTarget:
    case SymbolPattern::YamlKey:
        return has(":");
    case SymbolPattern::Section:
        return has("[");
    case SymbolPattern::JaiDeclaration:
        return has(":");
    // One of these words must occur in a match, but they are also found inside longer words, as
    // "val" in "value". The regex settles those cases.
    case SymbolPattern::Variable:
        return has("const") || has("static") || has("let") || has("var") || has("val");
    // SqlCreate belongs here because it ignores case: a search for "create" would miss `CREATE
    // TABLE`.
    default:
        return true;
    }
}

std::optional<search::CaptureMatch> symbol_pattern_match(SymbolPattern pattern,
                                                         std::string_view line)
{
    if (!symbol_pattern_may_match(pattern, line))
        return std::nullopt;
    return symbol_pattern(pattern).match(line);
}

// Adds 4 for each leading tab, wherever it stands, and 1 for any other blank; a tab and two spaces
// give 6. A line of blanks alone yields its full width. utf8_next moves `at` past each character
// it reads.
std::uint64_t indent_width(std::string_view line)
{
    std::uint64_t width = 0;
    for (std::size_t at = 0; at < line.size();) {
        const char32_t c = core::utf8_next(line, at);
        if (!is_blank_char(c))
            break;
        width += c == '\t' ? 4 : 1;
    }
    return width;
}

// Turns a byte offset into a count of characters. A name that starts behind "é " is at byte 3 but
// in column 2. An offset past the end is cut to the length of the line.
std::uint64_t char_column(std::string_view line, std::size_t at)
{
    return core::utf8_char_count(line.substr(0, std::min(at, line.size())));
}

bool is_non_name_word(std::string_view word)
{
    return std::find(k_non_name_words.begin(), k_non_name_words.end(), word) !=
           k_non_name_words.end();
}

bool is_c_family(std::string_view language_id)
{
    return language_id == "c" || language_id == "cpp" || language_id == "objective-c" ||
           language_id == "objective-cpp";
}

// `regex` and `line` must be the ones that produced `match`, since the group number is looked up
// in the regex and the spans are byte offsets into the line. A group name the pattern lacks gives
// nullopt.
std::optional<std::string_view> capture_text(const search::CaptureRegex& regex,
                                             const search::CaptureMatch& match,
                                             std::string_view line, std::string_view group)
{
    const std::optional<std::size_t> number = regex.group_number(group);
    if (!number)
        return std::nullopt;
    return match.text(line, *number);
}

// Needs a "name" group that took part in the match and gives nullopt otherwise. The name is
// copied, so the symbol does not depend on `line`. For `  def run():` the result is "run" at
// column 6 with indent 2.
std::optional<LineSymbol> line_symbol_from_captures(const search::CaptureRegex& regex,
                                                    const search::CaptureMatch& match,
                                                    std::string_view line, SymbolKind kind)
{
    const std::optional<std::size_t> number = regex.group_number("name");
    if (!number || !match.group(*number))
        return std::nullopt;
    const search::CaptureSpan span = *match.group(*number);
    return LineSymbol{std::string(line.substr(span.start, span.end - span.start)),
                      char_column(line, span.start), indent_width(line), kind, std::nullopt};
}

// Languages with a pattern of their own return its answer, even when it is empty. Go and Rust
// differ: their matcher covers only receiver methods or impl headers, and other lines continue to
// generic_symbol. An unknown id goes there as well.
std::optional<LineSymbol> match_line_symbol(std::string_view line, std::string_view language_id)
{
    const std::string_view id = language_id;
    if (id == "jai")
        return jai_symbol(line);
    // Single and double brackets give the same name, so `[[bin]]` yields "bin".
    if (id == "ini" || id == "properties" || id == "toml")
        return simple_symbol(SymbolPattern::Section, line, SymbolKind::Section);
    // Only keys without indent match, and the colon must end the line or have a blank behind it,
    // so `a:b` is no key.
    if (id == "yaml")
        return simple_symbol(SymbolPattern::YamlKey, line, SymbolKind::Section);
    if (id == "sql")
        return sql_symbol(line);
    if (id == "shell" || id == "fish")
        return shell_symbol(line);
    if (id == "markdown")
        return markdown_symbol(line);
    if (id == "makefile") {
        std::optional<LineSymbol> symbol =
            simple_symbol(SymbolPattern::MakeTarget, line, SymbolKind::Function);
        // Drops targets such as `.PHONY`. Assignments like `CC := gcc` fail earlier, since the
        // pattern refuses an equals sign right behind the colon.
        if (symbol && has_prefix(symbol->name, "."))
            return std::nullopt;
        return symbol;
    }
    if (id == "go") {
        if (std::optional<LineSymbol> symbol = go_symbol(line))
            return symbol;
    } else if (id == "rust") {
        if (std::optional<LineSymbol> symbol = rust_impl_symbol(line))
            return symbol;
    } else if (never_has_symbols(id)) {
        return std::nullopt;
    }
    return generic_symbol(line, id);
}

} // namespace quorv::editor
