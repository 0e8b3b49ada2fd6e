/*
 * Checks which lines open a scope, which line is its header and which ranges a whole text yields,
 * for indented code and for Markdown. The helpers turn a literal into a rope, take the language
 * from a file name and fix the tab width at 4, so that a test reads as text in, answer out. Line
 * predicates come first, then questions about one line, then whole lists; the last two tests go
 * through a Document. Expected ranges read as header line, last line inclusive and nesting depth
 * from 1.
 */
#include "quorv-editor/scopes/scope_rules.h"

#include "quorv-core/editing/transaction.h"
#include "quorv-editor/document/document.h"
#include "quorv-editor/document/highlight_progress.h"
#include "quorv-editor/scopes/scope_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

// Stands for a text in which no line begins inside a block comment, so indentation and line heads
// alone decide the result.
const LineFlag k_no_continuation = [](LineIndex) {
    return false;
};

core::DocText rope(std::string text)
{
    return core::DocText(core::Rope(std::move(text)));
}

bool starts(const std::string& text, std::string_view file, std::uint64_t line)
{
    return scope_starts_at_line(rope(text), language_for_file_name(file), line, 4,
                                k_no_continuation);
}

std::vector<ScopeRange> scopes_of(const std::string& text, std::string_view file)
{
    return *compute_scope_list(rope(text), language_for_file_name(file), 4, k_no_continuation);
}

TEST(ScopeRules, LineHeadsCommentsAndMarkdownLines)
{
    EXPECT_EQ(line_head_text(line_head(" \t// x")), "// x");
    // The expected head drops the leading blanks and keeps four characters, which take six bytes
    // here, so the cut falls between characters.
    EXPECT_EQ(line_head_text(line_head("  \xC3\xA9t\xC3\xA9 !")), "\xC3\xA9t\xC3\xA9 ");
    EXPECT_EQ(line_head_text(line_head("\xC3")), "");
    const std::vector<std::string> hash = {"#"};
    const std::vector<std::string> none;
    EXPECT_TRUE(head_is_comment("# x", hash));
    EXPECT_TRUE(head_is_comment("#if", none));
    EXPECT_TRUE(head_is_comment("* x", none));
    EXPECT_TRUE(head_is_comment("/* x", none));
    EXPECT_FALSE(head_is_comment("/ x", none));
    EXPECT_FALSE(head_is_comment("", hash));

    EXPECT_TRUE(line_is_white(" \t\xE3\x80\x80"));
    EXPECT_FALSE(line_is_white(" x"));
    EXPECT_EQ(markdown_heading_level("### Deep"), 3);
    // Hashes that end the line still make a heading, while a seventh hash, a leading blank or a
    // missing gap after the hashes rules one out.
    EXPECT_EQ(markdown_heading_level("###"), 3);
    EXPECT_EQ(markdown_heading_level("#\tx"), 1);
    EXPECT_EQ(markdown_heading_level("####### x"), std::nullopt);
    EXPECT_EQ(markdown_heading_level(" # x"), std::nullopt);
    EXPECT_EQ(markdown_heading_level("#x"), std::nullopt);
    EXPECT_TRUE(markdown_is_fence_line("  ```python"));
    EXPECT_TRUE(markdown_is_fence_line("~~~"));
    EXPECT_FALSE(markdown_is_fence_line("``"));
}

TEST(ScopeRules, CodeScopesStartWhereADeeperLineFollows)
{
    // Only comments and blank lines below, then a line of equal indentation: no body.
    EXPECT_FALSE(starts("def f():\n\n    # note\n\ndef g():\n", "a.py", 0));
    EXPECT_TRUE(starts("def f():\n\n    # note\n    pass\n", "a.py", 0));
    // Preprocessor lines neither start nor end scopes.
    EXPECT_FALSE(starts("#if X\n    int a;\n#endif\n", "a.c", 0));
    EXPECT_TRUE(starts("int f() {\n#if X\n    int a;\n", "a.c", 0));
    EXPECT_FALSE(starts("  \n    x\n", "a.c", 0));

    std::string far = "a\n";
    for (int i = 0; i < 63; ++i)
        far += "\n";
    EXPECT_TRUE(starts(far + "  b\n", "a.c", 0));
    EXPECT_FALSE(starts(far + "\n  b\n", "a.c", 0));

    // A line beginning inside a block comment counts for nothing.
    const core::DocText text = rope("f()\n  inside\n  x\n");
    const LineFlag second = [](LineIndex line) {
        return line.value() == 1;
    };
    EXPECT_FALSE(scope_starts_at_line(text, language_for_file_name("a.c"), 1, 4, second));
    EXPECT_TRUE(scope_starts_at_line(text, language_for_file_name("a.c"), 0, 4, second));
}

