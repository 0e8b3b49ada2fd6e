/*
 * These tests pin down what callers of the matcher rely on: which engine a query gets, the byte
 * ranges a search returns, and which lines the prefilter may drop. Most are tables of cases run
 * through build, with SCOPED_TRACE naming the pattern when one fails. The prefilter tests check
 * both directions, since it may let through a line without a match but must not reject one that
 * has a match.
 */
#include "quorv-search/matcher.h"

#include <gtest/gtest.h>

namespace quorv::search {
namespace {

// Unwraps the Result so that tests of valid patterns get the matcher by value; the test of an
// invalid pattern calls build_search_matcher itself.
SearchMatcher build(std::string_view pattern, SearchOptions options)
{
    Result<SearchMatcher> built = build_search_matcher(pattern, options);
    EXPECT_TRUE(built.ok());
    return std::move(*built);
}

TEST(Matcher, ChoosesTheSearcherByQuery)
{
    struct Case {
        std::string_view pattern;
        SearchOptions options;
        SearchMatcher::Kind kind;
    };
    // Look-behind and back references need the backtracking engine; a regular expression without
    // them stays on the plain one.
    const Case cases[] = {
        {"foo", {.match_case = true}, SearchMatcher::Kind::ExactLiteral},
        {"value", {}, SearchMatcher::Kind::CiLiteral},
        // k and s fold from non-ASCII chars, so they go through the regular expression path.
        {"kelvin", {}, SearchMatcher::Kind::PlainRegex},
        {"ks", {}, SearchMatcher::Kind::PlainRegex},
        {"a+b", {.regex = true}, SearchMatcher::Kind::PlainRegex},
        {"(?<=a)b", {.regex = true}, SearchMatcher::Kind::BacktrackRegex},
        {"(a)\\1", {.regex = true}, SearchMatcher::Kind::BacktrackRegex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(build(c.pattern, c.options).kind(), c.kind);
    }
}

TEST(Matcher, FindsMatchesOfEveryKind)
{
    struct Case {
        std::string_view pattern;
        SearchOptions options;
        std::string_view text;
        std::size_t start;
        std::optional<MatchRange> expected;
    };
    // Ranges are byte offsets into the whole text, not relative to start: from 3, the "foo" at 2
    // is passed over and 6 to 9 is found. The Kelvin sign takes three bytes, so six chars span 0
    // to 8. An empty match, as for "x*", is a range of length zero and not nullopt.
    const Case cases[] = {
        {"foo", {.match_case = true}, "a foo foo", 3, MatchRange{6, 9}},
        {"VALUE", {}, "the Value is", 0, MatchRange{4, 9}},
        {"value", {}, "no", 0, std::nullopt},
        {"kelvin", {}, "\u212Aelvin", 0, MatchRange{0, 8}},
        {"^b", {.regex = true}, "a\nb", 0, MatchRange{2, 3}},
        // Look-behind sees the text before the start offset.
        {"(?<=a)b", {.regex = true}, "ab", 1, MatchRange{1, 2}},
        {"x*", {.regex = true}, "ab", 1, MatchRange{1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(matcher_find_at(build(c.pattern, c.options), c.text, c.start), c.expected);
    }
}

TEST(Matcher, MultiLineQueries)
{
    // The flag says whether the query is a regular expression. Only then does a backslash and "n"
    // mean a line break, and not when the backslash is itself escaped; a real line feed counts
    // without it.
    EXPECT_TRUE(query_is_multi_line("a\\nb", true));
    EXPECT_FALSE(query_is_multi_line("a\\\\nb", true));
    EXPECT_FALSE(query_is_multi_line("a\\nb", false));
    EXPECT_TRUE(query_is_multi_line("a\nb", false));
}

TEST(Matcher, InvalidPatternFailsWithTheEngineText)
{
    Result<SearchMatcher> built = build_search_matcher("(", {.regex = true});
    ASSERT_FALSE(built.ok());
    EXPECT_EQ(built.failure().text(), "missing ): (");
}

TEST(Matcher, RunawayBacktrackingGivesUp)
{
    // The nested quantifiers can split the run of "a" in exponentially many ways, and the final
    // "!" makes them all fail. The \1 keeps the pattern on the backtracking engine.
    SearchMatcher matcher = build("^(\\w+\\s?)*\\1$", {.regex = true});
    ASSERT_EQ(matcher.kind(), SearchMatcher::Kind::BacktrackRegex);
    std::string text = std::string(5000, 'a') + "!";
    EXPECT_EQ(matcher_find_at(matcher, text, 0), std::nullopt);
    EXPECT_TRUE(matcher.gave_up());
    EXPECT_EQ(matcher_find_in_bytes(matcher, "ab", 0), std::nullopt);
}

TEST(Matcher, WholeWord)
{
    // Both neighbours of the range count: 0 to 2 is followed by "a", and 1 to 3 is preceded by
    // one. In the fourth case they are two-byte letters, so testing ASCII bytes alone would give
    // the wrong answer.
    EXPECT_FALSE(match_is_whole_word("aaa aa", 0, 2));
    EXPECT_FALSE(match_is_whole_word("aaa aa", 1, 3));
    EXPECT_TRUE(match_is_whole_word("aaa aa", 4, 6));
    EXPECT_FALSE(match_is_whole_word("\xC3\xA9t\xC3\xA9", 2, 3));
    EXPECT_TRUE(match_is_whole_word("(x)", 1, 2));
}

TEST(Matcher, LineSafetyOfPlainPatterns)
{
    struct Case {
        std::string_view pattern;
        bool safe;
    };
    // Anchors to the text's ends and groups that clear a flag are refused, while "(?i)" only sets
    // one. An escaped backslash before "A" is no anchor, and inside brackets "(?-m)" is just a set
    // of chars.
    const Case cases[] = {
        {"foo", true},      {"\\Afoo", false},  {"foo\\z", false}, {"\\\\A", true},
        {"(?-m)^a", false}, {"(?i-R)a", false}, {"(?i)a", true},   {"[(?-m)]", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(pattern_is_line_safe(c.pattern), c.safe);
    }
}

TEST(Matcher, BacktrackingPatternsGetAPlainPrefilter)
{
    struct Case {
        std::string_view pattern;
        std::optional<std::string> rewritten;
    };
    // Each rewrite accepts at least what the original does within a line: look-around and \K
    // become empty groups, a back reference becomes any run without a line feed, and possessive or
    // atomic parts become ordinary ones. Conditionals, leading verbs and a negated \w class give
    // no rewrite.
    const Case cases[] = {
        {"(?<=struct )node", "(?:)node"}, {"(a)\\1", "(a)[^\\n]*"},
        {"a++(?>b|c)", "a+(?:b|c)"},      {"x*?\\Ky", "x*?(?:)y"},
        {"\\Ax\\z", "(?:^)x(?:$)"},       {"\\w[\\d_]", "[\\p{L}\\p{N}\\p{M}\\p{Pc}_][\\p{Nd}_]"},
        {"(?P<n>a)(?!b)", "(a)(?:)"},     {"(?(1)a|b)", std::nullopt},
        {"(*UTF)a", std::nullopt},        {"[^\\w]", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(rewrite_for_prefilter(c.pattern), c.rewritten);
    }
    const SearchMatcher behind = build("(?<=a)b", {.match_case = true, .regex = true});
    EXPECT_TRUE(matcher_has_candidates(behind));
    // The look-behind is dropped from the prefilter, so "xb" passes although the full pattern does
    // not match it.
    EXPECT_TRUE(matcher_line_may_match(behind, "xb"));
    EXPECT_FALSE(matcher_line_may_match(behind, "xa"));
    EXPECT_EQ(matcher_candidate_at(behind, "xa\nab", 0), std::optional<std::size_t>(4));
    // A word char beyond ASCII still passes the prefilter of a Unicode class.
    const SearchMatcher word = build("(?<=x)\\w", {.regex = true});
    EXPECT_TRUE(matcher_line_may_match(word, "x\xC3\xA9"));
    EXPECT_EQ(matcher_find_at(word, "x\xC3\xA9", 0), (MatchRange{1, 3}));
    EXPECT_FALSE(matcher_has_candidates(build("(?(?=a)a|b)", {.regex = true})));
}

TEST(Matcher, LiteralHintsAndKOrSLiteralsShapeThePrefilter)
{
    const SearchMatcher hinted =
        build_search_matcher("fo+bar", {.match_case = true, .regex = true}, "bar").value();
    // The hint decides here: "foo" lacks "bar" and is dropped, while "bar" alone passes though the
    // pattern needs "fo" before it.
    EXPECT_FALSE(matcher_line_may_match(hinted, "foo"));
    EXPECT_TRUE(matcher_line_may_match(hinted, "bar"));
    // A literal with k runs on the regex path; its ASCII finder still finds the candidates.
    const SearchMatcher kelvin = build("kelvin", {});
    EXPECT_EQ(matcher_literal_candidate(kelvin, "xx KELVIN", 0), std::optional<std::size_t>(3));
    // The literal is split because a hex escape would otherwise take in the "e" that follows.
    EXPECT_TRUE(matcher_candidate_at(kelvin,
                                     "\xE2\x84\xAA"
                                     "elvin",
                                     0)
                    .has_value());
    EXPECT_FALSE(matcher_candidate_at(kelvin, "nothing here", 0).has_value());
}

} // namespace
} // namespace quorv::search
