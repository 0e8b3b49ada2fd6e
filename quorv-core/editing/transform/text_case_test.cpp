/*
 * Table tests for the case, transpose, sort and trim commands. Lambdas fix a command's option so
 * that it fits the common Operation type, and the shared helper applies the resulting entry and
 * prints text and selection in annotated form. "(none)" means no entry at all, which differs from
 * an entry that leaves the text as it was.
 */
#include "quorv-core/editing/transform/text_case.h"

#include "quorv-core/editing/transform/transform_testing.h"

#include <gtest/gtest.h>

namespace quorv::core {
namespace {

using testing_support::Operation;
using testing_support::run;

TEST(TextTransforms, Case)
{
    const auto with = [](CaseVariant v) {
        return [v](const Document& d) {
            return transform_case(d, v);
        };
    };
    const auto upper = with(CaseVariant::Upper);
    const auto lower = with(CaseVariant::Lower);
    const auto title = with(CaseVariant::Title);
    struct Case {
        Operation operation;
        const char* input;
        const char* expected;
    };
    // "ß" grows to "SS" while the caret stays at index 6, after the A. The Greek row needs
    // context-aware lowering, since a sigma that ends a word becomes ς and the other one σ. With
    // "#[|" the head comes first and has to stay there.
    const Case cases[] = {
        {title, "#[hELLO wORLD o'neil 3rd 'quoted'|]#", "#[Hello World O'neil 3rd 'Quoted'|]#"},
        {upper, "x stra#[|]#ße y", "x STRA#[|]#SSE y"},
        {upper, "a -#[|]#- b", "(none)"},
        {lower, "#[already|]#", "(none)"},
        {lower, "#[|ΟΔΟΣ ΣΑ]#", "#[|οδος σα]#"},
        {upper, "#[|ab]#c", "#[|AB]#c"},
        {lower, "Stra#[|]#SSE", "stra#[|]#sse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(run(c.operation, c.input), c.expected);
    }
}

TEST(TextTransforms, Transpose)
{
    const Operation transpose = [](const Document& d) {
        return transpose_letters(d);
    };
    struct Case {
        const char* input;
        const char* expected;
    };
    // The "e" and its combining accent move as one grapheme of two chars, and a line break swaps
    // like a letter. In "aa" the swap changes nothing, yet an entry is expected.
    const Case cases[] = {
        {"ab#[|]#cd", "acb#[|]#d"},
        {"abcd#[|]#", "abdc#[|]#"},
        {"#[|]#abcd", "(none)"},
        {"#[|]#", "(none)"},
        {"ab\n#[|]#cd", "abc\n#[|]#d"},
        {"a\n#[|]#\n", "\na#[|]#\n"},
        {"e\xCC\x81#[|]#x", "xe\xCC\x81#[|]#"},
        {"aa#[|]#", "aa#[|]#"},
        {"#[a|]#b", "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(run(transpose, c.input), c.expected);
    }
}

TEST(TextTransforms, SortAndTrim)
{
    const Operation ascending = [](const Document& d) {
        return sort_lines(d, SortOrder::Ascending);
    };
    const Operation descending = [](const Document& d) {
        return sort_lines(d, SortOrder::Descending);
    };
    const Operation trim = [](const Document& d) {
        return trim_trailing_whitespace(d);
    };
    struct Case {
        Operation operation;
        const char* input;
        const char* expected;
    };
    // The selected "c" collapses to a caret because its line now holds the one-char "z". In the
    // trim rows the bytes C2 A0 are a no-break space, which is kept; the line of two spaces ends
    // up empty but is not removed.
    const Case cases[] = {
        {ascending, "#[|]#b\nB\na\n", "#[|]#a\nb\nB\n"},
        {descending, "#[|]#b\nB\na\n", "#[|]#B\nb\na\n"},
        {ascending, "#[|]#a\nb\n", "(none)"},
        {ascending, "x\n#[c\nb|]#\na\n", "x\n#[b\nc|]#\na\n"},
        {ascending, "#[|]#c\r\nb\na", "#[|]#a\r\nb\nc"},
        {ascending, "z\n#[|]#long line\n", "long line\n#[|]#z\n"},
        {ascending, "z\nab#[c|]#\n", "abc\nz#[|]#\n"},
        {trim, "a \t\t\nb\xC2\xA0\nc  #[|]#\n  \n", "a\nb\xC2\xA0\nc#[|]#\n\n"},
        {trim, "#[|]#clean\n", "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(run(c.operation, c.input), c.expected);
    }
}

} // namespace
} // namespace quorv::core
