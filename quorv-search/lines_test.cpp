/*
 * Checks the line search on small texts whose offsets were counted by hand: where snippets are
 * cut, how columns are counted, and how matches of a joined text map back to lines. The helpers
 * reduce matches to line and column triples, so expectations on positions need not spell out
 * snippets. Snippet offsets are bytes while columns are chars, so some texts hold a two-byte char
 * to keep the two apart.
 */
#include "quorv-search/lines.h"

#include <gtest/gtest.h>

namespace quorv::search {
namespace {

SearchMatcher lines_matcher(std::string_view pattern, SearchOptions options = {.match_case = true})
{
    // The result is taken without a check, so a pattern passed here has to compile.
    return build_search_matcher(pattern, options).value();
}

struct Found {
    std::uint64_t line;
    std::uint64_t start;
    std::uint64_t end;
    friend bool operator==(const Found&, const Found&) = default;
};

std::vector<Found> positions(const std::vector<SearchMatch>& matches)
{
    std::vector<Found> out;
    for (const SearchMatch& m : matches)
        out.push_back({m.line, m.start_column, m.end_column});
    return out;
}

// The stop flag of the search is dropped; a budget shows only in how many matches come back.
std::vector<Found> by_lines(std::string_view text, const SearchMatcher& matcher,
                            std::uint64_t budget = 1000)
{
    std::vector<SearchMatch> matches;
    search_text_by_lines(text, matcher, matches, budget);
    return positions(matches);
}

TEST(SearchLines, SnippetCutsAndHighlights)
{
    // Longer than the 640-char cap, so the cap and not the end of the line limits the longest
    // snippet.
    const std::string thousand(1000, 'x');
    struct Case {
        std::string line;
        std::size_t start;
        std::size_t end;
        std::string snippet;
        std::uint64_t highlight_start;
        std::uint64_t highlight_end;
    };
    // Highlights are byte offsets into the snippet. After a cut the ellipsis takes 3 bytes, so the
    // match starts at 3 + 24 = 27. For the long line the snippet has 160 chars when the match ends
    // at 13, grows to 300 for a match ending there, and stops at 640 with the highlight clipped
    // for one ending at 900.
    const Case cases[] = {
        // Leading white space goes; the match starts the snippet.
        {std::string(30, ' ') + "hit", 30, 33, "hit", 0, 3},
        // 24 chars between the first non-space char and the match: no cut.
        {"  " + std::string(24, 'a') + "hit", 26, 29, std::string(24, 'a') + "hit", 24, 27},
        // 25 chars: the snippet starts one char later, after an ellipsis.
        {std::string(25, 'a') + "hit", 25, 28, "\u2026" + std::string(24, 'a') + "hit", 27, 30},
        // Tabs and other controls show as spaces; a multi-byte char moves the offsets.
        {"\xC3\xA9\tx", 3, 4, "\xC3\xA9 x", 3, 4},
        {thousand, 10, 13, thousand.substr(0, 160), 10, 13},
        {thousand, 10, 300, thousand.substr(0, 300), 10, 300},
        {thousand, 10, 900, thousand.substr(0, 640), 10, 640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.snippet);
        const Snippet snippet = match_snippet(c.line, c.start, c.end);
        EXPECT_EQ(snippet.text, c.snippet);
        EXPECT_EQ(snippet.highlight_start, c.highlight_start);
        EXPECT_EQ(snippet.highlight_end, c.highlight_end);
    }
}

TEST(SearchLines, EveryLineBreakCountsOnceAndColumnsAreChars)
{
    const SearchMatcher matcher = lines_matcher("b");
    const std::vector<Found> expected = {{0, 2, 3}, {1, 0, 1}, {3, 1, 2}};
    for (std::string_view text : {"\xC3\xA9"
                                  "ab\nb\n\nab",
                                  "\xC3\xA9"
                                  "ab\r\nb\r\n\r\nab",
                                  "\xC3\xA9"
                                  "ab\rb\r\rab"}) {
        EXPECT_EQ(by_lines(text, matcher), expected);
    }
}

TEST(SearchLines, WholeWordsEmptyMatchesAndTheBudget)
{
    const SearchMatcher whole = lines_matcher("ab", {.match_case = true, .whole_word = true});
    // The first "ab" is followed by a word char and the second preceded by one, so neither stands
    // alone.
    EXPECT_EQ(by_lines("abab", whole), std::vector<Found>{});
    EXPECT_EQ(by_lines("ab-ab", whole), (std::vector<Found>{{0, 0, 2}, {0, 3, 5}}));
    EXPECT_EQ(by_lines("ab ab ab", lines_matcher("ab"), 2),
              (std::vector<Found>{{0, 0, 2}, {0, 3, 5}}));
    SearchMatcher empty = lines_matcher("x*", {.match_case = true, .regex = true});
    // The pattern also matches emptily before the "a"; such a match is kept only once empty
    // matches are allowed.
    EXPECT_EQ(by_lines("axx", empty), (std::vector<Found>{{0, 1, 3}}));
    empty.set_allow_empty(true);
    EXPECT_EQ(by_lines("axx", empty), (std::vector<Found>{{0, 0, 0}, {0, 1, 3}}));
}

TEST(SearchLines, WholeTextSearchMapsMatchesBackToLines)
{
    const std::string_view text = "one\r\ntwo\nthree\rfour";
    const LineIndex index = line_index_build(text);
    EXPECT_EQ(index.text, "one\ntwo\nthree\nfour");
    // The starts count chars of the original text: "two" begins at 3 + 2 = 5 because "\r\n" is two
    // chars, though it is at byte 4 of the joined text.
    EXPECT_EQ(index.line_starts, (std::vector<std::uint64_t>{0, 5, 9, 15}));
    const SearchMatcher across = lines_matcher("o\\nth", {.match_case = true, .regex = true});
    ASSERT_TRUE(across.multi_line());
    const std::vector<SearchMatch> matches = search_text_whole(across, index, 10);
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].line, 1u);
    EXPECT_EQ(matches[0].start_column, 2u);
    // The end column runs on past the line: "two", the break and "th" make 6 chars. The snippet
    // shows the first line only, so the highlight ends at 3.
    EXPECT_EQ(matches[0].end_column, 6u);
    EXPECT_EQ(matches[0].snippet, "two");
    EXPECT_EQ(matches[0].highlight_start, 2u);
    EXPECT_EQ(matches[0].highlight_end, 3u);
    // A match ending right at a line start ends on the line before.
    TextLineCursor cursor;
    // Bytes 4 to 8 are "two" and its break; byte 8 already belongs to "three".
    const LocatedRange range =
        line_cursor_locate_range(cursor, index.text, index.line_starts, 4, 8);
    EXPECT_EQ(range.start_line, 1u);
    EXPECT_EQ(range.end_line, 1u);
    EXPECT_EQ(search_text_whole(across, index, 0).size(), 0u);
}

} // namespace
} // namespace quorv::search
