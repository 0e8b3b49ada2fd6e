/*
 * Runs the find scans over texts held in memory and checks their matches, match lines, totals and
 * checkpoints. A test puts a rope or a large text into a `DocText`, gives a matcher to a fresh
 * `FindState`, and calls `find_step` until the progress has tag 2. The state is what carries a
 * scan from one slice to the next, so results gathered over many slices show whether pausing loses
 * or repeats matches. Most expectations are worked out by hand from the text; for long lines and
 * random texts the per-line scan, driven on its own, supplies the reference. A clock that advances
 * only when read makes the slice boundaries repeatable.
 */
#include "quorv-editor/find/find_scan.h"

#include "quorv-core/text/large_index.h"
#include "quorv-editor/find/find_block.h"
#include "quorv-editor/find/find_step.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::editor {
namespace {

using core::DocText;
using core::LargeText;
using core::Rope;
using quorv::CharIndex;

// Indexes the bytes from memory, so no file is needed. `cap` limits how many bytes of a line are
// searched; a small value lets a short text exercise that limit.
LargeText large_from(std::string bytes, std::uint64_t cap = core::large_line_byte_cap)
{
    core::IndexOptions options;
    options.line_byte_cap = cap;
    return core::large_index_file(std::make_shared<core::MemoryByteSource>(std::move(bytes)),
                                  options)
        .value();
}

/// A clock that moves on by a fixed step every time it is read, so that slices end after a
/// known number of readings.
class SteppingClock final : public core::MonotonicClock {
public:
    explicit SteppingClock(std::uint64_t step_ns)
        : m_step(step_ns)
    {
    }
    core::MonoTime now() const override
    {
        // Both counters change inside a const method, which is why they are mutable. The step is
        // added before the time is returned, so the first reading is already one step past the
        // starting second.
        ++m_reads;
        m_ns += m_step;
        // Splits the nanoseconds into whole seconds and a remainder: 1,000,500,000 ns becomes 1 s
        // and 500,000 ns.
        return core::MonoTime{m_ns / 1'000'000'000, std::uint32_t(m_ns % 1'000'000'000)};
    }
    std::uint64_t reads() const { return m_reads; }

private:
    std::uint64_t m_step;
    mutable std::uint64_t m_ns = 1'000'000'000;
    mutable std::uint64_t m_reads = 0;
};

search::SearchMatcher matcher_for(std::string_view query,
                                  search::SearchOptions options = {.match_case = true})
{
    return search::build_search_matcher(query, options).value();
}

// The matcher has to be in place before the restart, because a restart without one marks the scan
// finished at once and `find_step` would never be called by the loops below.
FindState started(search::SearchMatcher matcher)
{
    FindState state;
    state.matcher = std::move(matcher);
    find_state_restart(state);
    return state;
}

/// Runs find_step until finished; answers the number of slices.
std::size_t run_to_end(FindState& state, const DocText& text, const core::MonotonicClock& clock)
{
    std::size_t slices = 0;
    while (state.progress.tag != 2) {
        find_step(state, text, clock);
        ++slices;
        // The expectation only records a failure and carries on, so the break below is what ends a
        // scan that never reaches tag 2.
        EXPECT_LT(slices, 1'000'000u);
        if (slices >= 1'000'000u)
            break;
    }
    return slices;
}

/// The same results through the per-line scan alone.
FindState run_line_scan(search::SearchMatcher matcher, const DocText& text,
                        const core::MonotonicClock& clock)
{
    FindState state = started(std::move(matcher));
    while (state.progress.tag != 2) {
        // Every round gets a new slice with its own start reading, while the matches and counts
        // pile up in the shared state.
        FindSlice slice{state, *state.matcher, clock, clock.now(), k_find_slice_ns};
        if (const Rope* rope = text.find_rope())
            find_line_scan_rope(slice, *rope, state.progress);
        else
            find_line_scan_large(slice, *text.find_large(), state.progress);
        // `out` begins with tag 2, so a scan that returns without writing a progress ends the
        // loop; otherwise the next slice resumes from what was written.
        state.progress = slice.out;
    }
    return state;
}

