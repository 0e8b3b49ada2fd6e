/*
 * Checks definition search in layers, from the generated patterns up to a whole document. A query
 * is built for one name and then tried on a single line, on a line with its neighbours in a rope,
 * and finally by a scan that has to leave out strings and comments. The stages matter because a
 * hit on the text of a line is provisional: the same text can be a definition or not depending on
 * the lines around it and the language. Line and column numbers in the expectations count from 0.
 */
#include "quorv-editor/navigation/definition_query.h"

#include "quorv-editor/navigation/definition_lines.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

// Dereferences the lookup result directly, so the id has to be one of the built-in languages.
const syntax::LanguageDef& lang(std::string_view id)
{
    return *syntax::syntax_builtin_language_by_id(id);
}

TEST(DefinitionQuery, EveryPatternCompilesAloneAndCombined)
{
    // The name contains "." and "?", which are regex operators, and ends in a non-word character,
    // where a closing \b would demand a word character right after it. Both sets of patterns have
    // to cope with such a name.
    for (const DefinitionLocals locals : {DefinitionLocals::Without, DefinitionLocals::With}) {
        const std::vector<DefinitionPattern> patterns = definition_patterns("a.b?", locals);
        EXPECT_EQ(patterns.size(), locals == DefinitionLocals::With ? 34U : 30U);
        for (const DefinitionPattern& pattern : patterns) {
            SCOPED_TRACE(pattern.source);
            // Equal first and last positions rule out a second group. Two groups in one pattern
            // would both claim the single name "k" + i in the combined expression.
            EXPECT_EQ(pattern.source.find("(?P<NAME>"), pattern.source.rfind("(?P<NAME>"));
            Result<search::CaptureRegex> compiled = search::CaptureRegex::compile(pattern.source);
            ASSERT_TRUE(compiled.ok()) << compiled.failure().text();
        }
        for (const bool insensitive : {false, true})
            EXPECT_TRUE(definition_query_new("a.b?", locals, insensitive));
    }
    EXPECT_FALSE(definition_query_new("two words", DefinitionLocals::With, false));
    EXPECT_FALSE(definition_query_new("tab\tname", DefinitionLocals::With, false));
    EXPECT_FALSE(definition_query_new("", DefinitionLocals::With, false));
}

// One line matched on its own, without a document. An expected value of nullopt means that the
// line has to be rejected.
struct LineCase {
    const char* name;
    const char* line;
    DefinitionLocals locals;
    bool insensitive;
    std::optional<DefinitionHit> expected;
};

// The column is where the name starts, not where the match starts: in "fn foo(x: u32)" it is 3.
DefinitionHit hit(std::uint64_t column, DefinitionKind kind, bool indented, DefinitionMode mode)
{
    return DefinitionHit{column, kind, indented, mode};
}

TEST(DefinitionMatchLine, PatternsAndLineChecks)
{
    using K = DefinitionKind;
    using M = DefinitionMode;
    const auto with = DefinitionLocals::With;
    const auto without = DefinitionLocals::Without;
    // Several lines appear twice to show what the local patterns change. "    int x = 4;" is
    // nothing without them and a Binding with them. "    count = 1" is an Assignment with them,
    // but without them an enum member still marked EnumBody, since one line can't show whether an
    // enum surrounds it.
    const std::vector<LineCase> cases = {
        {"foo", "fn foo(x: u32)", without, false, hit(3, K::Definition, false, M::None)},
        {"foo", "fn foobar(x: u32)", without, false, std::nullopt},
        {"ok?", "def ok?(x)", without, false, hit(4, K::Definition, false, M::None)},
        // With a "(" after the name the C-style function pattern, earlier in the list, claims it.
        {"Users", "create TABLE users (", without, true,
         hit(13, K::Definition, false, M::NoFlowKeyword)},
        {"Users", "create TABLE users", without, true, hit(13, K::Definition, false, M::None)},
        {"total", "CREATE VIEW \"public\".total AS", without, false,
         hit(21, K::Definition, false, M::None)},
        {"x", "    int x = 4;", without, false, std::nullopt},
        {"x", "    int x = 4;", with, false, hit(8, K::Binding, true, M::CDeclaration)},
        {"foo", "    return foo(a);", with, false, std::nullopt},
        {"foo", "int foo(int a)", without, false, hit(4, K::Definition, false, M::None)},
        {"foo", "return_type foo(int a)", without, false,
         hit(12, K::Definition, false, M::NoFlowKeyword)},
        {"b", "a * b;", with, false, std::nullopt},
        {"b", "static int * b;", with, false, hit(13, K::Definition, false, M::CDeclaration)},
        {"b", "return b;", with, false, std::nullopt},
        {"MAX", "#define MAX 10", without, false, hit(8, K::Definition, false, M::None)},
        {"handler", "const handler = async (e) => {", without, false,
         hit(6, K::Definition, false, M::None)},
        {"count", "count = 0", without, false, hit(0, K::Assignment, false, M::None)},
        {"count", "    count = 1", with, false, hit(4, K::Assignment, true, M::None)},
        {"count", "    count = 1", without, false, hit(4, K::Definition, true, M::EnumBody)},
        {"mañana", "let mañana = 1", without, false, hit(4, K::Binding, false, M::CDeclaration)},
        {"mañana", "  var mañana", without, false, hit(6, K::Binding, true, M::None)},
        {"$name", "my $name", without, false, hit(3, K::Binding, false, M::None)},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.line);
        const std::optional<DefinitionQuery> query =
            definition_query_new(c.name, c.locals, c.insensitive);
        // Stops the test before the dereference below if a case yields no query.
        ASSERT_TRUE(query);
        EXPECT_EQ(definition_match_line(*query, c.line), c.expected);
    }
}

