/*
 * Builds matchers from lists of patterns and checks where an anchored match ends, which pattern
 * wins, how many steps it costs and which message a bad pattern gives. Hand-written cases pin down
 * single behaviours, while two randomized tests hold both match semantics against PCRE2 on
 * patterns from random_pattern(). The step budget is an in-out argument that search_anchored()
 * lowers, so tests that measure it set it again before each call. An empty result can mean either
 * no match or a spent budget, which is why the other tests search with a budget they cannot use
 * up.
 */
#include "quorv-syntax/runtime/regex.h"

#include "quorv-syntax/definition_error.h"

#include <limits>
#include <random>

// Has to come before pcre2.h: it maps the unsuffixed names such as pcre2_compile to the 8-bit
// library, whose lengths and offsets count bytes and so compare directly with RegexMatch::end.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::syntax {
namespace {

// With this budget an empty result means that there is no match, not that the steps ran out.
constexpr std::uint64_t plenty = std::numeric_limits<std::uint64_t>::max();

// Gives null after a failed build, and the failure is recorded without ending the test. Callers
// that loop over patterns therefore assert on the pointer before they use it.
std::unique_ptr<RuleMatcher> matcher(std::vector<std::string> patterns,
                                     MatchSemantics semantics = MatchSemantics::AllMatches)
{
    Result<std::unique_ptr<RuleMatcher>> built = RuleMatcher::build(patterns, semantics);
    EXPECT_TRUE(built.ok()) << (built.ok() ? "" : definition_problem(built.failure()));
    return built.ok() ? std::move(built).value() : nullptr;
}

/// The match end at `start` or -1, and the pattern index.
std::pair<long, long> search(const RuleMatcher& m, std::string_view text, std::size_t start = 0)
{
    // Each search gets a fresh budget, so calls do not affect one another.
    std::uint64_t steps = plenty;
    const std::optional<RegexMatch> found = m.search_anchored(text, start, text.size(), steps);
    return found ? std::pair<long, long>(static_cast<long>(found->end),
                                         static_cast<long>(found->pattern))
                 : std::pair<long, long>(-1, -1);
}

TEST(RuleMatcher, SinglePatternCases)
{
    // `end` is an offset from the beginning of the text, not a length: "(?m)^#" started at 1 in
    // "\n#x" ends at 2. Several rows fix less obvious rules. "a+?" still takes 3 bytes, because
    // AllMatches looks for the longest match; "x{,2}" is literal text; "[^a-c]" matches a newline
    // but "." does not. Rows that start at 1 show that assertions look at the byte before the
    // start, so "^#" fails there without (?m) and "\\bif" fails after an x.
    const struct {
        std::string_view pattern;
        std::string_view text;
        std::size_t start;
        long end;
    } cases[] = {
        {"abc", "abcd", 0, 3},
        {"abc", "xabc", 0, -1},
        {"a*", "aaab", 0, 3},
        {"a+?", "aaab", 0, 3},
        {"(?:ab)+", "ababa", 0, 4},
        {"a{2,3}", "aaaa", 0, 3},
        {"a{2}", "a", 0, -1},
        {"x{,2}", "x{,2}", 0, 5},
        {"[a-c]+", "abcd", 0, 3},
        {"[^a-c]+", "de\nfa", 0, 4},
        {".+", "de\nfa", 0, 2},
        {"(?s).+", "de\nfa", 0, 5},
        {"(?i)hello", "HeLLo", 0, 5},
        {"(?i:a)b", "AB", 0, -1},
        {"\\d+\\.\\d+", "12.5x", 0, 4},
        {"\\w+", "ab_9-", 0, 4},
        {"\\s+", " \t x", 0, 3},
        {"[[:alpha:]]+", "abC1", 0, 3},
        {"[\\x80-\\xff]+", "\xc3\xa9t\xc3\xa9", 0, 2},
        {"é", "\xc3\xa9", 0, 2},
        {"[]a]+", "]a]b", 0, 3},
        {"[a-]+", "a-a-b", 0, 4},
        {"\\/\\*", "/*", 0, 2},
        {"^#", "#x", 0, 1},
        {"^#", " #x", 1, -1},
        {"(?m)^#", "\n#x", 1, 2},
        {"x$", "xy", 0, -1},
        {"x$", "x", 0, 1},
        {"\\bif\\b", "if(", 0, 2},
        {"\\bif\\b", "ifx", 0, -1},
        {"\\bif", "xif", 1, -1},
        {"\\Bif", "xif", 1, 3},
        {"a|ab", "abc", 0, 2},
        {"(?P<name>a)b", "ab", 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + std::string(c.text));
        const std::unique_ptr<RuleMatcher> m = matcher({std::string(c.pattern)});
        ASSERT_NE(m, nullptr);
        // With a single pattern the index carries no information, so only the end is compared.
        EXPECT_EQ(search(*m, c.text, c.start).first, c.end);
    }
}

TEST(RuleMatcher, AllMatchesTakesTheLongestThenTheFirstPattern)
{
    // On three quotes the patterns end at 1 and 3, and the longer match wins despite its higher
    // index.
    const std::unique_ptr<RuleMatcher> quotes = matcher({"\"", "\"\"\""});
    EXPECT_EQ(search(*quotes, "\"\"\"doc"), std::pair(3L, 1L));
    EXPECT_EQ(search(*quotes, "\"x"), std::pair(1L, 0L));
    // Both patterns end at 2 on "if x", so the lower index decides. Swapping the patterns below
    // makes the keyword win that tie, yet on "ifx" the other pattern still wins with 3 bytes
    // against 2.
    const std::unique_ptr<RuleMatcher> same = matcher({"[a-z]+", "if"});
    EXPECT_EQ(search(*same, "if x"), std::pair(2L, 0L));
    const std::unique_ptr<RuleMatcher> keyword_first = matcher({"if", "[a-z]+"});
    EXPECT_EQ(search(*keyword_first, "if x"), std::pair(2L, 0L));
    EXPECT_EQ(search(*keyword_first, "ifx"), std::pair(3L, 1L));
}

TEST(RuleMatcher, LeftmostFirstHonoursOrderAndLaziness)
{
    // The same pattern and text give 2 under AllMatches in the table above; here the first
    // alternative that matches wins, although it is shorter.
    EXPECT_EQ(search(*matcher({"a|ab"}, MatchSemantics::LeftmostFirst), "abc").first, 1);
    EXPECT_EQ(search(*matcher({"a+?"}, MatchSemantics::LeftmostFirst), "aaa").first, 1);
    EXPECT_EQ(search(*matcher({"a+"}, MatchSemantics::LeftmostFirst), "aaa").first, 3);
    EXPECT_EQ(search(*matcher({"[ \t]*"}, MatchSemantics::LeftmostFirst), "  #").first, 2);
}

TEST(RuleMatcher, StepBudget)
{
    const std::unique_ptr<RuleMatcher> m = matcher({"a+"});
    std::uint64_t steps = 0;
    // The text would match, but a budget of zero does not even pay for the first byte.
    EXPECT_EQ(m->search_anchored("aaa", 0, 3, steps), std::nullopt);
    // Once the automaton's states are built, a byte costs one step.
    steps = plenty;
    EXPECT_EQ(m->search_anchored("aaab", 0, 4, steps), (RegexMatch{3, 0}));
    // Two steps cover two of the three bytes. The search then reports nothing rather than the
    // shorter match that ends at 2, so a cut-off result cannot pass for a real one.
    steps = 2;
    EXPECT_EQ(m->search_anchored("aaa", 0, 3, steps), std::nullopt);
    EXPECT_EQ(steps, 0u);
    // Exactly one step per byte is enough; reaching the end of the text costs nothing extra.
    steps = 3;
    EXPECT_EQ(m->search_anchored("aaa", 0, 3, steps), (RegexMatch{3, 0}));
    EXPECT_EQ(steps, 0u);
    // A dead state ends the walk early and spends nothing more.
    steps = 10;
    EXPECT_EQ(m->search_anchored("aab", 0, 3, steps), (RegexMatch{2, 0}));
    // Three steps are gone: two for the a's and one for the b that leads to the dead state.
    EXPECT_EQ(steps, 7u);
}

// Building lazy-DFA states is charged too: a pattern whose states overflow the cache at every
// byte walks only as far as its steps pay for, instead of one step per byte.
TEST(RuleMatcher, StepBudgetCountsAutomatonWork)
{
    // The line searched below has no x, so even a complete walk would find nothing. It is the step
    // count falling to 0 that shows the budget ended the search.
    const std::unique_ptr<RuleMatcher> m = matcher({"[a-z]{0,255}[a-z]{0,255}[a-z]{0,255}x"});
    const std::string line(100, 'a');
    // Repeating the search checks that work is still charged when the cache already holds states
    // from earlier rounds.
    for (int round = 0; round < 3; ++round) {
        // work_done() keeps a running total over the matcher's life, so each round measures the
        // difference.
        const std::uint64_t before = m->work_done();
        std::uint64_t steps = 10'000;
        EXPECT_EQ(m->search_anchored(line, 0, line.size(), steps), std::nullopt);
        EXPECT_EQ(steps, 0u);
        // The last state built may overrun the steps by the size of one state (the automaton
        // has about 1,500 NFA states); an uncounted walk did about 150,000 units of work here.
        EXPECT_LE(m->work_done() - before, 10'000u + 6'000u);
    }
    // Cheap patterns still walk a byte per step.
    const std::unique_ptr<RuleMatcher> cheap = matcher({"[a-z]*x"});
    std::uint64_t steps = plenty;
    // This first search builds the states, so that the next one pays only for its 101 bytes and
    // leaves 99 of 200 steps.
    EXPECT_EQ(cheap->search_anchored(line + "x", 0, line.size() + 1, steps), (RegexMatch{101, 0}));
    steps = 200;
    EXPECT_EQ(cheap->search_anchored(line + "x", 0, line.size() + 1, steps), (RegexMatch{101, 0}));
    EXPECT_EQ(steps, 200u - 101u);
}

TEST(RuleMatcher, EngineErrors)
{
    const struct {
        // Held as std::string because build() takes a span of strings, and the span below points
        // straight at this field.
        std::string pattern;
        std::string_view message;
    } cases[] = {
        {"(ab", "unclosed group"},
        {"ab)", "unopened group"},
        {"[ab", "unclosed character class"},
        {"*a", "repetition operator missing expression"},
        {"a**", "a repetition cannot be repeated"},
        {"\\q", "invalid escape"},
        {"[z-a]", "invalid class range"},
        {"a{5,2}", "invalid repetition count"},
        {"a{1001}", "invalid repetition count"},
        {"(?y)", "unknown flag"},
        {"[é]", "non-ASCII character in a class"},
        {std::string(65, '(') + std::string(65, ')'), "nesting deeper than 64"},
        {std::string(64, '(') + std::string(64, ')'), ""},
        {"(?:a{1000}){1000}", "exceeds the size limit of 65536 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        const Result<std::unique_ptr<RuleMatcher>> built =
            RuleMatcher::build(std::span(&c.pattern, 1), MatchSemantics::AllMatches);
        // An empty message marks a pattern that must build: 64 nested groups are accepted, while
        // the row before it fails with 65.
        if (c.message.empty()) {
            EXPECT_TRUE(built.ok());
            continue;
        }
        // Stops here if the build succeeded, since there would be no failure to read below.
        ASSERT_FALSE(built.ok());
        EXPECT_NE(definition_problem(built.failure()).find(c.message), std::string_view::npos)
            << definition_problem(built.failure());
    }
}

TEST(RuleMatcher, CacheResetKeepsAnswersRight)
{
    // Many distinct states (counted repetition over a class) overflow the small cache.
    const std::unique_ptr<RuleMatcher> m = matcher({"(?:[a-z]{0,300}x){3}", "[a-z]+y"});
    // The letters run from a to w, as the remainder is at most 22. Without any x the first pattern
    // cannot match, and the only y is the last byte, so the second pattern has to walk all 2001
    // bytes.
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text.push_back(static_cast<char>('a' + (i * 7) % 23));
    text += "y";
    EXPECT_EQ(search(*m, text), std::pair(static_cast<long>(text.size()), 1L));
    // The second search starts from whatever cache the first one left behind and must give the
    // same answer.
    EXPECT_EQ(search(*m, text), std::pair(static_cast<long>(text.size()), 1L));
}

// `can_be_empty` travels with the text so that the generator can decide which repetitions are
// allowed without parsing the pattern again.
struct RandomPattern {
    std::string text;
    bool can_be_empty = false;
};

/// A random pattern over "a" and "b" built from literals, classes, groups, alternation and
/// repetitions (greedy and lazy). Only bodies that cannot match empty text are repeated more
/// than once: there, priorities of backtracking engines and automata legitimately differ.
RandomPattern random_pattern(std::mt19937& random, int depth)
{
    // The standard fixes the output of mt19937 but not that of its distributions, so a plain
    // remainder yields the same patterns for a seed with every standard library.
    const auto pick = [&](int n) {
        return static_cast<int>(random() % static_cast<unsigned>(n));
    };
    // An empty sequence matches empty text; the first item that needs a byte clears the flag for
    // good.
    RandomPattern out{"", true};
    const int items = 1 + pick(3);
    for (int i = 0; i < items; ++i) {
        RandomPattern atom;
        // Below depth 2 only the three leaf cases can be drawn, which bounds the recursion: groups
        // open at depths 0 to 2 and their bodies reach depth 3 at most.
        switch (depth > 2 ? pick(3) : pick(5)) {
        case 0:
            atom = {"a", false};
            break;
        case 1:
            atom = {"b", false};
            break;
        case 2:
            atom = {"[ab]", false};
            break;
        case 3: {
            const RandomPattern inner = random_pattern(random, depth + 1);
            atom = {"(?:" + inner.text + ")", inner.can_be_empty};
            break;
        }
        default: {
            const RandomPattern left = random_pattern(random, depth + 1);
            const RandomPattern right = random_pattern(random, depth + 1);
            atom = {"(?:" + left.text + "|" + right.text + ")",
                    left.can_be_empty || right.can_be_empty};
            break;
        }
        }
        static constexpr std::string_view repeats[] = {"", "", "*", "+", "?", "*?", "+?", "{1,2}"};
        std::string_view repeat = repeats[pick(8)];
        // A body that can be empty keeps only "?". If "+" is drawn for "(?:a*)", the group goes in
        // without a repetition.
        if (atom.can_be_empty && repeat != "?")
            repeat = "";
        // The prefix test also covers "*?", while "+", "+?" and "{1,2}" need at least one round.
        const bool repeat_allows_empty = repeat.starts_with('*') || repeat == "?";
        out.text += atom.text + std::string(repeat);
        // A sequence can be empty only if each item can: "a*" keeps the flag set, and a following
        // "b" clears it.
        out.can_be_empty = out.can_be_empty && (atom.can_be_empty || repeat_allows_empty);
    }
    return out;
}

TEST(RuleMatcher, LeftmostFirstAgreesWithABacktrackingEngine)
{
    // The fixed seed makes a failing pattern come back on the next run.
    std::mt19937 random(20261217);
    for (int round = 0; round < 400; ++round) {
        const std::string pattern = random_pattern(random, 0).text;
        const std::unique_ptr<RuleMatcher> m = matcher({pattern}, MatchSemantics::LeftmostFirst);
        ASSERT_NE(m, nullptr) << pattern;
        // A backtracking engine reports the leftmost-first match by construction.
        int error = 0;
        PCRE2_SIZE offset = 0;
        // PCRE2 searches forward by default; PCRE2_ANCHORED ties it to offset 0, as
        // search_anchored() is tied to its start.
        pcre2_code* reference =
            pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                          PCRE2_ANCHORED, &error, &offset, nullptr);
        ASSERT_NE(reference, nullptr) << pattern;
        pcre2_match_data* data = pcre2_match_data_create_from_pattern(reference, nullptr);
        for (int t = 0; t < 8; ++t) {
            std::string text;
            // Texts have 0 to 6 bytes, so empty input is covered as well.
            for (int i = static_cast<int>(random() % 7); i > 0; --i)
                text.push_back(random() % 2 ? 'a' : 'b');
            SCOPED_TRACE(pattern + " on \"" + text + "\"");
            const int found = pcre2_match(reference, reinterpret_cast<PCRE2_SPTR>(text.data()),
                                          text.size(), 0, 0, data, nullptr);
            // The second ovector entry is the end of the whole match. Negative return codes,
            // including no match, become -1.
            const long expected =
                found > 0 ? static_cast<long>(pcre2_get_ovector_pointer(data)[1]) : -1;
            std::uint64_t steps = plenty;
            const std::optional<RegexMatch> got = m->search_anchored(text, 0, text.size(), steps);
            EXPECT_EQ(got ? static_cast<long>(got->end) : -1, expected);
        }
        pcre2_match_data_free(data);
        pcre2_code_free(reference);
    }
}

TEST(RuleMatcher, AllMatchesFindsTheLongestMatchLikeADfaEngine)
{
    std::mt19937 random(1217);
    for (int round = 0; round < 300; ++round) {
        const std::string pattern = random_pattern(random, 0).text;
        const std::unique_ptr<RuleMatcher> m = matcher({pattern});
        ASSERT_NE(m, nullptr) << pattern;
        int error = 0;
        PCRE2_SIZE offset = 0;
        pcre2_code* reference =
            pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                          PCRE2_ANCHORED, &error, &offset, nullptr);
        ASSERT_NE(reference, nullptr) << pattern;
        // With at most 6 bytes of text a match can end at no more than 7 positions, so 8 pairs
        // hold every match the DFA matcher lists.
        pcre2_match_data* data = pcre2_match_data_create(8, nullptr);
        // pcre2_dfa_match() works in memory that the caller supplies and returns an error if it is
        // too small.
        std::vector<int> workspace(100000);
        for (int t = 0; t < 8; ++t) {
            std::string text;
            for (int i = static_cast<int>(random() % 7); i > 0; --i)
                text.push_back(random() % 2 ? 'a' : 'b');
            SCOPED_TRACE(pattern + " on \"" + text + "\"");
            // The DFA matcher lists the longest match first.
            const int found =
                pcre2_dfa_match(reference, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                                0, 0, data, nullptr, workspace.data(), workspace.size());
            // Any other error, such as a workspace that is too small, would otherwise be read as
            // "no match" below.
            ASSERT_TRUE(found >= 0 || found == PCRE2_ERROR_NOMATCH) << found;
            const long expected =
                found >= 0 ? static_cast<long>(pcre2_get_ovector_pointer(data)[1]) : -1;
            EXPECT_EQ(search(*m, text).first, expected);
        }
        pcre2_match_data_free(data);
        pcre2_code_free(reference);
    }
}

} // namespace
} // namespace quorv::syntax