// Builds lines of 0 to 11 random words, with about one line in fifty of 3,000 words. Two-byte and
// four-byte characters make byte and char offsets drift apart, about a quarter of the lines end in
// CR LF, and half of the texts end in a line without an ending. The generator's sequence is fixed
// by its seed, so a failing round can be repeated.
std::string random_text(std::mt19937& rng, std::size_t lines)
{
    static const char* const words[] = {
        "foo", "bar", "fob", "\xC3\xA9t\xC3\xA9", "\xF0\x9F\x98\x80", " ", "  ", "oo", "FOO", "\t"};
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        std::size_t n = rng() % 12;
        if (rng() % 50 == 0)
            n = 3000; // a line that crosses block boundaries
        for (std::size_t w = 0; w < n; ++w)
            text += words[rng() % std::size(words)];
        text += rng() % 4 == 0 ? "\r\n" : "\n";
    }
    if (rng() % 2 == 0)
        text += "trailing foo";
    return text;
}

TEST(FindScan, StoresTheFirstMatchesCountsAllAndCheckpoints)
{
    std::string bytes;
    for (int i = 0; i < 25'000; ++i)
        bytes += "ab x ab\n";
    const std::vector<DocText> texts = [&] {
        std::vector<DocText> list;
        list.emplace_back(Rope(bytes));
        list.emplace_back(large_from(bytes));
        return list;
    }();
    for (const DocText& text : texts) {
        SCOPED_TRACE(text.is_rope() ? "rope" : "large");
        SteppingClock clock(500'000);
        FindState state = started(matcher_for("ab"));
        EXPECT_GT(run_to_end(state, text, clock), 1u);
        EXPECT_EQ(state.total, 50'000u);
        ASSERT_EQ(state.matches.size(), 10'000u);
        EXPECT_EQ(state.matches[9'999],
                  std::make_pair(std::uint64_t{4999 * 8 + 5}, std::uint64_t{4999 * 8 + 7}));
        EXPECT_EQ(state.match_lines.size(), 5'000u);
        ASSERT_EQ(state.checkpoints.size(), 10u);
        for (std::size_t k = 0; k < state.checkpoints.size(); ++k) {
            // Match 5,000 k is the first on line 2,500 k.
            const FindProgress& at = state.checkpoints[k].progress;
            EXPECT_EQ(at.line, 2'500 * k);
            EXPECT_EQ(at.char_index, 2'500 * k * 8);
            EXPECT_EQ(at.char_byte, 0u);
        }
        // A refill of a window moved to match 45,000 starts from checkpoint 9, finds the
        // checkpointed match first and stops at the last match.
        FindState refill = started(matcher_for("ab"));
        refill.progress = state.checkpoints[9].progress;
        refill.refill = true;
        refill.window_base = 45'000;
        refill.total = 50'000;
        run_to_end(refill, text, clock);
        EXPECT_FALSE(refill.refill);
        EXPECT_EQ(refill.total, 50'000u);
        ASSERT_EQ(refill.matches.size(), 5'000u);
        EXPECT_EQ(refill.matches.front().first, 22'500u * 8);
    }
}

TEST(FindScan, FindsAUniqueStringAtTheEndOfALargeTextAfterEdits)
{
    std::string bytes;
    for (int i = 0; i < 40'000; ++i)
        bytes += "line of filler text " + std::to_string(i) + "\n";
    bytes += "the needle is here";
    LargeText large = large_from(bytes);
    // An edit near the start adds one line and some chars; the match moves with it.
    large.apply_change(CharIndex(5), CharIndex(0), "inserted\n\xC3\xA9");
    DocText text(std::move(large));
    SteppingClock clock(100'000);
    FindState state = started(matcher_for("needle"));
    run_to_end(state, text, clock);
    ASSERT_EQ(state.matches.size(), 1u);
    const std::uint64_t at = bytes.find("needle") + 10;
    EXPECT_EQ(state.matches[0], std::make_pair(at, at + 6));
    EXPECT_EQ(state.match_lines, std::vector<std::uint64_t>{40'001});
}

TEST(FindScan, SlicesEndOnceTheirBudgetIsSpent)
{
    std::string bytes;
    for (int i = 0; i < 20'000; ++i)
        bytes += i % 7 == 0 ? "foo foo foo\n" : "nothing here\n";
    for (const bool rope : {true, false}) {
        SCOPED_TRACE(rope ? "rope" : "large");
        DocText text = rope ? DocText(Rope(bytes)) : DocText(large_from(bytes));
        // One millisecond per reading makes the number of readings in a slice equal to the
        // milliseconds it believes have passed.
        SteppingClock clock(1'000'000);
        FindState state = started(matcher_for("foo"));
        std::uint64_t longest = 0;
        while (state.progress.tag != 2) {
            // Read before the step, while the flag still tells whether the coming slice is the
            // short first one.
            const std::uint64_t budget_ms = state.restart ? 3 : 8;
            const std::uint64_t before = clock.reads();
            find_step(state, text, clock);
            const std::uint64_t reads = clock.reads() - before;
            // One reading at the start, then one per check until the budget is spent.
            EXPECT_LE(reads, budget_ms + 1);
            longest = std::max(longest, reads);
        }
        EXPECT_EQ(state.total, 3u * ((20'000 + 6) / 7));
        EXPECT_GT(longest, 1u);
    }
}

TEST(FindScan, ALineLongerThanASliceCanReadIsFinishedAcrossSlices)
{
    // Each slice reads about eight 64 KiB blocks before its budget is spent; the long line
    // needs dozens, so a scan that read it from its start every slice would never finish.
    std::string bytes = "short\nlines needle\n";
    std::string line(3 * 1024 * 1024, 'a');
    line.replace(1'000'000, 6, "needle");
    // Eight bytes replace the last seven, so the line grows by one byte and ends exactly with a
    // match. The two-byte char before it makes that match's char offset differ from its byte
    // offset.
    line.replace(line.size() - 7, 7, "\xC3\xA9needle");
    bytes += line + "\r\nneedle after\n";
    std::vector<DocText> texts;
    texts.emplace_back(Rope(bytes));
    texts.emplace_back(large_from(bytes));
    // Edit pieces inside the line: the resumed read skips what was read across pieces.
    LargeText edited = large_from(bytes);
    // The later position is edited first, so both positions refer to the unedited text. This edit
    // adds a fifth match; the "ne" put in at 600,000 is followed by an "a" and forms none, but
    // splits the line once more.
    edited.apply_change(CharIndex(2'000'000), CharIndex(3), "needle");
    edited.apply_change(CharIndex(600'000), CharIndex(0), "ne");
    texts.emplace_back(std::move(edited));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        const DocText& text = texts[i];
        SteppingClock clock(1'000'000);
        FindState state = started(matcher_for("needle"));
        std::size_t slices = 0;
        // The slice limit turns a scan that makes no headway into a failed assertion instead of a
        // test that hangs.
        while (state.progress.tag != 2 && slices < 1'000) {
            find_step(state, text, clock);
            ++slices;
        }
        ASSERT_EQ(state.progress.tag, 2u);
        EXPECT_GT(slices, 2u);
        // At one nanosecond per reading the budget hardly shrinks, so the reference scan is not
        // cut up the way the scan under test is.
        const FindState whole = run_line_scan(matcher_for("needle"), text, SteppingClock(1));
        EXPECT_EQ(state.matches, whole.matches);
        EXPECT_EQ(state.total, i == 2 ? 5u : 4u);
    }
}

TEST(FindScan, BlockScansAgreeWithTheLineScanAlsoAfterEdits)
{
    std::mt19937 rng(7);
    // The queries cover literals with and without case, a two-byte character, whole words and
    // expressions. The lookbehind matches only when the char before the match is visible to the
    // search.
    const std::pair<std::string_view, search::SearchOptions> queries[] = {
        {"foo", {.match_case = true}},
        {"FOO", {}},
        {"f.b", {.match_case = true, .regex = true}},
        {"\xC3\xA9t", {.match_case = true}},
        {"(?<=o)b", {.match_case = true, .regex = true}},
        {"fo", {.match_case = true, .whole_word = true}},
        // Expressions whose matches all hold a literal: only lines holding it are searched.
        {"fo+ ?bar", {.match_case = true, .regex = true}},
        {"(?i)foo.b", {.match_case = true, .regex = true}},
        {"Fo+B", {.regex = true}},
    };
    for (int round = 0; round < 6; ++round) {
        const std::string bytes = random_text(rng, 400);
        LargeText large = large_from(bytes);
        Rope rope(bytes);
        // Round 0 compares unedited texts, and later rounds apply 3 to 15 edits. Only the large
        // text is edited, so the rope and the large text differ from then on, and each is compared
        // with its own line scan rather than with the other.
        for (int e = 0; e < round * 3; ++e) {
            const std::uint64_t len = large.len_chars().value();
            const std::uint64_t at = rng() % (len + 1);
            // Keeps the removal inside the text; an edit position equal to the length removes
            // nothing and appends.
            const std::uint64_t removed = std::min<std::uint64_t>(rng() % 20, len - at);
            const std::string inserted = rng() % 2 ? "foo\nbar fob" : "\xC3\xA9t\n";
            large.apply_change(CharIndex(at), CharIndex(removed), inserted);
        }
        const std::vector<DocText> texts = [&] {
            std::vector<DocText> list;
            list.emplace_back(rope);
            list.emplace_back(large);
            return list;
        }();
        for (const DocText& text : texts) {
            for (const auto& [query, options] : queries) {
                SCOPED_TRACE(::testing::Message() << "round " << round << " query " << query
                                                  << (text.is_rope() ? " rope" : " large"));
                SteppingClock clock(700'000);
                FindState blocks = started(matcher_for(query, options));
                run_to_end(blocks, text, clock);
                FindState lines = run_line_scan(matcher_for(query, options), text, clock);
                EXPECT_EQ(blocks.matches, lines.matches);
                EXPECT_EQ(blocks.match_lines, lines.match_lines);
                EXPECT_EQ(blocks.total, lines.total);
                EXPECT_EQ(blocks.checkpoints, lines.checkpoints);
                // Two scans that both find nothing would agree as well, so one query must have
                // matches.
                if (query == "foo") {
                    EXPECT_GT(lines.total, 0u);
                }
            }
        }
    }
}

TEST(FindScan, MatchRules)
{
    struct Case {
        std::string_view text;
        std::string_view query;
        search::SearchOptions options;
        bool allow_empty;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> expected;
    };
    // For "x*" on "ab\nb" the empty matches lie before each char and at each line's end: 0, 1 and
    // 2 on the first line, 3 and 4 on the second. For "a*" on "aab" the match 0 to 2 rules out an
    // empty one at 2, so the next is at 3.
    const Case cases[] = {
        // The rejected candidate inside the first word does not hide the second word.
        {"aaa aa", "aa", {.match_case = true, .whole_word = true}, false, {{4, 6}}},
        {"ab\nb",
         "x*",
         {.match_case = true, .regex = true},
         true,
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"ab", "x*", {.match_case = true, .regex = true}, false, {}},
        // No empty match right at the end of the previous one.
        {"aab", "a*", {.match_case = true, .regex = true}, true, {{0, 2}, {3, 3}}},
        // A lone CR breaks rope lines: the block scan gives way to the line scan.
        {"x\rfoo\r\nfoo", "foo", {.match_case = true}, false, {{2, 5}, {7, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        search::SearchMatcher matcher = matcher_for(c.query, c.options);
        // Set before the state takes the matcher, since the scan uses the state's own one.
        matcher.set_allow_empty(c.allow_empty);
        FindState state = started(matcher);
        DocText text{Rope(c.text)};
        run_to_end(state, text, core::system_monotonic_clock());
        EXPECT_EQ(state.matches, c.expected);
    }
}

TEST(FindScan, MultiLineQueries)
{
    SteppingClock clock(1'000);
    FindState state = started(matcher_for("b\nc"));
    ASSERT_TRUE(state.matcher->multi_line());
    // In the flat text the first match covers bytes 1 to 4, but the CR LF inside it counts as two
    // document chars, giving 1 to 5. The second match crosses a lone line feed and keeps its
    // length of three, 8 to 11.
    DocText rope{Rope("ab\r\ncd\r\nb\ncx")};
    run_to_end(state, rope, clock);
    // CR LF counts two chars in the document; a match over two lines marks both.
    using Pair = std::pair<std::uint64_t, std::uint64_t>;
    EXPECT_EQ(state.matches, (std::vector<Pair>{{1, 5}, {8, 11}}));
    EXPECT_EQ(state.match_lines, (std::vector<std::uint64_t>{0, 1, 2, 3}));
    // The scan is finished and all matches are stored, so nothing is left to refill and the flat
    // text is released.
    EXPECT_EQ(state.flat, nullptr);

    // A large text is not searched across lines: a single step ends the scan with no matches and a
    // message id for the results.
    FindState large = started(matcher_for("b\nc"));
    DocText large_text(large_from("ab\ncd"));
    find_step(large, large_text, clock);
    EXPECT_EQ(large.progress.tag, 2u);
    EXPECT_TRUE(large.matches.empty());
    EXPECT_EQ(large.message_id, "editor-find-large-multiline");
}

TEST(FindScan, LinesAboveTheCapAreSearchedOnTheirFirstBytes)
{
    std::string bytes =
        "x\n" + std::string(100, 'a') + "needle" + std::string(100, 'b') + "\nneedle\nneedle";
    // With a cap of 64 bytes the "needle" at byte 100 of the second line is not found. The char
    // offsets of the later matches still count that whole line: the third line starts at 2 + 206 +
    // 1 = 209.
    DocText text(large_from(bytes, 64));
    FindState state = started(matcher_for("needle"));
    run_to_end(state, text, core::system_monotonic_clock());
    const std::uint64_t line3 = bytes.find("\nneedle") + 1;
    using Pair = std::pair<std::uint64_t, std::uint64_t>;
    EXPECT_EQ(state.matches, (std::vector<Pair>{{line3, line3 + 6}, {line3 + 7, line3 + 13}}));
    EXPECT_EQ(state.match_lines, (std::vector<std::uint64_t>{2, 3}));
}

TEST(FindScan, ProgressPastTheEndFinishesAtOnce)
{
    DocText text{Rope("foo\nfoo")};
    FindState state = started(matcher_for("foo"));
    state.progress.line = 9;
    find_step(state, text);
    EXPECT_EQ(state.progress.tag, 2u);
    EXPECT_TRUE(state.matches.empty());
    // Without a matcher the scan is finished from the start.
    FindState none;
    find_state_restart(none);
    EXPECT_EQ(none.progress.tag, 2u);
}

TEST(FindScan, ResolvesLinesFromCheckpoints)
{
    std::string bytes;
    for (int i = 0; i < 30'000; ++i)
        bytes += "\xC3\xA9 line " + std::to_string(i) + "\n";
    LargeText text = large_from(bytes);
    // Makes sure the index holds several checkpoints, so that the lines tried below are spread
    // over more than one of them.
    ASSERT_GT(text.original().line_checkpoints.size(), 2u);
    for (const std::uint64_t line : {0ull, 1ull, 12'345ull, 29'999ull}) {
        const std::uint64_t byte = text.original_line_start(line).first;
        // Apart from a constant 0, only the line's start byte goes in, so both the line number and
        // the char offset have to be worked out from it.
        auto [found_line, found_char] =
            find_resolve_line(text, std::nullopt, std::nullopt, OriginalLineStart{0, byte});
        EXPECT_EQ(found_line, line);
        EXPECT_EQ(found_char, text.line_to_char(LineIndex(line)).chr.value());
    }
}

} // namespace
} // namespace quorv::editor
