/*
 * Checks what is decided for one name at one caret: jump within the text, list usages, search the
 * workspace or do nothing. The GoToDefinition cases build a small source text and pass it through
 * decide, which fills a request and hands back the outcome to compare. The Usages cases call the
 * helpers directly, first collecting occurrences and then giving those same positions to the
 * filter, whose flags line up with them by index. Lines and columns count from zero, so expected
 * positions can be read off the literals.
 */
#include "quorv-editor/navigation/go_to_definition.h"

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using Kind = DefinitionOutcome::Kind;

// Fills a request from plain arguments so that a case states only what matters to it. The request
// holds a pointer to the text and a view of the scopes, so both must stay alive until the call
// returns. Left out, scopes is empty and path is unset.
DefinitionOutcome decide(const core::Rope& text, std::string_view id, std::string name,
                         TextPosition caret, bool folder_open,
                         std::span<const LineRangeCandidate> scopes = {},
                         std::optional<std::string> path = std::nullopt)
{
    DefinitionRequest request;
    request.text = &text;
    request.language = syntax::syntax_builtin_language_by_id(id);
    request.name = std::move(name);
    request.caret = caret;
    request.folder_open = folder_open;
    request.scopes = scopes;
    request.path = std::move(path);
    return go_to_definition_or_usages(request);
}

TEST(GoToDefinition, OnAGlobalDefinitionShowsWorkspaceUsagesOrJumps)
{
    const core::Rope text("def run():\n"
                          "    pass\n"
                          "def run():\n"
                          "    pass\n");
    EXPECT_EQ(decide(text, "python", "run", {0, 5}, true).kind, Kind::WorkspaceUsages);
    const DefinitionOutcome jump = decide(text, "python", "run", {0, 5}, false);
    ASSERT_EQ(jump.kind, Kind::JumpTo);
    EXPECT_EQ(jump.target, (TextPosition{2, 4}));
    EXPECT_EQ(jump.length, 3U);
}

TEST(GoToDefinition, UsageJumpsToTheNearestDefinitionAbove)
{
    const core::Rope text("def f():\n"   // 0
                          "    pass\n"   // 1
                          "def f():\n"   // 2
                          "    pass\n"   // 3
                          "f()\n"        // 4
                          "def f():\n"); // 5
    const DefinitionOutcome outcome = decide(text, "python", "f", {4, 0}, false);
    ASSERT_EQ(outcome.kind, Kind::JumpTo);
    EXPECT_EQ(outcome.target, (TextPosition{2, 4}));
}

TEST(GoToDefinition, ParameterListsUsesInsideItsFunction)
{
    const core::Rope text("int area(int width) {\n"  // 0
                          "    int w = width;\n"     // 1
                          "    return width * 2;\n"  // 2
                          "}\n"                      // 3
                          "int other(int width) {\n" // 4
                          "    return width;\n"      // 5
                          "}\n");
    const std::vector<LineRangeCandidate> scopes = {{0, 3}, {4, 6}};
    const DefinitionOutcome outcome = decide(text, "c", "width", {0, 14}, true, scopes);
    ASSERT_EQ(outcome.kind, Kind::LocalUsages);
    const std::vector<TextPosition> expected = {{1, 12}, {2, 11}};
    EXPECT_EQ(outcome.usages, expected);
}

TEST(GoToDefinition, LocalWithoutOtherUsesGivesNone)
{
    const core::Rope text("def f():\n"
                          "    lonely = 1\n"
                          "    return 2\n");
    const std::vector<LineRangeCandidate> scopes = {{0, 2}};
    const DefinitionOutcome outcome = decide(text, "python", "lonely", {1, 4}, true, scopes);
    // The kind stays LocalUsages with an empty list: a local that has no further use must not fall
    // back to a workspace search, although a folder is open here.
    ASSERT_EQ(outcome.kind, Kind::LocalUsages);
    EXPECT_TRUE(outcome.usages.empty());
}

TEST(GoToDefinition, SecondAssignmentJumpsToTheFirst)
{
    const core::Rope text("count = 0\ncount = 1\n");
    const DefinitionOutcome outcome = decide(text, "python", "count", {1, 2}, true);
    ASSERT_EQ(outcome.kind, Kind::JumpTo);
    EXPECT_EQ(outcome.target, (TextPosition{0, 0}));
}

