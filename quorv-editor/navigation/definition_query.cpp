/*
 * Turns a name into one regular expression that recognises lines defining it. definition_patterns
 * writes the alternatives, each with the escaped name in a group called NAME, a kind and a mode.
 * definition_regex_source joins them and renames each group after its pattern's index, and
 * definition_query_new compiles the result and maps every index back to a group number. The group
 * set by a match therefore tells which pattern it came from and which further checks it needs.
 */
#include "quorv-editor/navigation/definition_query.h"

#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/symbols/text_chars.h"

#include <utility>

namespace quorv::editor {

namespace {

// Any number of qualifiers before the name, such as "a.b." or "Outer::".
constexpr std::string_view k_qual = R"re((?:[\w$]+(?:\.|::|:))*)re";
constexpr std::string_view k_sigil = R"re([$@%&]?)re";
// One or more type words, each followed by at least one blank, "*" or "&": "unsigned int *" takes
// two rounds.
constexpr std::string_view k_ctype = R"re((?:[A-Za-z_]\w*[\s*&]+)+)re";
constexpr std::string_view k_array = R"re((?:\s*\[[^\]]*\])*)re";
constexpr std::string_view k_quoted_path = R"re((?:[\w"`]+\.)*["`]?)re";

/// The right word boundary after the name: a name ending in a word char may not run on into
/// more word chars, "$", "'", "?", "!" or "-"; one ending in "?" or "!" only not into word
/// chars.
std::string_view end_boundary(std::string_view name)
{
    if (name.empty())
        return R"re((?:[^\w]|$))re";
    std::size_t at = name.size();
    const char32_t last = core::utf8_decode_before(name, at);
    const bool word = last == '_' || core::unicode_is_alphanumeric(last);
    // The boundary takes one character into the match or meets the end of the line. The extra
    // character does not matter, as positions are read from the name's group.
    return word ? R"re((?:[^\w$'?!-]|$))re" : R"re((?:[^\w]|$))re";
}

std::string cat(std::initializer_list<std::string_view> pieces)
{
    std::string out;
    for (std::string_view piece : pieces)
        out += piece;
    return out;
}

} // namespace

bool definition_case_insensitive(std::string_view name, const syntax::LanguageDef& language)
{
    if (!language.ignore_case)
        return false;
    // A name starting with one of the language's sigils keeps its case: if "$" is a sigil, "$Foo"
    // is matched exactly and "Foo" is not.
    return name.empty() || language.name_sigils.find(name.front()) == std::string_view::npos;
}