TEST(DefinitionLineHit, DocumentChecks)
{
    const core::Rope gnu("static int\n"
                         "compute (int a)\n"
                         "{\n"
                         "    return\n"
                         "compute (a);\n"
                         "}\n");
    const std::optional<DefinitionQuery> compute =
        definition_query_new("compute", DefinitionLocals::With, false);
    ASSERT_TRUE(compute);
    std::string line;
    rope_line_text(gnu, 1, line);
    EXPECT_TRUE(definition_line_hit(*compute, gnu, 1, line, "c"));
    EXPECT_FALSE(definition_line_hit(*compute, gnu, 1, line, "javascript"));
    rope_line_text(gnu, 4, line);
    EXPECT_FALSE(definition_line_hit(*compute, gnu, 4, line, "c"));

    const core::Rope members("enum Color {\n"
                             "    RED,\n"
                             "    GREEN = 2,\n"
                             "};\n"
                             "struct Point {\n"
                             "    RED,\n"
                             "};\n");
    const std::optional<DefinitionQuery> red =
        definition_query_new("RED", DefinitionLocals::Without, false);
    const std::optional<DefinitionQuery> green =
        definition_query_new("GREEN", DefinitionLocals::With, false);
    rope_line_text(members, 1, line);
    const std::optional<DefinitionHit> in_enum = definition_line_hit(*red, members, 1, line, "c");
    ASSERT_TRUE(in_enum);
    EXPECT_EQ(in_enum->kind, DefinitionKind::Definition);
    rope_line_text(members, 2, line);
    const std::optional<DefinitionHit> assigned =
        definition_line_hit(*green, members, 2, line, "c");
    ASSERT_TRUE(assigned);
    EXPECT_EQ(assigned->kind, DefinitionKind::Definition);
    rope_line_text(members, 5, line);
    EXPECT_FALSE(definition_line_hit(*red, members, 5, line, "c"));
}

TEST(DefinitionLineHit, DeclarationPrefixAndFlowKeywords)
{
    EXPECT_TRUE(prev_line_is_decl_prefix(core::Rope("static int\nf()\n"), 1));
    EXPECT_TRUE(prev_line_is_decl_prefix(core::Rope("char * // the name\nf()\n"), 1));
    EXPECT_TRUE(prev_line_is_decl_prefix(core::Rope("int /* why */\nf()\n"), 1));
    EXPECT_FALSE(prev_line_is_decl_prefix(core::Rope("return\nf()\n"), 1));
    EXPECT_FALSE(prev_line_is_decl_prefix(core::Rope("x = y\nf()\n"), 1));
    EXPECT_FALSE(prev_line_is_decl_prefix(core::Rope("#if A\nf()\n"), 1));
    EXPECT_FALSE(prev_line_is_decl_prefix(core::Rope("f()\n"), 0));
    // Trailing blanks, "*" and "&" are passed over before the last word is read. That word has to
    // equal a keyword as a whole, so "returns" does not count.
    EXPECT_TRUE(last_word_is_flow_keyword("  return *&  "));
    EXPECT_FALSE(last_word_is_flow_keyword("returns"));
    EXPECT_TRUE(text_ends_with_type_char("std::vector<int>"));
    EXPECT_FALSE(text_ends_with_type_char("f(x)"));
}

TEST(DefinitionCandidates, SkipStringsAndComments)
{
    const core::Rope text("// fn helper() in a comment\n"
                          "let s = \"fn helper() {\";\n"
                          "fn helper() {\n"
                          "}\n"
                          "/* fn helper() */\n");
    const std::optional<DefinitionQuery> query =
        definition_query_new("helper", DefinitionLocals::With, false);
    ASSERT_TRUE(query);
    const std::vector<DefinitionCandidate> found =
        definition_candidates(*query, text, lang("rust"));
    const std::vector<DefinitionCandidate> expected = {{2, 3, DefinitionKind::Definition, false}};
    EXPECT_EQ(found, expected);
}

TEST(DefinitionCandidates, IgnoreCaseLanguagesFindOtherCase)
{
    const syntax::LanguageDef& language = lang("sql");
    ASSERT_TRUE(language.ignore_case);
    ASSERT_TRUE(definition_case_insensitive("Users", language));
    const core::Rope text("select 1;\ncreate table USERS (id int);\n");
    const std::optional<DefinitionQuery> query =
        definition_query_new("Users", DefinitionLocals::With, true);
    ASSERT_TRUE(query);
    const std::vector<DefinitionCandidate> found = definition_candidates(*query, text, language);
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].line, 1U);
}

TEST(DefinitionCandidates, FileInLanguageFamily)
{
    // A family is wider than one language: a C file belongs with C++, and a JavaScript file with
    // TypeScript.
    EXPECT_TRUE(file_in_language_family("cpp", "/src/a.c"));
    EXPECT_TRUE(file_in_language_family("typescript", "lib/x.js"));
    EXPECT_FALSE(file_in_language_family("rust", "lib/x.py"));
}

} // namespace
} // namespace quorv::editor