TEST(GoToDefinition, ReceiverTypesGuideTheWorkspaceSearch)
{
    const core::Rope text("class Local {\n"
                          "  void draw() {}\n"
                          "  void run() {\n"
                          "    this.draw();\n"
                          "    Painter painter = make();\n"
                          "    painter.draw();\n"
                          "  }\n"
                          "}\n");
    // Through this the member is looked up locally.
    const DefinitionOutcome own = decide(text, "java", "draw", {3, 10}, true);
    ASSERT_EQ(own.kind, Kind::JumpTo);
    EXPECT_EQ(own.target, (TextPosition{1, 7}));
    // Through a variable of a type defined elsewhere the workspace is searched with its name.
    const DefinitionOutcome other = decide(text, "java", "draw", {5, 13}, true);
    ASSERT_EQ(other.kind, Kind::WorkspaceDefinition);
    ASSERT_TRUE(other.type_hint);
    EXPECT_EQ(other.type_hint->type_name, "Painter");
    EXPECT_EQ(other.type_hint->fallback, (TextPosition{1, 7}));
    EXPECT_TRUE(other.had_candidates);
    // In Painter's own file the type is not a hint.
    const DefinitionOutcome in_own_file =
        decide(text, "java", "draw", {5, 13}, true, {}, std::string("/src/Painter.java"));
    EXPECT_EQ(in_own_file.kind, Kind::JumpTo);
}

TEST(GoToDefinition, NothingLocalStartsTheWorkspaceSearch)
{
    const core::Rope text("import lib\nlib.compute(1)\n");
    // The text has no definition of compute, so no local candidate is reported, but the outcome
    // carries a usage query along with the search.
    const DefinitionOutcome outcome = decide(text, "python", "compute", {1, 6}, true);
    EXPECT_EQ(outcome.kind, Kind::WorkspaceDefinition);
    EXPECT_FALSE(outcome.had_candidates);
    EXPECT_TRUE(outcome.usage_query);
    // A name with a blank in it is not a word of the language, so nothing is started even with a
    // folder open.
    EXPECT_EQ(decide(text, "python", "two words", {1, 6}, true).kind, Kind::Nothing);
}

TEST(Usages, WholeWordsAndTheFilter)
{
    const syntax::LanguageDef& c = *syntax::syntax_builtin_language_by_id("c");
    const std::optional<UsageQuery> query = usage_query_new("total", c);
    ASSERT_TRUE(query);
    // The longer words are the traps here: "subtotal" contains the name at column 3 and "total_x"
    // starts with it, and neither may be found.
    const core::Rope text("int total = 0;\n"            // definition
                          "subtotal = total + 1;\n"     // one use
                          "// total in a comment\n"     // comment
                          "puts(\"total\"); total_x;\n" // string, longer word
                          "f(total);\n");
    const std::vector<TextPosition> found = usage_occurrences(*query, text);
    // Finding is purely textual, so the definition, the comment and the string are all listed at
    // this stage; only the filter below drops them.
    const std::vector<TextPosition> expected = {{0, 4}, {1, 11}, {2, 3}, {3, 6}, {4, 2}};
    EXPECT_EQ(found, expected);
    const std::vector<bool> passes = usage_filter(*query, text, c, found);
    EXPECT_EQ(passes, (std::vector<bool>{false, true, false, false, true}));
    const syntax::LanguageDef& python = *syntax::syntax_builtin_language_by_id("python");
    // C and Python are not related languages, so all five positions fail whatever the text holds
    // there.
    EXPECT_EQ(usage_filter(*query, text, python, found), std::vector<bool>(5, false));
}

TEST(Usages, PathStemAndNameAt)
{
    // The result is a class, not a yes or no: 1 for a stem equal to the name, 0 for the longer
    // stem that begins with it, and 2 for an unrelated or empty stem.
    EXPECT_EQ(path_stem_matches_name("/a/Painter.java", "Painter"), 1);
    EXPECT_EQ(path_stem_matches_name("/a/PainterImpl.java", "Painter"), 0);
    EXPECT_EQ(path_stem_matches_name("/a/other.java", "Painter"), 2);
    EXPECT_EQ(path_stem_matches_name("/a/", "Painter"), 2);
    EXPECT_TRUE(line_name_at(U"a.run()", U"run", 2));
    // The letters do match at column 1, but the "p" before them makes this the tail of a longer
    // identifier.
    EXPECT_FALSE(line_name_at(U"prun()", U"run", 1));
}

} // namespace
} // namespace quorv::editor