std::vector<DefinitionPattern> definition_patterns(std::string_view raw_name,
                                                   DefinitionLocals locals)
{
    // Escaping makes characters such as "." or "$" in the name match literally.
    const std::string escaped = regex_escape(raw_name);
    const std::string named = cat({"(?P<NAME>", escaped, ")"});
    const std::string_view n = named;
    const std::string_view end = end_boundary(raw_name);
    const bool with_locals = locals == DefinitionLocals::With;
    using K = DefinitionKind;
    using M = DefinitionMode;
    // The locals setting changes which patterns are present, so an index is valid only for the
    // list it came from.
    std::vector<DefinitionPattern> list;
    const auto add = [&list](std::string source, K kind, M mode) {
        list.push_back({std::move(source), kind, mode});
    };

    add(cat({R"re(\b(?:fn|trait|type|mod|def|defp|defmacro|defmacrop|defguard|defprotocol|defimpl|defdelegate|defmodule|defn-|defn|defmulti|defonce|defrecord|deftype|defstruct|class|interface|func|function|fun|sub|object|protocol|extension|module|namespace|record|macro_rules!|macro|data|newtype)\s+(?:(?:mut|rec|mutable|inline|private|abstract|static|async)\s+|\*\s*)*)re",
             k_qual, k_sigil, n, end}),
        K::Definition, M::None);
    // The character after the name decides: "struct foo {" defines foo, while "struct foo bar"
    // only uses it as a type and does not match.
    add(cat({R"re(\b(?:struct|enum|union|const|static|typedef)\s+(?:(?:mut|inline|static|const)\s+)*)re",
             k_qual, k_sigil, n, R"re(\s*(?:[^\w\s$*&'?!-]|$))re"}),
        K::Definition, M::None);
    // Methods with a receiver, as in "func (s *Server) Run(".
    add(cat({R"re(\bfunc\s*\([^)]*\)\s*)re", n, end}), K::Definition, M::None);
    add(cat({R"re(#\s*define\s+)re", n, end}), K::Definition, M::None);
    // Shell functions such as "build() {". In C the same text needs a return type on the line
    // above, which the mode has checked.
    add(cat({"^", n, R"re(\s*\(\)\s*\{)re"}), K::Definition, M::CColumnZero);
    add(cat({R"re((?:^|[^\w$]))re", n,
             R"re(\s*[:=]\s*(?:async\s*)?(?:function\b|\([^)]*\)\s*=>|[\w$]+\s*=>))re"}),
        K::Definition, M::None);
    add(cat({R"re(^\s*(?:(?:public|private|protected|static|async|override|get|set)\s+)*)re", n,
             R"re(\s*\([^)]*\)\s*\{)re"}),
        K::Definition, M::CColumnZero);
    add(cat({R"re(^\s*(?:(?:public|private|protected|static|final|abstract|synchronized|override|virtual|inline|internal|open|async|extern|unsafe|sealed|partial)\s+)+[\w<>\[\],.?*&:\s]*\b)re",
             n, R"re(\s*\()re"}),
        K::Definition, M::None);
    add(cat({R"re(^\s*(?:(?:public|private|protected|internal|static|final|readonly|const|volatile|transient|late|required|abstract|override|declare)\s+)+(?:[\w<>\[\],.?]+\s+)*?)re",
             k_sigil, n, R"re(\??\s*(?:[:=;{]|$))re"}),
        K::Definition, M::None);
    add(cat({R"re(^\s*(?:void|int|bool|boolean|string|float|double|long|char|short|byte|auto|unsigned)\s+[*&]*)re",
             n, R"re(\s*\()re"}),
        K::Definition, M::None);
    // "return foo(x)" has the same shape as "int foo(int x)", so the mode drops names that follow
    // a flow keyword. A ";" after the parenthesis keeps this pattern from matching.
    add(cat({R"re(^[A-Za-z_][\w:<>,*&\s]*(?:[\s*&]|::))re", n, R"re(\s*\([^;]*$)re"}),
        K::Definition, M::NoFlowKeyword);
    add(cat({"^", n, R"re(\s*\(\s*(?:[\w)].*)?$)re"}), K::Definition, M::CAfterPrefix);
    add(cat({R"re(\battr_(?:reader|writer|accessor)\b[^#]*:)re", n, end}), K::Definition, M::None);
    // Covers "int a[4];" and bit-fields such as "unsigned a : 3;".
    add(cat({R"re(^\s*)re", k_ctype, n, k_array, R"re(\s*(?:[;,]|:\s*\d))re"}), K::Definition,
        M::CDeclaration);
    // The character after "=" may not be another "=", which keeps comparisons out; the "$" admits
    // a value that starts on the next line.
    add(cat({"^", k_ctype, n, k_array, R"re(\s*=(?:[^=]|$))re"}), K::Binding, M::CDeclaration);
    // Names after a closing brace, as in "} Node, *NodePtr;".
    add(cat({R"re(^\s*\}\s*(?:[A-Za-z_]\w*\s*,\s*)*[*\s]*)re", n, k_array, R"re(\s*[,;=])re"}),
        K::Definition, M::None);
    add(cat({R"re(\btypedef\b[^;]*[\s*])re", n, k_array, R"re(\s*;)re"}), K::Definition, M::None);
    // Function pointers such as "int (*cb)(void)". "return (*f)(x)" looks alike, hence the flow
    // keyword check.
    add(cat({R"re(\w[\w\s*]*\(\s*\*\s*)re", n, k_array, R"re(\s*\)\s*\()re"}), K::Definition,
        M::NoFlowKeyword);
    add(cat({R"re(\benum\b[^{;]*\{(?:[^}]*,)?\s*)re", n, R"re(\s*(?:=[^,}]*)?[,}])re"}),
        K::Definition, M::None);
    if (with_locals) {
        // The pattern for this form further up is anchored at column zero; this one adds the
        // indented "int n = 0;".
        add(cat({R"re(^\s+)re", k_ctype, n, k_array, R"re(\s*=(?:[^=]|$))re"}), K::Binding,
            M::CDeclaration);
        add(cat({R"re(\bfor\s*\(\s*)re", k_ctype, n, R"re(\s*[=:])re"}), K::Binding,
            M::CDeclaration);
        add(cat({R"re([(,]\s*)re", k_ctype, n, k_array, R"re(\s*[,)])re"}), K::Parameter,
            M::CDeclaration);
    }
    add(cat({"^", n, R"re(\s+::\s)re"}), K::Definition, M::None);
    add(cat({R"re(^\s*(?:using\s+)?)re", n,
             R"re(\s*::\s*(?:[(#"\d]|(?:struct|enum|enum_flags|union|interface)\b))re"}),
        K::Definition, M::None);
    // Equations such as "add x y = x + y". At least one argument is required, so "x = 1" is left
    // to the assignment pattern.
    add(cat({"^", n, R"re((?:\s+[a-z_][\w']*)+\s*=(?:[^=]|$))re"}), K::Definition, M::None);
    add(cat({R"re(\b(?i:function|macro)\s*\(\s*)re", n, end}), K::Definition, M::None);
    add(cat({"^", n, R"re(\s*::?(?:\s|$))re"}), K::Definition, M::None);
    // The keywords ignore case through their own groups, so "CREATE TABLE" matches even when the
    // name is compared exactly.
    add(cat({R"re(\b(?i:create)\s+(?:(?i:or\s+replace)\s+)?(?:(?i:temp|temporary|unique|materialized)\s+)?(?i:table|view|function|procedure|index|trigger|type|schema|database|sequence)\s+(?:(?i:if\s+not\s+exists)\s+)?)re",
             k_quoted_path, n, end}),
        K::Definition, M::None);
    add(cat({R"re(\b(?:let|var|val|local|my|our|state)\s+(?:(?:mut|rec|mutable|inline|function)\s+)*)re",
             k_sigil, n, end}),
        K::Binding, M::None);
    add(cat({R"re(^\s*[\w<>\[\],.?*&:]+\s+[*&]*)re", n,
             R"re(\s*\([^;]*\)\s*(?:\{|=>|throws\b|const\b|noexcept\b|override\b|->))re"}),
        K::Definition, M::NoFlowKeyword);
    // Indented declarations without a body, such as "  void run(int n);". The parameter list must
    // be empty or start with a type and a name, so "  T run(n);" does not match.
    add(cat({R"re(^\s+[A-Za-z_][\w.:]*(?:<[^;(){}=]*>)?(?:\[\])*[?*&]*\s+[*&]*)re", n,
             R"re(\s*\(\s*(?:\)|(?:(?:final|const|@\w+(?:\([^()]*\))?)\s+)*[A-Za-z_][\w.:]*(?:<[^;(){}=]*>)?(?:\[\])*[?*&]*(?:\.\.\.)?\s+[*&]*\w+\s*[,)])[^;{}]*;\s*$)re"}),
        K::Definition, M::NoFlowKeyword);
    // The optional middle part admits a type annotation, as in "count: int = 0".
    add(cat({"^", n, R"re(\s*(?::[^=]*)?=(?:[^=]|$))re"}), K::Assignment, M::None);
    if (with_locals)
        add(cat({R"re(^\s+)re", n, R"re(\s*(?::[^=]*)?=(?:[^=]|$))re"}), K::Assignment, M::None);
    // Matches a line holding little more than the name, with an optional value, comma and comment,
    // so the mode asks for a check of the lines above.
    add(cat({R"re(^\s*)re", n, R"re(\s*(?:=[^=,;{}][^,;{}]*?)?\s*,?\s*(?://.*|/\*.*)?$)re"}),
        K::Definition, M::EnumBody);
    return list;
}

