/*
 * Checks the parser alone first, then parser and expander together on matchers of both engines.
 * The expected strings separate three outcomes for a reference: captured text, nothing for a group
 * that took no part, and the reference itself for a group the pattern lacks.
 */
#include "quorv-search/replacement.h"

#include <gtest/gtest.h>

namespace quorv::search {
namespace {

TEST(SearchReplacement, TemplateKeepsGroupReferencesInPlace)
{
    const ReplacementTemplate tpl = parse_replacement_template("x\\1y", "\n");
    EXPECT_EQ(tpl.text, "x\\1y");
    EXPECT_EQ(tpl.references, (std::vector<ReplacementTemplate::GroupReference>{{1, 1}}));
    struct Case {
        std::string_view replacement;
        std::string_view text;
    };
    // Escapes are read in pairs from the left: three backslashes and "n" give one backslash and
    // then the line ending.
    const Case cases[] = {
        {"a\\\\b", "a\\b"}, {"a\\nb", "a\r\nb"}, {"\\t", "\t"},
        {"\\q", "\\q"},     {"end\\", "end\\"},  {"\\\\\\n", "\\\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replacement);
        const ReplacementTemplate parsed = parse_replacement_template(c.replacement, "\r\n");
        EXPECT_EQ(parsed.text, c.text);
        EXPECT_TRUE(parsed.references.empty());
    }
}

TEST(SearchReplacement, ExpandsGroupsOfBothEngines)
{
    const ReplacementTemplate tpl = parse_replacement_template("<\\2\\1\\3\\0>", "\n");
    // The look-behind puts the second pattern on the backtracking engine; it matches only because
    // the "x" before offset 1 is visible.
    for (std::string_view pattern : {"(a)(b)", "(?<=x)(a)(b)"}) {
        SCOPED_TRACE(pattern);
        const SearchMatcher matcher =
            build_search_matcher(pattern, {.match_case = true, .regex = true}).value();
        EXPECT_EQ(matcher_expand_replacement(matcher, "xab", 1, 3, tpl), "<ba\\3ab>");
        // No longer exactly that match.
        EXPECT_EQ(matcher_expand_replacement(matcher, "xab", 0, 3, tpl), std::nullopt);
    }
    const SearchMatcher optional =
        build_search_matcher("a(z)?", {.match_case = true, .regex = true}).value();
    // Group 1 exists but is unset and vanishes, while "\2" and "\3" stay.
    EXPECT_EQ(matcher_expand_replacement(optional, "a", 0, 1, tpl), "<\\2\\3a>");
}

} // namespace
} // namespace quorv::search
