/*
 * Checks the definition parser by feeding it short texts and comparing the stored tokens or the
 * exact problem text. Two helpers split the work: one returns the parsed definition and reports an
 * unexpected failure, the other reduces a result to a string so that successes and failures can
 * sit in one table. The texts are C++ literals, so each backslash the parser sees is written
 * twice. Expected line numbers count from 1 within each text, so adding a line to a text shifts
 * the locations checked below it.
 */
#include "quorv-syntax/definition/parse.h"

#include "quorv-syntax/definition_error.h"

#include <gtest/gtest.h>

namespace quorv::syntax {
namespace {

// A failed parse is recorded with its problem text, and an empty definition is returned so the
// caller keeps running. That is why the tests assert list sizes before they index: with an empty
// definition the index would be out of range.
SyntaxDefinition parsed(std::string_view text)
{
    Result<SyntaxDefinition> def = parse_syntax_definition("defs/test.syntax", text);
    EXPECT_TRUE(def.ok()) << (def.ok() ? "" : definition_problem(def.failure()));
    return def.ok() ? std::move(def).value() : SyntaxDefinition{};
}

// A success becomes "(parsed)", which lets the case table expect it like any problem text. The
// path is a parameter because it shapes the location prefix.
std::string problem(std::string_view text, std::string path = "defs/test.syntax")
{
    Result<SyntaxDefinition> def = parse_syntax_definition(std::move(path), text);
    return def.ok() ? "(parsed)" : std::string(definition_problem(def.failure()));
}

TEST(DefinitionParse, RuleLinesKeepTheirEscapes)
{
    const SyntaxDefinition def = parsed("language t\n"
                                        "mode code\n"
                                        "  /\\/\\*/   comment push block-comment\n"
                                        "  /a\\\\b/x skip   # trailing comment\n"
                                        "\n"
                                        "  # a comment line adds nothing\n"
                                        "  @spaces\r\n"
                                        "mode block-comment kind comment\n");
    ASSERT_EQ(def.modes.size(), 2u);
    const std::vector<RuleItem>& items = def.modes[0].items;
    // Five lines follow the mode header before the next one, but the blank line and the comment
    // line add no item.
    ASSERT_EQ(items.size(), 3u);
    const RuleDef& comment = std::get<RuleDef>(items[0]);
    EXPECT_EQ(comment.regex, "/\\*");
    EXPECT_EQ(comment.kind, "comment");
    EXPECT_EQ(comment.words, (std::vector<std::string>{"push", "block-comment"}));
    EXPECT_EQ(comment.location, "test.syntax:3");
    const RuleDef& skip = std::get<RuleDef>(items[1]);
    // A doubled backslash stays doubled inside a regex. The kind may touch the closing slash, and
    // `x` passes although no such kind exists, because kinds are resolved later.
    EXPECT_EQ(skip.regex, "a\\\\b");
    EXPECT_EQ(skip.kind, "x");
    EXPECT_EQ(skip.words, (std::vector<std::string>{"skip"}));
    EXPECT_EQ(std::get<FragmentRef>(items[2]).name, "spaces");
    // Skipped lines still count towards the line number, and the carriage return before the line
    // feed is not part of the name.
    EXPECT_EQ(std::get<FragmentRef>(items[2]).location, "test.syntax:7");
    EXPECT_EQ(def.modes[1].options, (std::vector<std::string>{"kind", "comment"}));
}

TEST(DefinitionParse, HeaderDirectives)
{
    const SyntaxDefinition def = parsed("language cj\n"
                                        "name \"Cang jie\" lang\n"
                                        "files a b\n"
                                        "files c\n"
                                        "comment line \"a\\\\b\"\n"
                                        "comment block /* */ nested\n"
                                        "string-prefixes r b2\n"
                                        "keywords keyword if \"else\"\n"
                                        "  \"quoted\" then\n"
                                        "keywords builtin replace true false\n"
                                        "role word capitalized -> type\n"
                                        "role word before ( \"[\" -> function\n"
                                        "table dense\n"
                                        "extends base\n"
                                        "first-line head\n"
                                        "ignore-case extra\n");
    EXPECT_EQ(def.id, "cj");
    // The tokens of a name are joined with one blank, whether quoted or not.
    EXPECT_EQ(def.name, "Cang jie lang");
    EXPECT_EQ(def.files, (std::vector<std::string>{"a", "b", "c"}));
    // Unlike in a regex, a doubled backslash in a quoted token is reduced to one.
    EXPECT_EQ(def.line_comments, (std::vector<std::string>{"a\\b"}));
    ASSERT_EQ(def.block_comments.size(), 1u);
    EXPECT_TRUE(def.nested_block_comments);
    EXPECT_EQ(def.string_prefixes, (std::vector<std::string>{"r", "b2"}));
    ASSERT_EQ(def.keyword_lists.size(), 2u);
    // The indented line continues the list. Its quoted word keeps the opening quote, whereas the
    // one on the directive line arrives bare.
    EXPECT_EQ(def.keyword_lists[0].words,
              (std::vector<std::string>{"if", "else", "\"quoted", "then"}));
    EXPECT_FALSE(def.keyword_lists[0].replace);
    EXPECT_TRUE(def.keyword_lists[1].replace);
    EXPECT_EQ(def.keyword_lists[1].words, (std::vector<std::string>{"true", "false"}));
    ASSERT_EQ(def.roles.size(), 2u);
    EXPECT_EQ(def.roles[1].condition_words, (std::vector<std::string>{"(", "["}));
    EXPECT_EQ(def.roles[1].target, "function");
    EXPECT_EQ(def.extends, "base");
    EXPECT_EQ(def.extends_location, "test.syntax:14");
    EXPECT_EQ(def.first_line_mode, "head");
    EXPECT_TRUE(def.ignore_case);
    // A last line without a line feed is read like the others.
    EXPECT_EQ(parsed("language x").id, "x");
}

TEST(DefinitionParse, Problems)
{
    const struct {
        std::string_view text;
        std::string_view problem;
    } cases[] = {
        {"name \"open", "test.syntax:1: missing closing \""},
        {"mode m\n  /abc kind", "test.syntax:2: missing closing /"},
        {"\"language\" x", "test.syntax:1: unknown directive `\"language`"},
        {"frobnicate", "test.syntax:1: unknown directive `frobnicate`"},
        {"keywords", "test.syntax:1: `keywords` needs a value"},
        {"language", "test.syntax:1: `language` needs a value"},
        {"table wide", "test.syntax:1: unknown table kind `wide`"},
        {"string-prefixes", "test.syntax:1: expected prefixes of ASCII letters and digits"},
        {"string-prefixes 1r", "test.syntax:1: expected prefixes of ASCII letters and digits"},
        {"comment line a b", "test.syntax:1: expected `comment line X` or `comment block A B`"},
        {"comment block a", "test.syntax:1: expected `comment line X` or `comment block A B`"},
        {"role word capitalized type", "test.syntax:1: a role needs `-> kind`"},
        {"role word -> type",
         "test.syntax:1: expected `role <kind> <after|before|capitalized> … -> <kind>`"},
        {"role word after x ->",
         "test.syntax:1: expected `role <kind> <after|before|capitalized> … -> <kind>`"},
        {"language x\n\n  /a/ text", "test.syntax:3: indented line outside a block"},
        {"mode m\nname x\n  /a/ text", "test.syntax:3: indented line outside a block"},
        {"mode m\n  /a/", "test.syntax:2: a rule needs a kind after the regex"},
        {"mode m\n  word text", "test.syntax:2: a rule starts with /regex/ or @fragment"},
        {"welk c\nextends base", "defs/test.syntax:1: welk cannot be combined with custom rules"},
        {"welk c\nkeywords keyword if",
         "defs/test.syntax:1: welk cannot be combined with custom rules"},
        {"welk c\nrole word capitalized -> type", "(parsed)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(problem(c.text), c.problem);
    }
    // A path that ends in ".." has no usable last component, so the location starts directly with
    // the colon.
    EXPECT_EQ(problem("frobnicate", "defs/.."), ":1: unknown directive `frobnicate`");
}

} // namespace
} // namespace quorv::syntax
