/*
 * Runs annotated strings through the parser, checks text, ranges and primary index, then formats
 * the result and expects the same string again.
 */
#include "quorv-core/testing/annotated.h"

#include <gtest/gtest.h>

namespace quorv::testing {
namespace {

TEST(Annotated, ParsesAndFormatsRanges)
{
    struct Case {
        const char* annotated;
        const char* text;
        std::vector<AnnotatedRange> ranges;
        std::size_t primary;
    };
    // Among them are a head at either end, empty ranges, two-byte characters and two ranges that
    // start at the same place.
    const Case cases[] = {
        {"ab#[c|]#d", "abcd", {{2, 3}}, 0},
        {"ab#[|c]#d", "abcd", {{3, 2}}, 0},
        {"#[|]#abc", "abc", {{0, 0}}, 0},
        {"#(a|)#b#[|c]#", "abc", {{0, 1}, {3, 2}}, 1},
        {"é#[ü|]#x", "éüx", {{1, 2}}, 0},
        {"#(|)##[x|]#", "x", {{0, 0}, {0, 1}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.annotated);
        AnnotatedText parsed = parse_annotated(c.annotated);
        EXPECT_EQ(parsed.text, c.text);
        EXPECT_EQ(parsed.ranges, c.ranges);
        EXPECT_EQ(parsed.primary, c.primary);
        EXPECT_EQ(format_annotated(parsed), c.annotated);
    }
}

} // namespace
} // namespace quorv::testing