std::string definition_regex_source(const std::vector<DefinitionPattern>& patterns,
                                    bool case_insensitive)
{
    std::string source = case_insensitive ? "(?i)" : "";
    for (std::size_t k = 0; k < patterns.size(); ++k) {
        if (k > 0)
            source += '|';
        std::string piece = patterns[k].source;
        // Group names have to differ within one expression: in the pattern at index 3, NAME
        // becomes k3.
        const std::string group = "(?P<k" + std::to_string(k) + ">";
        // Resumes after the inserted text; 9 is the length of the placeholder being replaced.
        for (std::size_t at = piece.find("(?P<NAME>"); at != std::string::npos;
             at = piece.find("(?P<NAME>", at + group.size()))
            piece.replace(at, 9, group);
        source += piece;
    }
    return source;
}

namespace {

bool has_white_space(std::string_view name)
{
    for (std::size_t at = 0; at < name.size();) {
        if (is_blank_char(core::utf8_next(name, at)))
            return true;
    }
    return false;
}

} // namespace

std::optional<DefinitionQuery> definition_query_new(std::string_view name, DefinitionLocals locals,
                                                    bool case_insensitive)
{
    // With an empty name the patterns would match on their surrounding syntax alone.
    if (name.empty() || has_white_space(name))
        return std::nullopt;
    const std::vector<DefinitionPattern> patterns = definition_patterns(name, locals);
    Result<search::CaptureRegex> regex =
        search::CaptureRegex::compile(definition_regex_source(patterns, case_insensitive));
    // An expression that does not compile gives no query instead of an error.
    if (!regex.ok())
        return std::nullopt;
    DefinitionQuery query{std::string(name), {}, std::move(regex.value()), case_insensitive};
    for (std::size_t k = 0; k < patterns.size(); ++k) {
        // Asked by name rather than counted, so a capturing group added to a pattern would not
        // shift the mapping.
        const std::optional<std::size_t> group = query.regex.group_number("k" + std::to_string(k));
        if (!group)
            return std::nullopt;
        query.patterns.push_back({*group, patterns[k].kind, patterns[k].mode});
    }
    return query;
}

} // namespace quorv::editor
