/*
 * Checks the continuation lookup on short documents and the bracket record of single lines, whose
 * tokens are written by hand so that no highlighter takes part.
 */
#include "quorv-editor/scopes/highlight_lookups.h"

#include "quorv-editor/document/document.h"
#include "quorv-editor/scopes/line_bracket_info.h"
#include "quorv-syntax/token_kind.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

constexpr std::uint8_t k_string = static_cast<std::uint8_t>(syntax::TokenKind::String);

TEST(HighlightLookups, ContinuationFollowsBlockComments)
{
    Document doc = doc_new(1, core::Rope("int a;\n/* open\ninside\nclose */\nint b;\n"));
    doc_set_language(doc, language_for_file_name("a.c"));
    const std::vector<bool> expected = {false, false, true, true, false};
    for (std::uint64_t line = 0; line < expected.size(); ++line) {
        SCOPED_TRACE(line);
        EXPECT_EQ(doc_line_in_continuation(doc, line), expected[line]);
    }
    Document plain = doc_new(2, core::Rope("/* open\ninside\n"));
    // No language is set on this document, so the same kind of comment does not make its second
    // line a continuation.
    EXPECT_FALSE(doc_line_in_continuation(plain, 1));
}

TEST(LineBracketInfo, BracketsColumnsAndIgnoredOnes)
{
    const core::DocText text(core::Rope("\t  f(\"(\", a[1]) {\n   \t \n\xE4\xB8\xAD(x)\n"));
    // Line 0: the "(" inside the string literal at chars 5 to 8 is ignored.
    const std::vector<HighlightToken> spans = {{5, 8, k_string}};
    const LineBracketInfo first = scope_line_info(text, 0, spans, 4);
    EXPECT_TRUE(first.valid);
    EXPECT_TRUE(first.has_text);
    // With tab width 4 the tab reaches column 4 and two spaces make 6, so "f" is char 3 at column
    // 6 and its parenthesis char 4 at column 7.
    EXPECT_EQ(first.indent_width, 6u);
    EXPECT_EQ(first.ignored, (std::vector<std::uint16_t>{6}));
    EXPECT_EQ(first.brackets, (std::vector<LineBracket>{{4, 7, BracketType::Paren, true},
                                                        {11, 14, BracketType::Square, true},
                                                        {13, 16, BracketType::Square, false},
                                                        {14, 17, BracketType::Paren, false},
                                                        {16, 19, BracketType::Brace, true}}));
    const LineBracketInfo blank = scope_line_info(text, 1, {}, 4);
    EXPECT_FALSE(blank.has_text);
    EXPECT_TRUE(blank.brackets.empty());
    // A wide char moves the bracket after it by two columns.
    const LineBracketInfo wide = scope_line_info(text, 2, {}, 4);
    // The three bytes before the parenthesis are one char, hence index 1 but column 2.
    EXPECT_EQ(wide.brackets.front(), (LineBracket{1, 2, BracketType::Paren, true}));

    // One char over the limit of 10,000: the brackets are left out while the text flag is still
    // set.
    const core::DocText long_line(core::Rope(std::string(10'001, '(')));
    EXPECT_TRUE(scope_line_info(long_line, 0, {}, 4).brackets.empty());
    EXPECT_TRUE(scope_line_info(long_line, 0, {}, 4).has_text);
}

} // namespace
} // namespace quorv::editor