TEST(ScopeRules, MarkdownSectionsAndFences)
{
    EXPECT_FALSE(starts("# A\n\n# B\ntext\n", "a.md", 0));
    // A deeper heading counts as content of the section, whereas one of the same level closes it.
    EXPECT_TRUE(starts("# A\n\n## B\n", "a.md", 0));
    EXPECT_TRUE(starts("# A\ntext\n", "a.md", 0));
    EXPECT_FALSE(starts("# A\n\n", "a.md", 0));
    EXPECT_FALSE(starts("```\n# A\ntext\n```\n", "a.md", 1));
    EXPECT_FALSE(starts("~~~\n# A\ntext\n", "a.md", 1));
    EXPECT_TRUE(starts("  ```\n```\n# A\ntext\n", "a.md", 2));
}

TEST(ScopeRules, HeadersOfBraceLinesAndSignatures)
{
    const core::EditLanguage c = language_for_file_name("a.c");
    struct Case {
        std::string text;
        std::uint64_t line;
        std::optional<std::uint64_t> header;
    };
    const std::vector<Case> cases = {
        // Allman braces: the signature names the block, from either line.
        {"int f()\n{\n    x;\n}\n", 0, 0},
        {"int f()\n{\n    x;\n}\n", 1, 0},
        // A statement ending with ";" does not.
        {"x;\n{\n    y;\n}\n", 1, 1},
        // A signature whose parameters span lines, closed by ") {" at its indentation.
        {"void f(\n        int a,\n        int b\n) {\n    body;\n}\n", 3, 0},
        {"plain\nline\n", 0, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(scope_at_line(rope(test.text), c, test.line, 4, k_no_continuation), test.header);
    }
}

TEST(ScopeList, IndentationBlocks)
{
    EXPECT_TRUE(scopes_of("", "a.py").empty());
    EXPECT_TRUE(scopes_of("\n  \n\n", "a.py").empty());
    EXPECT_TRUE(scopes_of("a\nb\nc\n", "a.py").empty());
    EXPECT_EQ(scopes_of("a:\n  b\n", "a.py"), (std::vector<ScopeRange>{{0, 1, 1}}));
    // Comments before the first body line give no body; after it they extend the block.
    EXPECT_TRUE(scopes_of("def f():\n    # only\nx = 1\n", "a.py").empty());
    EXPECT_EQ(scopes_of("def f():\n    a\n    # end\nx\n", "a.py"),
              (std::vector<ScopeRange>{{0, 2, 1}}));
    EXPECT_EQ(scopes_of("a\n  b\n    c\n  d\ne\n  f\n", "a.py"),
              (std::vector<ScopeRange>{{0, 3, 1}, {1, 2, 2}, {4, 5, 1}}));
}

TEST(ScopeList, MarkdownSections)
{
    EXPECT_EQ(scopes_of("# A\ntext\n## B\ntext\n# C\ntext\n", "a.md"),
              (std::vector<ScopeRange>{{0, 3, 1}, {2, 3, 2}, {4, 5, 1}}));
    EXPECT_EQ(scopes_of("# A\n# B\ntext\n", "a.md"), (std::vector<ScopeRange>{{1, 2, 1}}));
    EXPECT_EQ(scopes_of("# A\n```\n# no\n```\n", "a.md"), (std::vector<ScopeRange>{{0, 3, 1}}));
}

TEST(ScopeList, CachedPerVersionAndTabWidth)
{
    // With tabs of 4, b sits at column 4 and c at 2, both inside a. With tabs of 1, b sits at 1
    // and so encloses c.
    Document doc = doc_new(1, core::Rope("a\n\tb\n  c\n"));
    doc_set_language(doc, language_for_file_name("a.py"));
    const ScopeList first = editor_enclosing_scopes(doc, 4);
    EXPECT_EQ(editor_enclosing_scopes(doc, 4), first);
    // At tab width 1 the two spaces lie deeper than the tab.
    const ScopeList narrow = editor_enclosing_scopes(doc, 1);
    EXPECT_NE(narrow, first);
    EXPECT_EQ(*first, (std::vector<ScopeRange>{{0, 2, 1}}));
    EXPECT_EQ(*narrow, (std::vector<ScopeRange>{{0, 2, 1}, {1, 2, 2}}));
    core::HistoryEntry entry;
    // The inserted line shifts both ranges down by one; "x" opens nothing itself because "a"
    // follows at the same indentation.
    entry.edits.push_back(core::Edit{"", "x\n", CharIndex(0)});
    core::doc_apply_transaction(doc, std::move(entry), core::ForceMerge::No);
    EXPECT_EQ(*editor_enclosing_scopes(doc, 1), (std::vector<ScopeRange>{{1, 3, 1}, {2, 3, 2}}));
}

TEST(ScopeList, LinesInsideBlockCommentsComeFromTheHighlighter)
{
    Document doc = doc_new(1, core::Rope("int f() {\n    /* a\nb */\n    x;\n}\n"));
    doc_set_language(doc, language_for_file_name("a.c"));
    ASSERT_NE(find_highlight_progress(doc), nullptr);
    // "b */" at column 0 continues the comment and so stays in the block.
    EXPECT_EQ(*editor_enclosing_scopes(doc, 4), (std::vector<ScopeRange>{{0, 3, 1}}));
}

} // namespace
} // namespace quorv::editor
