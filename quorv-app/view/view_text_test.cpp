/*
 * Checks query folding and the one-line preview on edge cases: white space outside ASCII, a letter
 * that lowers to two code points, empty input, and text exactly at and just over the 120-character
 * limit.
 */
#include "quorv-app/view/view_text.h"

#include <string>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

TEST(ViewText, FoldQueryChars)
{
    EXPECT_EQ(fold_query_chars("Split Right"), U"splitright");
    // U+3000, the ideographic space, is dropped like the ASCII space and the tab.
    EXPECT_EQ(fold_query_chars(" \u00C9t\u00C9\u3000X\t"), U"\u00e9t\u00e9x");
    EXPECT_EQ(fold_query_chars("\u0130"), U"i\u0307") << "one character may lower to two";
    EXPECT_EQ(fold_query_chars(""), U"");
}

TEST(ViewText, OneLinePreview)
{
    const std::string exact(120, 'a');
    EXPECT_EQ(one_line_preview(exact), exact);
    EXPECT_EQ(one_line_preview(exact + "b"), exact + "\u2026");
    EXPECT_EQ(one_line_preview("first\nsecond"), "first\u2026");
    EXPECT_EQ(one_line_preview("\u00e9t\u00e9"), "\u00e9t\u00e9") << "counted in characters";
    EXPECT_EQ(one_line_preview(""), "");
}

} // namespace
} // namespace quorv::app
