/*
 * Checks comment toggling on strings that carry their own selection marks. The marks are stripped,
 * toggle_comment runs on the plain text, and the outcome is written back in the same notation, so
 * one string comparison covers text and selection together. Line tokens go through
 * comment_token_spaced first.
 */
#include "quorv-core/editing/transform/comment.h"

#include "quorv-core/editing/transform/transform_testing.h"
#include "quorv-core/text/rope.h"

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

TransformContext line_syntax(std::string_view declared)
{
    TransformContext context;
    context.line_token = comment_token_spaced(declared);
    return context;
}

TransformContext block_syntax(std::string open, std::string close)
{
    TransformContext context;
    context.block_pair = std::make_pair(std::move(open), std::move(close));
    return context;
}

std::string run(const TransformContext& context, std::string_view marked)
{
    const auto input = testing_support::annotated(marked);
    const DocText text{Rope(input.text)};
    return testing_support::outcome(input.text,
                                    toggle_comment(text, input.anchor, input.head, context, {}));
}

TEST(CommentToggle, LineAndBlockComments)
{
    const TransformContext python = line_syntax("#");
    const TransformContext c_like = line_syntax("//");
    const TransformContext lua = line_syntax("--");
    const TransformContext mermaid = line_syntax("%%");
    const TransformContext css = block_syntax("/*", "*/");
    struct Case {
        // Held by reference: the named contexts outlive the table, and the temporary in the last
        // row lives as long as the array, because braced aggregate initialization extends it.
        const TransformContext& context;
        const char* input;
        const char* expected;
    };
    // An empty pair of marks is a caret, and "(none)" stands for a toggle that gives no entry. In
    // the l2 to l5 case the selection ends before the first char of l5, and that line stays
    // uncommented.
    const Case cases[] = {
        {python, "a\n  b\n\nc#[|]#", "a\n  b\n\n# c#[|]#"},
        {python, "#[a\n  b\n\nc|]#", "#[# a\n#   b\n\n# c|]#"},
        {c_like, "l0\nl1\nl2#[x\nl3\nl4\n|]#l5", "l0\nl1\n// l2#[x\n// l3\n// l4\n|]#l5"},
        {c_like, "    a\n      #[|]#b", "    a\n      // #[|]#b"},
        {c_like, "#[    a\n      b|]#", "#[    // a\n    //   b|]#"},
        {c_like, "#[    // a\n    //   b|]#", "#[    a\n      b|]#"},
        {c_like, "#[// a\nb|]#", "#[// // a\n// b|]#"},
        {c_like, "#[// a\n//b|]#", "#[a\nb|]#"},
        {lua, "--x#[|]#", "x#[|]#"},
        {mermaid, "#[|]#graph", "%%#[|]#graph"},
        {python, "#[  \n\t\n|]#", "(none)"},
        {css, "#[a {}|]#", "#[/* a {} */|]#"},
        {css, "#[/* a {} */|]#", "#[a {}|]#"},
        {css, "#[/*a*/|]#", "#[a|]#"},
        {css, "#[/* */|]#", "#[ |]#"},
        {css, "#[\n  a\n  b  \n\n|]#", "#[\n  /* a\n  b */  \n\n|]#"},
        {TransformContext{}, "#[a|]#", "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(run(c.context, c.input), c.expected);
    }
}

TEST(CommentToggle, SpacedTokens)
{
    // Unlisted tokens come back unchanged, whether bare like "%%" or with a space of their own
    // like "REM ".
    EXPECT_EQ(comment_token_spaced("//"), "// ");
    EXPECT_EQ(comment_token_spaced(";"), "; ");
    EXPECT_EQ(comment_token_spaced("%%"), "%%");
    EXPECT_EQ(comment_token_spaced("REM "), "REM ");
}

} // namespace
} // namespace quorv::core
