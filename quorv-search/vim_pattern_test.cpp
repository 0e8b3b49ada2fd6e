/*
 * Tests pattern compiling, the one-entry cache and the lookup of matches for a painted range. The
 * cases call the functions directly on literal text, with a counting translator in place of the
 * Vim mode's.
 */
#include "quorv-search/vim_pattern.h"

#include <gtest/gtest.h>

namespace quorv::search {
namespace {

TEST(VimPattern, CompilesWithLineAnchorsAndTellsMultiLine)
{
    struct Case {
        std::string_view pattern;
        bool multi_line;
    };
    for (const Case& c : {Case{"foo\\nbar", true}, Case{"(?s)a.b", true}, Case{"foo$", false},
                          Case{"a.b", false}}) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(vim_regex_compile(c.pattern, false).value().multi_line(), c.multi_line);
    }
    const VimRegex anchored = vim_regex_compile("^B", true).value();
    // `^` matches after the line break, at byte 2, and the ignore-case flag lets `B` find `b`.
    EXPECT_EQ(anchored.find_at("a\nb", 0), (MatchRange{2, 3}));
    EXPECT_FALSE(vim_regex_compile("(", false).ok());
    // A runaway search gives up quickly with no match.
    const VimRegex runaway = vim_regex_compile("^(\\w+\\s?)*$", false).value();
    // The letters can be split among the group's repeats in 2^63 ways and the `!` fails each one,
    // so the limits end the search.
    EXPECT_EQ(runaway.find_at(std::string(64, 'a') + "!", 0), std::nullopt);
}

TEST(VimPattern, CacheCompilesOnlyWhenSomethingChanged)
{
    VimPatternCache cache;
    int translations = 0;
    const VimPatternTranslator translate = [&](std::string_view pattern, bool) {
        ++translations;
        return std::string(pattern);
    };
    EXPECT_TRUE(cache.get("ab", false, true, translate).ok());
    EXPECT_TRUE(cache.get("ab", false, true, translate).ok());
    EXPECT_EQ(translations, 1);
    cache.get("ab", true, true, translate);
    cache.get("ab", true, false, translate);
    EXPECT_FALSE(cache.get("(", true, false, translate).ok());
    // One translation from the first call, then one each for the changed case flag, the changed
    // magic flag and the changed pattern, even though that last one does not compile.
    EXPECT_EQ(translations, 4);
}

TEST(VimPattern, MatchesInAPaintedRange)
{
    using Ranges = std::vector<CharRange>;
    const auto lookup = [](const Ranges& matches, std::uint64_t start, std::uint64_t end) {
        std::optional<CharRange> requested;
        const std::span<const CharRange> found = matches_in_range(matches, requested, start, end);
        return Ranges(found.begin(), found.end());
    };
    const Ranges three = {{2, 5}, {5, 5}, {7, 9}};
    EXPECT_EQ(lookup(three, 5, 7), (Ranges{{5, 5}}));
    EXPECT_EQ(lookup(three, 4, 8), three);
    // An empty range at 5 touches both matches but overlaps neither.
    EXPECT_EQ(lookup({{2, 5}, {5, 8}}, 5, 5), Ranges{});
    EXPECT_EQ(lookup({{2, 5}, {5, 5}, {5, 8}}, 5, 5), (Ranges{{5, 5}}));
    EXPECT_EQ(lookup({}, 0, 10), Ranges{});

    std::optional<CharRange> requested;
    matches_in_range(three, requested, 10, 20);
    matches_in_range(three, requested, 0, 5);
    // The ranges 10 to 20 and 0 to 5 merge into one span that also covers the gap between them.
    EXPECT_EQ(requested, (CharRange{0, 20}));
}

} // namespace
} // namespace quorv::search
